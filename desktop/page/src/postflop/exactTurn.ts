// One turn of an abstracted flop solve, solved by itself: the turn's spot
// from the node where the turn card falls, and the board key that lets one
// flop written in two orders compare as one.
import { cardsText, cardText, parseCards } from "../core/cards";
import type { Draft } from "../core/spot";
import type { Path } from "../solver/protocol";
import type { NodeMeta, TrailStep } from "./node";

/** The board with its flop in descending card order and later cards as dealt. */
export function boardKey(board: string): string {
  const cards = parseCards(board);
  if (!cards) return board.replace(/\s+/g, "");
  const flop = cards.slice(0, 3).sort((a, b) => b - a);
  return cardsText([...flop, ...cards.slice(3)]);
}

/** Reach × 100 to six significant digits, as range text writes a weight. */
export const reachWeight = (reach: number): string => String(Number((Math.min(reach, 1) * 100).toPrecision(6)));

const LEAST = 0.000001;

/** Every hand that reaches the node (reach capped at 1, at least one in a million), as range text. */
export function reachRange(hands: Uint8Array, reach: ArrayLike<number>): string {
  const out: string[] = [];
  const n = Math.min(hands.length >> 2, reach.length);
  for (let h = 0; h < n; h++) {
    const r = Math.min(reach[h] ?? 0, 1);
    if (!(r >= LEAST)) continue;
    const at = 4 * h;
    out.push(`${cardText(hands[at] ?? 0)}${cardText(hands[at + 1] ?? 0)}${cardText(hands[at + 2] ?? 0)}${cardText(hands[at + 3] ?? 0)}@${reachWeight(r)}`);
  }
  return out.join(",");
}

const six = (x: number) => Math.round(x * 1e6) / 1e6;

export class TurnError extends Error {}

/** The turn's own draft from the turn's first node of the flop solve. */
export function turnDraft(
  flop: Draft,
  meta: NodeMeta,
  hands: [Uint8Array, Uint8Array],
  reach: [ArrayLike<number>, ArrayLike<number>],
): { draft: Draft; pot: number; stack: number } {
  if (meta.board.length !== 4) throw new TurnError("This is not the start of a turn.");
  if (meta.kind !== "decision") throw new TurnError("Nobody acts on this turn: a player is all in.");
  const ranges = [reachRange(hands[0], reach[0]), reachRange(hands[1], reach[1])];
  if (ranges.some((r) => r === "")) throw new TurnError("No hand of one of the players gets to this turn.");
  const pot = six(meta.pot);
  const stack = six(meta.stack - Math.max(meta.commit[0] ?? 0, meta.commit[1] ?? 0));
  return { draft: { ...flop, board: cardsText(meta.board), pot, stack, ranges, situation: null }, pot, stack };
}

/** The index of the first dealt card in a path (dealt cards are negative), or -1. */
export const firstDealt = (path: Path): number => path.findIndex((step) => step < 0);

/** "BB Check · BTN Bet 50% · Turn 7♣": the trail up to and including the turn card. */
export function turnLine(trail: readonly TrailStep[], through: number, names: readonly string[]): string {
  return trail
    .slice(0, through + 1)
    .map((step) => (step.player === undefined ? step.text : `${names[step.player] ?? ""} ${step.text}`))
    .join(" · ");
}

/** A board that is the pair's turn: its turn card after the same three flop cards, in any order. */
export function isTurnOf(board: string, turnBoard: string): boolean {
  const cards = parseCards(board);
  const turn = parseCards(turnBoard);
  if (!cards || !turn || cards.length !== 4 || turn.length !== 4) return false;
  return cards[3] === turn[3] && turn.slice(0, 3).every((c) => cards.slice(0, 3).includes(c));
}
