// What the Compare view takes from the workspace: the baseline and its view
// at the path on screen (fetched by the periodic rule while Compare is
// shown), the source buttons' steps, the rounding and the turn pair.
import { useMemo } from "preact/hooks";
import { chipsText } from "../../core/formats";
import type { BaselineView } from "../../solver/protocol";
import { boardKey, isTurnOf } from "../exactTurn";
import { readMeta } from "../node";
import { fileServices } from "../FileMenu";
import { openSavedBaseline } from "../solveFlows";
import { usePeriodicFetch } from "../usePeriodicFetch";
import type { HeadsUp } from "../useHeadsUp";
import { roundingOffered, type Baseline, type Units } from "./compare";

export interface TurnPairControls {
  flopBoard: string;
  /** Why the two cannot be set side by side, in place of the buttons. */
  blocked: string | null;
  busy: boolean;
  onCompare: () => void;
  onBack: () => void;
}

export interface CompareData {
  baseline: Baseline | null;
  view: BaselineView | null;
  viewError: string | null;
  busy: string | null;
  error: string | null;
  /** The board key of the spot on screen. */
  board: string;
  threePlayers: boolean;
  onKeep: () => void;
  onOpenSaved: () => void;
  onClear: () => void;
  onRound: ((units: Units) => void) | null;
  turnPair: TurnPairControls | null;
}

export function useCompare(s: HeadsUp, shown: boolean): CompareData {
  // A new solve, or a baseline kept, opened or cleared, starts the fetch afresh.
  const source = useMemo(() => ({}), [s.built, s.baseline]);
  const fetched = usePeriodicFetch({
    enabled: shown && s.settled && s.baseline !== null,
    node: s.node,
    path: s.nav.path,
    running: s.progress?.running === true,
    source,
    fetch: s.baselineView,
  });
  const threePlayers = (s.node?.reach.length ?? 2) > 2;
  const raw = s.node?.meta ?? null;
  const offered = raw !== null && s.settled && s.built !== null && roundingOffered(readMeta(raw), raw, s.built.info.resumable !== false, threePlayers);
  const pair = s.turnPair;
  const d = s.solvedDraft;
  const onTurn = pair !== null && d !== null && s.built !== null && isTurnOf(d.board, pair.turnBoard);
  return {
    baseline: s.baseline,
    view: fetched.result,
    viewError: fetched.error,
    busy: s.baselineBusy,
    error: s.baselineError,
    board: s.solvedConfig ? boardKey(s.solvedConfig.board) : "",
    threePlayers,
    onKeep: () => void s.keepBaseline(),
    onOpenSaved: () => {
      const files = fileServices();
      if (files) void openSavedBaseline(s, files);
    },
    onClear: s.clearBaseline,
    onRound: offered ? (units) => void s.roundHere(units) : null,
    turnPair: onTurn && pair && d
      ? {
          flopBoard: pair.flopDraft.board,
          blocked: d.pot !== pair.turnPot || d.stack !== pair.turnStack
            ? `This turn now has another pot or stack than the flop solve brings to it (pot ${chipsText(pair.turnPot)}, stack ${chipsText(pair.turnStack)}), so the two cannot be set side by side.`
            : null,
          busy: s.pairBusy !== null || s.building,
          onCompare: () => void s.compareWithFlop(),
          onBack: () => void s.backToFlop(true),
        }
      : null,
  };
}
