import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { offerForAutomation } from "../automation";
import { onGuideRequest } from "../guide/navigation";
import { ModeBar, type Mode } from "./ModeBar";
import { keepShownMode } from "./recovery";

/** A flop spot handed over from a preflop line; `id` tells hand-offs apart. */
export type IncomingSpot =
  | { spot: unknown; board: string; id: number }
  | { spot: null; multiway: unknown; board: string; id: number };

export interface Workspaces {
  preflop: (props: { onOpenFlop: (spot: unknown, board: string) => void; onOpenThreeWay: (multiway: unknown, board: string) => void }) => ComponentChildren;
  /** `taken` lets go of a hand-off once its workspace holds it: its ranges can run to megabytes. */
  postflop: (props: { incoming: IncomingSpot | null; taken: (id: number) => void }) => ComponentChildren;
  /** The update button and the Help menu, at the bar's right end. */
  barEnd?: ComponentChildren;
  /** A sentence for the user under the bar until dismissed (the page was loaded again after a failure). */
  notice?: string | null;
  /** The mode shown first: Preflop, or where the player was when the page had to be loaded again. */
  startMode?: Mode;
}

/**
 * The mode bar over both workspaces. Both mount at once and stay mounted:
 * the other mode's pane is only hidden, so a running solve, its timers and
 * its engine session go on while the user looks elsewhere.
 */
export function DesktopRoot({ preflop, postflop, barEnd, notice = null, startMode = "preflop" }: Workspaces) {
  const [mode, setMode] = useState<Mode>(startMode);
  // Kept at each change: a page whose web process ends is loaded again where the player was.
  useEffect(() => keepShownMode(mode), [mode]);
  const [shownNotice, setShownNotice] = useState(notice);
  const [incoming, setIncoming] = useState<IncomingSpot | null>(null);
  const lastId = useRef(0);
  const held = useRef(incoming);
  held.current = incoming;
  useEffect(() => offerForAutomation("handOffHeld", () => held.current !== null), []);
  // The guide lives in the Postflop workspace: a way into it from anywhere shows that mode.
  useEffect(() => onGuideRequest(() => setMode("postflop")), []);

  const onOpenFlop = (spot: unknown, board: string) => {
    lastId.current += 1;
    setIncoming({ spot, board, id: lastId.current });
    setMode("postflop");
  };
  const onOpenThreeWay = (multiway: unknown, board: string) => {
    lastId.current += 1;
    setIncoming({ spot: null, multiway, board, id: lastId.current });
    setMode("postflop");
  };
  const taken = (id: number) => setIncoming((now) => (now?.id === id ? null : now));

  return (
    <div class="desktop">
      <ModeBar mode={mode} onMode={setMode} end={barEnd} />
      {shownNotice && (
        <div class="page-notice" role="alert">
          <span>{shownNotice}</span>
          <button type="button" class="icon" aria-label="Dismiss" onClick={() => setShownNotice(null)}>✕</button>
        </div>
      )}
      <main class="pane" hidden={mode !== "preflop"} aria-label="Preflop">
        {preflop({ onOpenFlop, onOpenThreeWay })}
      </main>
      <main class="pane" hidden={mode !== "postflop"} aria-label="Postflop">
        {postflop({ incoming, taken })}
      </main>
    </div>
  );
}
