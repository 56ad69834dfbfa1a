import { render } from "preact";
import "./shell/theme.css";
import { DesktopRoot } from "./shell/DesktopRoot";
import { PreflopPane } from "./preflop/PreflopPane";
import { PostflopPane } from "./postflop/PostflopPane";

const root = document.getElementById("root");
if (root)
  render(
    <DesktopRoot preflop={() => <PreflopPane />} postflop={({ incoming }) => <PostflopPane incoming={incoming} />} />,
    root,
  );
