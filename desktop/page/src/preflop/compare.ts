// The solution on screen against another one at the same line: the other's
// play for the actions on screen, matched by kind and, for raises, by the
// nearest size.
import { describeAction, matchMove, matchMoves, moveLabel, pageSeat } from "./actions";
import { seatNames, type ClassTable } from "./engine";
import { classTable as monkerClasses } from "./monker/classTable";
import type { PreflopSolution, SolutionNode } from "./monker/solution";

export interface Comparison {
  /** Actions × classes, action-major, for the actions on screen. */
  strategy: Float32Array;
  overall: number[];
  /** The other's own raise label where its matched raise differs, else null. */
  labels: (string | null)[];
  /** The other's moves that no action on screen stands for, with their share of its range there (left out of `overall`). */
  unmatched: { text: string; share: number }[];
  /** When the two are not the same table: the sentence that says how they differ, else null. */
  mismatch: string | null;
}

/** The game on screen at the decision compared: its player count and the acting seat's name. */
export interface ComparedHere {
  players: number;
  seat: string;
}

const tableText = (players: number) => (players === 2 ? "heads-up" : `${players}-max`);

/** How the compared solve's table differs from the one on screen at this decision, or null when it does not. */
export function mismatchText(here: ComparedHere, players: number, seat: string): string | null {
  if (players !== here.players)
    return `Not the same game: the compared solve is ${tableText(players)} and this one ${tableText(here.players)}${seat !== here.seat ? `, and ${seat} acts there where ${here.seat} acts here` : ""}.`;
  if (seat !== here.seat) return `Not the same seat: ${seat} acts here in the compared solve, ${here.seat} in this one.`;
  return null;
}

export const ENDS_EARLIER = "The compared solve ends its betting before this line does.";

/** The other solution's play at the line on screen, or the sentence that says why there is none. */
export async function compareAt(
  other: PreflopSolution,
  lineLabels: readonly string[],
  labels: readonly string[],
  table: ClassTable,
  here?: ComparedHere,
): Promise<Comparison | string> {
  let node = other.root;
  const nodes: SolutionNode[] = [];
  const steps: number[] = [];
  for (const label of lineLabels) {
    if (node.seat < 0) return ENDS_EARLIER;
    const move = matchMove(label, node.moves);
    if (!move) return `The compared solve has no ${label.toLowerCase()} on this line.`;
    nodes.push(node);
    steps.push(node.moves.indexOf(move));
    node = move.next;
  }
  if (node.seat < 0) return ENDS_EARLIER;
  await other.prepare([...nodes, node]);
  const C = table.count;
  const A = labels.length;
  const own = monkerClasses();
  const matched = matchMoves(labels, node.moves);
  const left = node.moves.map((_, i) => i).filter((i) => !matched.includes(i));
  const leftSums = new Array<number>(left.length).fill(0);
  let leftWhole = 0;
  const strategy = new Float32Array(A * C);
  const sums = new Array<number>(A).fill(0);
  let whole = 0;
  for (let c = 0; c < C; c++) {
    const row = own.lookup(Array.from(table.cards.subarray(4 * c, 4 * c + 4))).row;
    let total = 0;
    for (let a = 0; a < A; a++) {
      const f = matched[a]! >= 0 ? other.frequency(node, matched[a]!, row) : 0;
      strategy[a * C + c] = f;
      total += f;
    }
    const leftFreq = left.map((m) => other.frequency(node, m, row));
    const all = total + leftFreq.reduce((x, y) => x + y, 0);
    if (total > 0) for (let a = 0; a < A; a++) strategy[a * C + c] = (strategy[a * C + c] ?? 0) / total;
    // The other's reach of the acting seat along its own line.
    let r = 1;
    nodes.forEach((n, k) => {
      if (n.seat === node.seat) r *= other.frequency(n, steps[k] ?? 0, row);
    });
    const w = r * (table.size[c] ?? 0);
    whole += w;
    for (let a = 0; a < A; a++) sums[a]! += w * (strategy[a * C + c] ?? 0);
    if (all > 0) {
      leftWhole += w;
      leftFreq.forEach((f, k) => (leftSums[k]! += (w * f) / all));
    }
  }
  const stack = Math.round(Math.min(...other.stacks) * 100);
  const ante = Math.round(other.ante * 100);
  const players = other.seats.length;
  return {
    strategy,
    overall: sums.map((x) => (whole > 0 ? x / whole : 0)),
    labels: labels.map((l, a) => {
      const m = matched[a]! >= 0 ? node.moves[matched[a]!] : undefined;
      if (!m || (m.kind !== "raise" && m.kind !== "allin")) return null;
      const own = moveLabel(m);
      return own === l ? null : own;
    }),
    unmatched: left.map((m, k) => ({
      text: describeAction(moveLabel(node.moves[m]!), stack, ante).text,
      share: leftWhole > 0 ? leftSums[k]! / leftWhole : 0,
    })),
    mismatch: here ? mismatchText(here, players, seatNames(players)[pageSeat(node.seat, players)] ?? `Seat ${node.seat + 1}`) : null,
  };
}

/** The share of the range on screen that the two strategies play differently. */
export function playedDifferently(reach: ArrayLike<number>, size: ArrayLike<number>, ours: ArrayLike<number>, theirs: ArrayLike<number>, actions: number): number {
  const C = reach.length;
  let weight = 0;
  let differ = 0;
  for (let c = 0; c < C; c++) {
    const w = (reach[c] ?? 0) * (size[c] ?? 0);
    if (!(w > 0)) continue;
    let d = 0;
    for (let a = 0; a < actions; a++) d += Math.abs((ours[a * C + c] ?? 0) - (theirs[a * C + c] ?? 0));
    weight += w;
    differ += (w * d) / 2;
  }
  return weight > 0 ? differ / weight : 0;
}
