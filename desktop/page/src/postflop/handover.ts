// A flop spot handed over from a preflop line fills the setup; nothing is
// solved until the user asks. Amounts arrive in big blinds, which are chips
// at a big blind of 1.
import type { Draft } from "../core/spot";

/** Three players see the flop: names, ranges first to act first; pot and the smallest stack behind in big blinds. */
export interface ThreePlayerHandOver {
  names: string[];
  pot: number;
  stack: number;
  rakePct: number;
  rakeCap: number;
  ranges: string[];
}

/** Two players: the same, with the big blind of 1 the amounts are counted in. */
export type TwoPlayerHandOver = ThreePlayerHandOver & { bigBlind?: number };

const text = (v: unknown) => (typeof v === "string" ? v : "");
const amount = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

export function draftFromTwo(draft: Draft, spot: TwoPlayerHandOver, board: string): Draft {
  const next: Draft = {
    ...draft,
    names: [text(spot.names[0]), text(spot.names[1])],
    pot: amount(spot.pot, draft.pot),
    stack: amount(spot.stack, draft.stack),
    bigBlind: 1,
    rakePct: amount(spot.rakePct, 0),
    rakeCap: amount(spot.rakeCap, 0),
    ranges: [text(spot.ranges[0]), text(spot.ranges[1])],
    board,
    situation: null,
    players: 2,
  };
  delete next.third;
  return next;
}

export function draftFromThree(draft: Draft, spot: ThreePlayerHandOver, board: string): Draft {
  return {
    ...draft,
    players: 3,
    names: [text(spot.names[0]), text(spot.names[1])],
    third: { name: text(spot.names[2]), range: text(spot.ranges[2]) },
    ranges: [text(spot.ranges[0]), text(spot.ranges[1])],
    pot: amount(spot.pot, draft.pot),
    stack: amount(spot.stack, draft.stack),
    bigBlind: 1,
    rakePct: amount(spot.rakePct, 0),
    rakeCap: amount(spot.rakeCap, 0),
    board,
    situation: null,
  };
}
