// A preflop solution read in the page, and the operations that browse it:
// walking a line, each seat's reach, combos and move shares, range text, and
// the spot a line that reaches the flop hands to the postflop setup.
import { CLASSES, HANDS, classTable } from "./classTable";
import { HAND_OVER_LEAST_WEIGHT } from "../../postflop/handOver";

export type MoveKind = "fold" | "check" | "call" | "raise" | "allin";

export interface SolutionMove {
  kind: MoveKind;
  /**
   * For a call the amount added; for a raise or all-in the seat's total after
   * it less the ante, as raise labels read everywhere; else 0 (big blinds).
   */
  amount: number;
  next: SolutionNode;
}

export interface SolutionNode {
  /** The seat to act; -1 where the preflop betting is over. */
  seat: number;
  /** Per seat, big blinds put in. */
  invested: number[];
  live: boolean[];
  moves: SolutionMove[];
  /** At an end node: the hand goes on to a flop with betting. */
  toFlop: boolean;
  id: number;
  /** Where the node's strategy starts; -1 at an end node. */
  at: number;
  /** Nodes in its subtree, itself included. */
  size: number;
}

export interface PreflopSolution {
  seats: string[];
  /** Per seat, big blinds: [small blind, big blind, 0 …]. */
  blinds: number[];
  stacks: number[];
  /** Big blinds each seat puts in before the blinds; `invested` and `stacks` hold it, raise amounts do not. */
  ante: number;
  rakePct: number;
  rakeCap: number;
  iterations: number;
  details: [string, string][];
  postflopOrder: number[];
  root: SolutionNode;
  decisions: number;
  prepare(nodes: SolutionNode[]): Promise<void>;
  /** The share with which the hands of a class row take the move at the node. */
  frequency(node: SolutionNode, move: number, row: number): number;
}

export const NOT_IN_SOLUTION = "This line is not in the solution.";
export const NOT_AN_END = "This line stops before the preflop betting is over.";

/** The nodes from the root along the given move indices, the root first. */
export function lineNodes(solution: PreflopSolution, line: readonly number[]): SolutionNode[] {
  const nodes = [solution.root];
  let node = solution.root;
  for (const m of line) {
    const move = node.moves[m];
    if (!move) throw new Error(NOT_IN_SOLUTION);
    node = move.next;
    nodes.push(node);
  }
  return nodes;
}

/**
 * Per seat, per class row: the product of the frequencies of the moves the
 * seat took along the line (the line's decisions must have been prepared).
 */
export function reach(solution: PreflopSolution, line: readonly number[]): Float64Array[] {
  const nodes = lineNodes(solution, line);
  const out = solution.seats.map(() => new Float64Array(CLASSES).fill(1));
  line.forEach((m, i) => {
    const node = nodes[i];
    const seatReach = node ? out[node.seat] : undefined;
    if (!node || !seatReach) return;
    for (let row = 0; row < CLASSES; row++) seatReach[row] = (seatReach[row] ?? 0) * solution.frequency(node, m, row);
  });
  return out;
}

export function combos(seatReach: Float64Array): number {
  const { sizes } = classTable();
  let sum = 0;
  for (let row = 0; row < CLASSES; row++) sum += (seatReach[row] ?? 0) * (sizes[row] ?? 0);
  return sum;
}

/** Per move, the share of the acting seat's combos that take it; 0 when the seat holds nothing. */
export function moveShares(solution: PreflopSolution, node: SolutionNode, seatReach: Float64Array): number[] {
  const { sizes } = classTable();
  const totals = node.moves.map(() => 0);
  let whole = 0;
  for (let row = 0; row < CLASSES; row++) {
    const weight = (seatReach[row] ?? 0) * (sizes[row] ?? 0);
    if (weight === 0) continue;
    whole += weight;
    for (let m = 0; m < totals.length; m++) totals[m] = (totals[m] ?? 0) + weight * solution.frequency(node, m, row);
  }
  return totals.map((t) => (whole === 0 ? 0 : t / whole));
}

const RANK_LETTERS = "23456789TJQKA";
const SUIT_LETTERS = "shdc";

/** "hand@weight" for every hand of the class table whose weight, in per cent to three decimals, is above 0 (and at least `least`, a share). */
export function rangeText(seatReach: Float64Array, least = 0): string {
  const { cards, rows } = classTable();
  const parts: string[] = [];
  for (let h = 0; h < HANDS; h++) {
    const reach = seatReach[rows[h] ?? 0] ?? 0;
    const w = Math.round(reach * 100_000) / 1000;
    if (!(w > 0) || reach < least) continue;
    let text = "";
    for (let k = 0; k < 4; k++) {
      const card = cards[h * 4 + k] ?? 0;
      text += (RANK_LETTERS[card >> 2] ?? "?") + (SUIT_LETTERS[card & 3] ?? "?");
    }
    parts.push(`${text}@${w}`);
  }
  return parts.join(",");
}

/** Why the end of a line gives no postflop spot for at most `most` players, or null when it does. */
export function endCheck(node: SolutionNode, stacks: readonly number[], most: number): string | null {
  const live = node.live.filter(Boolean).length;
  if (live < 2) return "Everyone else folded, so there is no flop.";
  if (live > most)
    return most === 2
      ? `${live} players see this flop; spots here are for two players.`
      : `${live} players see this flop; spots here are for up to ${most}.`;
  const allIn = node.live.some((l, s) => l && (node.invested[s] ?? 0) >= (stacks[s] ?? 0));
  if (!node.toFlop || allIn) return "The players are all in, so there is nothing left to play.";
  return null;
}

export interface TwoPlayerSpot {
  names: string[];
  pot: number;
  stack: number;
  bigBlind: 1;
  rakePct: number;
  rakeCap: number;
  ranges: string[];
}

export interface ThreePlayerSpot {
  names: string[];
  pot: number;
  stack: number;
  rakePct: number;
  rakeCap: number;
  ranges: string[];
  shares: number[];
}

async function spotSeats(solution: PreflopSolution, line: readonly number[], most: number) {
  const nodes = lineNodes(solution, line);
  const end = nodes[nodes.length - 1] ?? solution.root;
  const refusal = end.seat >= 0 ? NOT_AN_END : endCheck(end, solution.stacks, most);
  if (refusal) throw new Error(refusal);
  const seats = solution.postflopOrder.filter((s) => end.live[s]);
  await solution.prepare(nodes.filter((n) => n.seat >= 0));
  const reaches = reach(solution, line);
  const seatReach = (s: number) => reaches[s] ?? new Float64Array(CLASSES);
  return {
    seats,
    seatReach,
    names: seats.map((s) => solution.seats[s] ?? ""),
    pot: end.invested.reduce((a, b) => a + b, 0),
    stack: Math.min(...seats.map((s) => (solution.stacks[s] ?? 0) - (end.invested[s] ?? 0))),
  };
}

export async function spotFromLine(solution: PreflopSolution, line: readonly number[]): Promise<TwoPlayerSpot> {
  const { seats, seatReach, names, pot, stack } = await spotSeats(solution, line, 2);
  const { rakePct, rakeCap } = solution;
  return { names, pot, stack, bigBlind: 1, rakePct, rakeCap, ranges: seats.map((s) => rangeText(seatReach(s), HAND_OVER_LEAST_WEIGHT)) };
}

export async function spotFromLineUpToThree(
  solution: PreflopSolution,
  line: readonly number[],
): Promise<ThreePlayerSpot> {
  const { seats, seatReach, names, pot, stack } = await spotSeats(solution, line, 3);
  const { rakePct, rakeCap } = solution;
  return {
    names,
    pot,
    stack,
    rakePct,
    rakeCap,
    ranges: seats.map((s) => rangeText(seatReach(s), HAND_OVER_LEAST_WEIGHT)),
    shares: seats.map((s) => combos(seatReach(s)) / HANDS),
  };
}
