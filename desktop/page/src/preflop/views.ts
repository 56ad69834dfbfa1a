// What the study views show of a preflop decision, worked out from the
// decision record and the class table alone, so the views work alike on any
// decision source. No DOM here.
import type { ClassTable } from "./engine";

export const SHAPES = ["Aces", "Two pair", "High pair", "Low pair", "Rundown", "Ace-high", "Broadway", "Other", "Trips"] as const;
export type Shape = (typeof SHAPES)[number];
export const SHAPE_NOTES: Record<Shape, string> = {
  Aces: "AA with any two cards.",
  "Two pair": "Two pairs, such as KKJJ.",
  "High pair": "One pair from KK to TT.",
  "Low pair": "One pair from 99 to 22.",
  Rundown: "Four different ranks within five below broadway, such as 9876 or JT97 (A2345 counts).",
  "Ace-high": "No pair, an ace, not all broadway and not a rundown.",
  Broadway: "No pair, all four from A to T, such as AKQJ or KQJT.",
  Other: "Every other unpaired hand.",
  Trips: "Three or four of a rank.",
};
export const SUIT_KINDS = ["ds", "ss", "rb", "3+"] as const;
export type SuitKind = (typeof SUIT_KINDS)[number];
export const SUIT_NOTES: Record<SuitKind, string> = {
  ds: "Double-suited: two cards of each of two suits.",
  ss: "Single-suited: two cards of one suit.",
  rb: "Rainbow: four suits.",
  "3+": "Three or four cards of one suit.",
};
/** The note up to its colon, without a final full stop. */
export const suitName = (k: SuitKind): string => SUIT_NOTES[k].split(":")[0]!.replace(/\.$/, "");

const ACE = 12;
const TEN = 8;
const FIVE = 3;

/** A four-card hand's shape and suit kind (cards at `at` in `cards`). */
export function handShape(cards: ArrayLike<number>, at = 0): { shape: Shape; suits: SuitKind } {
  const ranks = new Array<number>(13).fill(0);
  const suitCount = [0, 0, 0, 0];
  const list: number[] = [];
  for (let i = 0; i < 4; i++) {
    const c = cards[at + i] ?? 0;
    ranks[c >> 2]!++;
    suitCount[c & 3]!++;
    list.push(c >> 2);
  }
  suitCount.sort((a, b) => b - a);
  const suits: SuitKind = suitCount[0]! >= 3 ? "3+" : suitCount[0] === 2 && suitCount[1] === 2 ? "ds" : suitCount[0] === 2 ? "ss" : "rb";
  const most = Math.max(...ranks);
  const pairRanks = ranks.flatMap((n, r) => (n === 2 ? [r] : []));
  let shape: Shape;
  if (most >= 3) shape = "Trips";
  else if (ranks[ACE] === 2) shape = "Aces";
  else if (pairRanks.length === 2) shape = "Two pair";
  else if (pairRanks.length === 1) shape = pairRanks[0]! >= TEN ? "High pair" : "Low pair";
  else {
    list.sort((a, b) => b - a);
    const [high, second, , low] = list as [number, number, number, number];
    if (low >= TEN) shape = "Broadway";
    else if (high - low <= 4 || (high === ACE && second <= FIVE)) shape = "Rundown";
    else if (high === ACE) shape = "Ace-high";
    else shape = "Other";
  }
  return { shape, suits };
}

export interface DecisionLike {
  strategy: ArrayLike<number>;
  reach: ArrayLike<number>;
  values: ArrayLike<number>;
  actionValues: Float32Array | null;
  labels: readonly string[];
}

export type HandSort = "frequency" | "weight" | "ev";

export interface HandColumn {
  /** The weighted combinations of the listed hands that take the action. */
  combos: number;
  frequency: number;
  /** Class indices, in the chosen order. */
  rows: number[];
  values: ArrayLike<number>;
}

/** Hands view: one column per action over the classes that get here and that the filter shows. */
export function handColumns(d: DecisionLike, table: ClassTable, shown: (c: number) => boolean, sort: HandSort): HandColumn[] {
  const C = table.count;
  const listed: number[] = [];
  let total = 0;
  for (let c = 0; c < C; c++) {
    if ((d.reach[c] ?? 0) >= 0.005 && shown(c)) {
      listed.push(c);
      total += (d.reach[c] ?? 0) * (table.size[c] ?? 0);
    }
  }
  return d.labels.map((_, a) => {
    const freq = (c: number) => d.strategy[a * C + c] ?? 0;
    const values = d.actionValues ? d.actionValues.subarray(a * C, (a + 1) * C) : d.values;
    let combos = 0;
    const rows: number[] = [];
    for (const c of listed) {
      const f = freq(c);
      combos += (d.reach[c] ?? 0) * (table.size[c] ?? 0) * f;
      if (f >= 0.005) rows.push(c);
    }
    // Keys worked out once per row rather than in every comparison: the sort runs over up to 16,432 rows.
    const key = new Float64Array(C);
    for (const c of rows) {
      const f = freq(c);
      const v = values[c] ?? NaN;
      key[c] = sort === "frequency" ? Math.round(f * 1000) : sort === "weight" ? (d.reach[c] ?? 0) * f : Number.isFinite(v) ? v : -Infinity;
    }
    const reach = d.reach;
    rows.sort((x, y) => key[y]! - key[x]! || (reach[y] ?? 0) - (reach[x] ?? 0));
    return { combos, frequency: total > 0 ? combos / total : 0, rows, values };
  });
}

export interface GridCell {
  shape: Shape;
  suits: SuitKind;
  all: number;
  combos: number;
  /** Per action its share of the cell's combos. */
  shares: number[];
}

/** Shape of every class, worked out once per table. */
export function shapesOf(table: ClassTable): { shape: Uint8Array; suits: Uint8Array } {
  const shape = new Uint8Array(table.count);
  const suits = new Uint8Array(table.count);
  for (let c = 0; c < table.count; c++) {
    const s = handShape(table.cards, 4 * c);
    shape[c] = SHAPES.indexOf(s.shape);
    suits[c] = SUIT_KINDS.indexOf(s.suits);
  }
  return { shape, suits };
}

/** Grid view: every class counts, whatever the filter; rows by shape, columns by suit kind. */
export function gridCells(d: DecisionLike, table: ClassTable, shapes: { shape: Uint8Array; suits: Uint8Array }): GridCell[][] {
  const C = table.count;
  const A = d.labels.length;
  const cells = SHAPES.map((shape) => SUIT_KINDS.map((suits) => ({ shape, suits, all: 0, combos: 0, sums: new Array<number>(A).fill(0) })));
  for (let c = 0; c < C; c++) {
    const cell = cells[shapes.shape[c]!]![shapes.suits[c]!]!;
    const size = table.size[c] ?? 0;
    cell.all += size;
    const w = (d.reach[c] ?? 0) * size;
    if (!(w > 0)) continue;
    cell.combos += w;
    for (let a = 0; a < A; a++) cell.sums[a]! += w * (d.strategy[a * C + c] ?? 0);
  }
  return cells.map((row) => row.map(({ sums, ...cell }) => ({ ...cell, shares: sums.map((s) => (cell.combos > 0 ? s / cell.combos : 0)) })));
}

/** Equity group edges for n live seats: 0.6 to 1.5 times the fair share. */
export const equityEdges = (live: number): number[] => [0.6, 0.8, 0.9, 1, 1.1, 1.25, 1.5].map((x) => x / live);
