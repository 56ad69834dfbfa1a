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

/** Chart colours by seat number modulo 6. */
export const SEAT_COLORS = ["#3987e5", "#d95926", "#2fa37a", "#c78bf2", "#e0b341", "#9aa5b1"] as const;
export const seatColor = (seat: number): string => SEAT_COLORS[((seat % 6) + 6) % 6]!;

export const MIX_BINS = 100;
export const PREFLOP_CURVE_POINTS = 201;

/** The share-ordered classes of a curve: class order, weakest first, with each class's cumulative share. */
export interface ShareOrder {
  order: ArrayLike<number>;
  cumulative: ArrayLike<number>;
}

/**
 * The mix chart's bins: the range cut into bins of equal weight share. A class
 * spread from share s0 to s1 puts into each bin the part of its weight that
 * overlaps it, and the same times its frequency into the bin's per-action sums.
 */
export function mixBins(
  curve: ShareOrder, weight: (c: number) => number, frequency: (a: number, c: number) => number, actions: number, bins = MIX_BINS,
): { weights: Float64Array; mix: number[][] } {
  const weights = new Float64Array(bins);
  const sums = Array.from({ length: bins }, () => new Float64Array(actions));
  let s0 = 0;
  for (let i = 0; i < curve.order.length; i++) {
    const c = curve.order[i] ?? 0;
    const s1 = curve.cumulative[i] ?? 1;
    const w = weight(c);
    const add = (bin: number, part: number) => {
      weights[bin]! += part;
      const row = sums[bin]!;
      for (let a = 0; a < actions; a++) row[a]! += part * frequency(a, c);
    };
    if (!(s1 > s0)) add(Math.min(bins - 1, Math.floor(s0 * bins)), w);
    else {
      const first = Math.min(bins - 1, Math.floor(s0 * bins));
      const last = Math.min(bins - 1, Math.max(first, Math.ceil(s1 * bins) - 1));
      for (let b = first; b <= last; b++) {
        const overlap = Math.min(s1, (b + 1) / bins) - Math.max(s0, b / bins);
        if (overlap > 0) add(b, (w * overlap) / (s1 - s0));
      }
    }
    s0 = s1;
  }
  const mix = sums.map((row, b) => Array.from(row, (x) => ((weights[b] ?? 0) > 0 ? x / weights[b]! : 0)));
  return { weights, mix };
}

/** Classes in a group of a breakdown: `members[c]` is 1 for a class in it. */
export interface BreakdownGroup {
  label: string;
  note?: string;
  members: Uint8Array;
}

export interface Breakdown {
  title: string;
  note: string;
  groups: BreakdownGroup[];
}

export const SUITED_ACE_NOTE = "An ace with another card of its suit.";

/** The groupings that depend on the cards alone, worked out once per class table. */
export function cardBreakdowns(table: ClassTable, shapes: { shape: Uint8Array; suits: Uint8Array } = shapesOf(table)): Breakdown[] {
  const C = table.count;
  const group = (label: string, test: (c: number) => boolean, note?: string): BreakdownGroup => {
    const members = new Uint8Array(C);
    for (let c = 0; c < C; c++) members[c] = test(c) ? 1 : 0;
    return note === undefined ? { label, members } : { label, note, members };
  };
  // Per class: its ranks' counts, its highest rank, its pairs, and its aces and kings.
  const high = new Uint8Array(C);
  const pairs = new Uint8Array(C);
  const pairRank = new Uint8Array(C);
  const trips = new Uint8Array(C);
  const aces = new Uint8Array(C);
  const suitedAce = new Uint8Array(C);
  const king = new Uint8Array(C);
  for (let c = 0; c < C; c++) {
    const counts = new Array<number>(13).fill(0);
    const suitCount = [0, 0, 0, 0];
    let top = 0;
    for (let i = 0; i < 4; i++) {
      const card = table.cards[4 * c + i] ?? 0;
      counts[card >> 2]!++;
      suitCount[card & 3]!++;
      top = Math.max(top, card >> 2);
    }
    high[c] = top;
    for (let r = 0; r < 13; r++) {
      if (counts[r] === 2) {
        pairs[c]!++;
        pairRank[c] = r;
      } else if ((counts[r] ?? 0) >= 3) trips[c] = 1;
    }
    aces[c] = counts[ACE] ?? 0;
    king[c] = (counts[ACE - 1] ?? 0) > 0 ? 1 : 0;
    for (let i = 0; i < 4; i++) {
      const card = table.cards[4 * c + i] ?? 0;
      if (card >> 2 === ACE && (suitCount[card & 3] ?? 0) >= 2) suitedAce[c] = 1;
    }
  }
  const onePair = (c: number) => pairs[c] === 1 && trips[c] === 0;
  const tops: [string, (r: number) => boolean][] = [
    ["A-high", (r) => r === 12], ["K-high", (r) => r === 11], ["Q-high", (r) => r === 10], ["J-high", (r) => r === 9],
    ["T-high", (r) => r === 8], ["9-high or lower", (r) => r <= 7],
  ];
  return [
    {
      title: "Hand shape",
      note: "What the ranks do: pairs, rundowns, broadway and the rest.",
      groups: SHAPES.map((s, i) => group(s, (c) => shapes.shape[c] === i, SHAPE_NOTES[s])),
    },
    { title: "Suits", note: "How the suits fall.", groups: SUIT_KINDS.map((k, i) => group(suitName(k), (c) => shapes.suits[c] === i, SUIT_NOTES[k])) },
    { title: "Top card", note: "The highest card in the hand.", groups: tops.map(([label, test]) => group(label, (c) => test(high[c] ?? 0))) },
    {
      title: "Pairs",
      note: "The pairs in the hand.",
      groups: [
        group("No pair", (c) => pairs[c] === 0 && trips[c] === 0),
        group("Aces (one pair)", (c) => onePair(c) && pairRank[c] === ACE),
        group("KK to TT", (c) => onePair(c) && pairRank[c]! >= TEN && pairRank[c]! < ACE),
        group("99 to 66", (c) => onePair(c) && pairRank[c]! >= 4 && pairRank[c]! < TEN),
        group("55 to 22", (c) => onePair(c) && pairRank[c]! <= FIVE),
        group("Two pair", (c) => pairs[c] === 2),
        group("Trips or quads", (c) => trips[c] === 1),
      ],
    },
    {
      title: "Aces and kings",
      note: "Hands holding these cards; they overlap, so the shares need not add up.",
      groups: [
        group("An ace", (c) => aces[c]! >= 1),
        group("A suited ace", (c) => suitedAce[c] === 1, SUITED_ACE_NOTE),
        group("Two aces or more", (c) => aces[c]! >= 2),
        group("A king", (c) => king[c] === 1),
        group("No ace or king", (c) => aces[c] === 0 && king[c] === 0),
      ],
    },
  ];
}

/** The equity grouping, highest group first: cut at 0.6 … 1.5 times the fair share of `live` seats. */
export function equityBreakdown(equity: ArrayLike<number>, live: number): Breakdown {
  const edges = equityEdges(live);
  const whole = (x: number) => `${Math.round(100 * x)}%`;
  const C = equity.length;
  const groups: BreakdownGroup[] = [];
  for (let g = 0; g <= edges.length; g++) {
    const low = g === 0 ? -Infinity : edges[g - 1]!;
    const high = g === edges.length ? Infinity : edges[g]!;
    const members = new Uint8Array(C);
    for (let c = 0; c < C; c++) {
      const e = equity[c] ?? NaN;
      members[c] = e >= low && e < high ? 1 : 0;
    }
    const label = g === 0 ? `under ${whole(high)}` : g === edges.length ? `${whole(low)} or more` : `${whole(low)} to ${whole(high)}`;
    groups.push({ label, members });
  }
  groups.reverse();
  return {
    title: "Equity",
    note: `The hand's share of the pot at a showdown against the others' ranges here; a fair share is ${whole(1 / live)}.`,
    groups,
  };
}

export interface BreakdownRow {
  group: BreakdownGroup;
  combos: number;
  /** Share of the range here. */
  share: number;
  /** Per action, its share of the group's combos. */
  play: number[];
  /** NaN without a value. */
  ev: number;
}

/** A grouping's rows over the classes that get here and that the filter shows. */
export function breakdownRows(b: Breakdown, d: DecisionLike, table: ClassTable, shown: (c: number) => boolean): BreakdownRow[] {
  const C = table.count;
  const A = d.labels.length;
  const sums = b.groups.map(() => ({ combos: 0, actions: new Float64Array(A), evSum: 0, evWeight: 0 }));
  let total = 0;
  for (let c = 0; c < C; c++) {
    const w = (d.reach[c] ?? 0) * (table.size[c] ?? 0);
    if (!(w > 0) || !shown(c)) continue;
    total += w;
    const v = d.values[c] ?? NaN;
    b.groups.forEach((g, k) => {
      if (!g.members[c]) return;
      const s = sums[k]!;
      s.combos += w;
      for (let a = 0; a < A; a++) s.actions[a]! += w * (d.strategy[a * C + c] ?? 0);
      if (Number.isFinite(v)) {
        s.evSum += w * v;
        s.evWeight += w;
      }
    });
  }
  return b.groups.map((group, k) => {
    const s = sums[k]!;
    return {
      group,
      combos: s.combos,
      share: total > 0 ? s.combos / total : 0,
      play: Array.from(s.actions, (x) => (s.combos > 0 ? x / s.combos : 0)),
      ev: s.evWeight > 0 ? s.evSum / s.evWeight : NaN,
    };
  });
}

/** A row of the first-in table: each share of the seat's play when everyone before it folded. */
export interface FirstIn {
  raise: number;
  limp: number;
  fold: number;
}

export function firstInOf(labels: readonly string[], overall: readonly number[]): FirstIn {
  let fold = 0;
  let limp = 0;
  let all = 0;
  labels.forEach((l, a) => {
    const x = overall[a] ?? 0;
    all += x;
    if (l === "Fold") fold += x;
    else if (l === "Call" || l === "Check") limp += x;
  });
  return { fold, limp, raise: Math.max(0, all - fold - limp) };
}

/** The weight-weighted mean of the finite values of classes with weight above 0; NaN without any. */
export function weightedMean(values: ArrayLike<number>, reach: ArrayLike<number>, size: ArrayLike<number>): number {
  let sum = 0;
  let weight = 0;
  for (let c = 0; c < values.length; c++) {
    const w = (reach[c] ?? 0) * (size[c] ?? 0);
    const v = values[c] ?? NaN;
    if (w > 0 && Number.isFinite(v)) {
      sum += w * v;
      weight += w;
    }
  }
  return weight > 0 ? sum / weight : NaN;
}
