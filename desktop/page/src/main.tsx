import { render } from "preact";
import "./shell/theme.css";
import { exposeForAutomation, offerForAutomation } from "./automation";
import { PostflopPane } from "./postflop/PostflopPane";
import { PreflopPane } from "./preflop/PreflopPane";
import { DesktopServices } from "./services/DesktopServices";
import { DesktopRoot } from "./shell/DesktopRoot";
import { recoveryOf, recoveryText, shownModeBefore } from "./shell/recovery";
import { textFacesLoaded } from "./shell/textFaces";
import { ThreeWayClient } from "./threeway/client";
import { installFiles } from "./transport/files";

await textFacesLoaded(document.fonts);
installFiles();
exposeForAutomation();

// The one three-way client of the page's life: its engine starts with its first request.
const threeWay = new ThreeWayClient();
offerForAutomation("threeWay", threeWay);

// Read once: a reload by hand afterwards is an ordinary start.
const recovered = recoveryOf(location.search);
if (recovered) history.replaceState(null, "", location.pathname);

const root = document.getElementById("root");
if (root)
  render(
    <DesktopRoot preflop={(open) => <PreflopPane onOpenFlop={open.onOpenFlop} onOpenThreeWay={open.onOpenThreeWay} />} postflop={({ incoming, taken }) => <PostflopPane incoming={incoming} taken={taken} threeWay={threeWay} />}
      barEnd={<DesktopServices />} notice={recovered ? recoveryText(recovered) : null}
      startMode={recovered ? shownModeBefore() : "preflop"}
    />,
    root,
  );
