// The workspace's followed hand: the spot read from a hand history and its
// trace through the solve on screen, worked out once per solve whose board
// is the hand's.
import { useEffect, useMemo, useState } from "preact/hooks";
import { boardKey } from "../postflop/exactTurn";
import type { HeadsUp } from "../postflop/useHeadsUp";
import type { HandSpot } from "./spot";
import { heroOutsideRange, traceHand, type HandTrace } from "./trace";

export interface FollowedHand {
  spot: HandSpot | null;
  /** The trace through the solve on screen, while that solve is of the hand's board. */
  trace: HandTrace | null;
  outside: boolean;
  follow(spot: HandSpot | null): void;
}

export function useFollowedHand(s: Pick<HeadsUp, "built" | "solvedDraft" | "view">): FollowedHand {
  const [spot, follow] = useState<HandSpot | null>(null);
  const [trace, setTrace] = useState<HandTrace | null>(null);
  const d = s.solvedDraft;
  const matches = spot !== null && s.built !== null && d !== null && d.players !== 3 && boardKey(d.board) === boardKey(spot.board);
  useEffect(() => {
    setTrace(null);
    if (!matches || !spot) return;
    let live = true;
    void traceHand(s.view, spot).then((t) => live && setTrace(t));
    return () => {
      live = false;
    };
  }, [spot, s.built, matches]);
  const outside = useMemo(() => (matches && spot && s.built ? heroOutsideRange(spot, s.built.hands) : false), [matches, spot, s.built]);
  return { spot, trace: matches ? trace : null, outside, follow };
}
