// A spot handed over by the Preflop workspace (a line that reaches the
// flop) becomes the Postflop draft; nothing is solved until the user asks.
import { completeDraft, type Draft } from "../core/spot";

/**
 * The least weight a hand keeps in a hand-over's range (a share of 1). A
 * preflop solve leaves nearly every hand a trace of weight on every line
 * (a sampled solve's noise); carried over, those traces make ranges of all
 * 270,725 hands, megabytes of text and a flop spot many times larger to
 * build, for a few per cent of the range's weight.
 */
export const HAND_OVER_LEAST_WEIGHT = 0.01;

/** The hand-over's note on what it leaves out. */
export const HAND_OVER_LEFT_OUT = "Hands that take this line less than 1% of the time are left out of the ranges.";

/** The reach over classes with every weight below the hand-over's least set to 0. */
export function handOverReach(reach: ArrayLike<number>): Float64Array {
  const out = new Float64Array(reach.length);
  for (let c = 0; c < reach.length; c++) {
    const w = reach[c] ?? 0;
    out[c] = w >= HAND_OVER_LEAST_WEIGHT ? w : 0;
  }
  return out;
}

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

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const texts = (v: unknown, n: number, fallback: readonly string[]) =>
  Array.from({ length: n }, (_, i) => (Array.isArray(v) && typeof v[i] === "string" ? (v[i] as string) : (fallback[i] ?? "")));

/** The draft with a two-player spot's names, amounts (big blinds, at a big blind of 1), rake and ranges. */
export function handOverTwo(draft: Draft, spot: unknown, board: string): Draft {
  const s = isRecord(spot) ? spot : {};
  const { third: _third, ...rest } = draft;
  return completeDraft({
    ...rest,
    names: texts(s.names, 2, draft.names),
    pot: num(s.pot, draft.pot),
    stack: num(s.stack, draft.stack),
    bigBlind: 1,
    rakePct: num(s.rakePct, draft.rakePct),
    rakeCap: num(s.rakeCap, draft.rakeCap),
    ranges: texts(s.ranges, 2, draft.ranges),
    board,
    situation: null,
    players: 2,
  });
}

/** The draft with a three-player spot: the first two players as usual, the third apart. */
export function handOverThree(draft: Draft, multiway: unknown, board: string): Draft {
  const m = isRecord(multiway) ? multiway : {};
  const names = texts(m.names, 3, ["", "", ""]);
  const ranges = texts(m.ranges, 3, ["", "", ""]);
  return completeDraft({
    ...draft,
    players: 3,
    names: names.slice(0, 2),
    third: { name: names[2] ?? "", range: ranges[2] ?? "" },
    ranges: ranges.slice(0, 2),
    pot: num(m.pot, draft.pot),
    stack: num(m.stack, draft.stack),
    bigBlind: 1,
    rakePct: num(m.rakePct, draft.rakePct),
    rakeCap: num(m.rakeCap, draft.rakeCap),
    board,
    situation: null,
  });
}
