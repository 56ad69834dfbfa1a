import { render } from "preact";
import "./shell/theme.css";
import { exposeForAutomation } from "./automation";
import { PostflopPane } from "./postflop/PostflopPane";
import { PreflopPane } from "./preflop/PreflopPane";
import { DesktopServices } from "./services/DesktopServices";
import { DesktopRoot } from "./shell/DesktopRoot";
import { installFiles } from "./transport/files";

installFiles();
exposeForAutomation();

const root = document.getElementById("root");
if (root)
  render(
    <DesktopRoot preflop={() => <PreflopPane />} postflop={({ incoming }) => <PostflopPane incoming={incoming} />}
      barEnd={<DesktopServices />}
    />,
    root,
  );
