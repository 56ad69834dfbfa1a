// The figures Breakdown, Graphs and Classes draw from a node: strength bins,
// strength curves, equity buckets, card sums, class sums and what held cards
// take out of a range, plus the chart helpers (ticks, colours). All work on
// the node's typed arrays; the views only render what these return.
import { cardText, parseCards } from "../core/cards";
import { NO_CLASS } from "../core/handClasses";
import type { NodeRecord } from "../solver/protocol";

/** A seat: 0 and 1 heads-up, 0 to 2 with three players. */
export type Player = number;

/** The seats of a node record, one per entry of its per-player arrays. */
export const seatList = (node: { reach: readonly unknown[] }): Player[] => Array.from({ length: node.reach.length }, (_, p) => p);
export type Equities = readonly Float32Array[];

export const BIN_COUNT = 40;
export const CURVE_POINTS = 241;
export const PLAYER_COLORS = ["#3987e5", "#d95926", "#2fa37a"] as const;

/** Equities are used only as one array per player, each as long as that player's hands. */
export function equitiesFit(equities: Equities | null, handCounts: readonly number[]): equities is Equities {
  return equities !== null && equities.length === handCounts.length && equities.every((e, p) => e.length === handCounts[p]);
}

// Sorting: a float32's bits map to a 32-bit key in the same order (negative
// numbers flipped whole, positive ones with the sign bit set); three stable
// counting passes of 11 bits over hands listed in index order then sort by
// value with ties by index.
const DIGIT_BITS = 11;
const DIGITS = 1 << DIGIT_BITS;

function countingPass(from: Int32Array, to: Int32Array, keys: Uint32Array, shift: number): void {
  const start = new Int32Array(DIGITS + 1);
  for (let i = 0; i < from.length; i++) start[((keys[from[i]!]! >>> shift) & (DIGITS - 1)) + 1]!++;
  for (let d = 1; d <= DIGITS; d++) start[d]! += start[d - 1]!;
  for (let i = 0; i < from.length; i++) {
    const h = from[i]!;
    to[start[(keys[h]! >>> shift) & (DIGITS - 1)]!++] = h;
  }
}

/** Indices h with keep(h), ordered by values[h] (smallest first), ties by index. NaN values must be left out by keep. */
export function sortedBy(values: Float32Array | Uint32Array, keep: (h: number) => boolean): Int32Array {
  const n = values.length;
  const keys = new Uint32Array(n);
  const kept = new Uint8Array(n);
  let count = 0;
  if (values instanceof Uint32Array) {
    for (let h = 0; h < n; h++) if (keep(h)) { kept[h] = 1; count++; keys[h] = values[h]!; }
  } else {
    const bits = new Uint32Array(values.buffer, values.byteOffset, n);
    for (let h = 0; h < n; h++) {
      if (!keep(h)) continue;
      kept[h] = 1;
      count++;
      const b = values[h] === 0 ? 0 : bits[h]!; // -0 ties with 0
      keys[h] = b & 0x80000000 ? ~b >>> 0 : (b | 0x80000000) >>> 0;
    }
  }
  let a = new Int32Array(count);
  for (let h = 0, i = 0; h < n; h++) if (kept[h]) a[i++] = h;
  let b = new Int32Array(count);
  for (let shift = 0; shift < 32; shift += DIGIT_BITS) {
    countingPass(a, b, keys, shift);
    [a, b] = [b, a];
  }
  return a;
}

export interface StrengthBin {
  from: number;
  to: number;
  low: number;
  high: number;
  combos: number;
  frequency: number[];
}

/**
 * The actor's range laid end to end by reach from its weakest hand to its
 * strongest and cut into 40 bins of equal weight; a hand spanning a cut adds
 * to each bin only its part inside it.
 */
export function strengthBins(node: NodeRecord, actor: Player, mask: Uint8Array, strength: Float32Array | Uint32Array, actions: number): StrengthBin[] {
  const reach = node.reach[actor];
  const n = reach.length;
  const order = sortedBy(strength, (h) => !!mask[h] && (reach[h] ?? 0) > 0 && !Number.isNaN(strength[h] ?? NaN));
  let total = 0;
  for (const h of order) total += reach[h] ?? 0;
  if (order.length === 0 || !(total > 0)) return [];
  const bins: StrengthBin[] = Array.from({ length: BIN_COUNT }, (_, b) => ({
    from: b / BIN_COUNT, to: (b + 1) / BIN_COUNT, low: Infinity, high: -Infinity, combos: 0, frequency: new Array<number>(actions).fill(0),
  }));
  // Positions in bin widths; a sliver below this is rounding, not weight.
  const scale = BIN_COUNT / total;
  const sliver = 1e-9;
  let pos = 0;
  for (let i = 0; i < order.length; i++) {
    const h = order[i] ?? 0;
    const r = reach[h] ?? 0;
    const start = pos;
    const end = i === order.length - 1 ? BIN_COUNT : pos + r * scale;
    pos = end;
    const s = strength[h] ?? 0;
    for (let b = Math.max(0, Math.floor(start)); b < BIN_COUNT && b < end; b++) {
      const part = Math.min(end, b + 1) - Math.max(start, b);
      if (part <= sliver) continue;
      const bin = bins[b]!;
      const w = part / scale;
      bin.combos += w;
      if (s < bin.low) bin.low = s;
      if (s > bin.high) bin.high = s;
      for (let a = 0; a < actions; a++) bin.frequency[a]! += w * (node.strategy[a * n + h] ?? 0);
    }
  }
  for (const bin of bins) {
    for (let a = 0; a < actions; a++) bin.frequency[a] = bin.combos > 0 ? bin.frequency[a]! / bin.combos : 0;
    if (bin.combos === 0) bin.low = bin.high = NaN;
  }
  return bins;
}

/** The bin at a share of the range (a share of 1 reads as the last bin). */
export const binAt = (share: number): number => Math.floor(Math.min(Math.max(share, 0), 0.9999) * BIN_COUNT);

export interface StrengthCurve {
  /** Hand indices from the weakest up. */
  order: Int32Array;
  /** The value of each hand in that order. */
  values: Float64Array;
  /** The share of weight up to and including each hand; the last is exactly 1. */
  cumulative: Float64Array;
  mean: number;
  min: number;
  max: number;
}

/** A player's masked hands of weight reach × mass above 0 and a value, weakest first. */
export function strengthCurve(values: Float32Array, reach: Float32Array, mass: Float32Array, mask: Uint8Array): StrengthCurve | null {
  const weight = (h: number) => (reach[h] ?? 0) * (mass[h] ?? 0);
  const order = sortedBy(values, (h) => !!mask[h] && weight(h) > 0 && !Number.isNaN(values[h] ?? NaN));
  if (order.length === 0) return null;
  const sorted = new Float64Array(order.length);
  const cumulative = new Float64Array(order.length);
  let total = 0;
  let sum = 0;
  for (let i = 0; i < order.length; i++) {
    const h = order[i] ?? 0;
    const v = values[h] ?? 0;
    const w = weight(h);
    sorted[i] = v;
    total += w;
    sum += w * v;
    cumulative[i] = total;
  }
  for (let i = 0; i < order.length; i++) cumulative[i] = cumulative[i]! / total;
  cumulative[order.length - 1] = 1;
  return { order, values: sorted, cumulative, mean: sum / total, min: sorted[0] ?? 0, max: sorted[order.length - 1] ?? 0 };
}

/** The position in the curve of the first hand whose cumulative share reaches q. */
export function handAtShare(curve: StrengthCurve, q: number): number {
  let lo = 0;
  let hi = curve.cumulative.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((curve.cumulative[mid] ?? 0) >= q) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** The curve's value at shares 0, 1/(count - 1), … 1 (241 points unless told). */
export function curvePoints(curve: StrengthCurve, count = CURVE_POINTS): Float64Array {
  const out = new Float64Array(count);
  for (let i = 0; i < count; i++) out[i] = curve.values[handAtShare(curve, i / (count - 1))] ?? 0;
  return out;
}

/** Axis ticks at a distance of 1, 2, 2.5, 5 or 10 times a power of ten, about `count` of them. */
export function niceTicks(low: number, high: number, count = 5): number[] {
  if (!(high > low)) return [low];
  const step = (high - low) / count;
  const u = 10 ** Math.floor(Math.log10(step));
  const d = [1, 2, 2.5, 5, 10].map((m) => m * u).find((x) => x >= step) ?? 10 * u;
  const ticks: number[] = [];
  for (let i = 0; ; i++) {
    const t = (Math.floor(low / d) + i) * d;
    if (t > high + d / 2) break;
    ticks.push(Math.abs(t) < d * 1e-9 ? 0 : t);
  }
  return ticks;
}

export type Rgb = readonly [number, number, number];
export const NEUTRAL: Rgb = [28, 35, 46];
export const ORANGE: Rgb = [240, 134, 74];
export const BLUE: Rgb = [75, 143, 240];

export function blend(from: Rgb, to: Rgb, t: number): string {
  const c = from.map((f, i) => Math.floor(f + ((to[i] ?? 0) - f) * t + 0.5));
  return `rgb(${c.join(" ")})`;
}

/** Orange for more (x up to 1), blue for less (x down to -1), from a neutral dark. */
export const diverging = (x: number): string => blend(NEUTRAL, x >= 0 ? ORANGE : BLUE, Math.min(1, Math.abs(x)) * 0.85);

/** A "#rrggbb" colour with an alpha byte appended. */
export const tint = (color: string, alpha: number): string =>
  color + Math.floor(Math.min(Math.max(alpha, 0), 1) * 255 + 0.5).toString(16).padStart(2, "0");

export const EQUITY_BUCKETS = [
  { label: "90% and up", from: 0.9 },
  { label: "75 to 90%", from: 0.75 },
  { label: "50 to 75%", from: 0.5 },
  { label: "25 to 50%", from: 0.25 },
  { label: "Under 25%", from: 0 },
] as const;

/** The first bucket whose lower bound the equity reaches, else the last. */
export function bucketOf(equity: number): number {
  const i = EQUITY_BUCKETS.findIndex((b) => equity >= b.from);
  return i < 0 ? EQUITY_BUCKETS.length - 1 : i;
}

export interface PlayerBuckets {
  total: number;
  combos: number[];
  share: number[];
  /** For the actor of a decision: per bucket, the reach-weighted frequency of each action. */
  frequency: number[][] | null;
}

/** A player's masked hands with an equity, by bucket; the actor's also by action. */
export function equityBuckets(node: NodeRecord, player: Player, mask: Uint8Array, equity: Float32Array, actions: number | null): PlayerBuckets {
  const reach = node.reach[player];
  const n = reach.length;
  const k = EQUITY_BUCKETS.length;
  const combos = new Array<number>(k).fill(0);
  const plays = actions === null ? null : Array.from({ length: k }, () => new Array<number>(actions).fill(0));
  for (let h = 0; h < n; h++) {
    const e = equity[h] ?? NaN;
    if (!mask[h] || Number.isNaN(e)) continue;
    const b = bucketOf(e);
    const r = reach[h] ?? 0;
    combos[b]! += r;
    if (plays) for (let a = 0; a < plays[b]!.length; a++) plays[b]![a]! += r * (node.strategy[a * n + h] ?? 0);
  }
  const total = combos.reduce((x, y) => x + y, 0);
  return {
    total,
    combos,
    share: combos.map((c) => (total > 0 ? c / total : 0)),
    frequency: plays ? plays.map((row, b) => row.map((s) => ((combos[b] ?? 0) > 0 ? s / combos[b]! : 0))) : null,
  };
}

/** The player's masked hands whose equity falls in the bucket. */
export function bucketMask(mask: Uint8Array, equity: Float32Array, bucket: number): Uint8Array {
  const out = new Uint8Array(mask.length);
  for (let h = 0; h < mask.length; h++) {
    const e = equity[h] ?? NaN;
    if (mask[h] && !Number.isNaN(e) && bucketOf(e) === bucket) out[h] = 1;
  }
  return out;
}

export interface CardSums {
  /** Per card code: the reach of the masked hands holding it. */
  combos: Float64Array;
  /** Per card code and action (card × actions + a): the frequency among those hands. */
  frequency: Float64Array;
  total: number;
  overall: number[];
}

/** For each card, how often the actor's masked hands that hold it take each action. */
export function cardSums(node: NodeRecord, actor: Player, mask: Uint8Array, hands: Uint8Array, actions: number): CardSums {
  const reach = node.reach[actor];
  const n = reach.length;
  const combos = new Float64Array(52);
  const sums = new Float64Array(52 * actions);
  const overall = new Array<number>(actions).fill(0);
  let total = 0;
  for (let h = 0; h < n; h++) {
    if (!mask[h]) continue;
    const r = reach[h] ?? 0;
    total += r;
    for (let i = 0; i < 4; i++) combos[hands[4 * h + i] ?? 0]! += r;
    for (let a = 0; a < actions; a++) {
      const w = r * (node.strategy[a * n + h] ?? 0);
      overall[a]! += w;
      for (let i = 0; i < 4; i++) sums[(hands[4 * h + i] ?? 0) * actions + a]! += w;
    }
  }
  for (let c = 0; c < 52; c++) for (let a = 0; a < actions; a++) sums[c * actions + a] = combos[c]! > 0 ? sums[c * actions + a]! / combos[c]! : 0;
  return { combos, frequency: sums, total, overall: overall.map((s) => (total > 0 ? s / total : 0)) };
}

/** Least share of the range a card's hands need before its effect is shown. */
export const LEAST_CARD_SHARE = 0.002;

/** The action the blockers start on: the last aggressive one used at least 1%, else the first aggressive, else the first. */
export function defaultBlockerAction(aggressive: readonly boolean[], overall: readonly number[]): number {
  for (let a = aggressive.length - 1; a >= 0; a--) if (aggressive[a] && (overall[a] ?? 0) >= 0.01) return a;
  const first = aggressive.indexOf(true);
  return first >= 0 ? first : 0;
}

/** The filter with a card added: alone, after a bracketed list, or after a blank. */
export function filterWithCard(filter: string, card: string): string {
  const f = filter.trim();
  if (f === "") return card;
  return f.includes(",") ? `(${f}) ${card}` : `${f} ${card}`;
}

export type HeldCards = { cards: number[] } | { error: string } | null;

/** Cards typed as held: none for empty text, else the cards or the sentence that says what is wrong. */
export function readHeldCards(text: string, board: readonly number[]): HeldCards {
  const plain = text.replace(/[\s,]+/g, "");
  if (plain === "") return null;
  const cards = parseCards(plain);
  if (!cards) return { error: "Write cards as rank and suit, such as AhKh." };
  if (cards.length > 4) return { error: "A hand holds four cards at most." };
  const onBoard = cards.filter((c) => board.includes(c));
  if (onBoard.length > 0) return { error: `${onBoard.map(cardText).join(", ")} is on the board.` };
  return { cards };
}

export interface ClassSums {
  /** Per class id: reach. */
  combos: Float64Array;
  /** Per class id: reach × mass × ev and reach × mass over hands with a value. */
  value: Float64Array;
  weight: Float64Array;
  /** Per class and action (class × actions + a): reach × strategy entry; empty without actions. */
  plays: Float64Array;
  total: number;
  /** Per action: the sum over every class. */
  actionTotal: Float64Array;
}

/** A player's masked hands with a class, summed by class. */
export function classSums(node: NodeRecord, player: Player, mask: Uint8Array, classes: Uint8Array, classCount: number, actions: number): ClassSums {
  const reach = node.reach[player];
  const mass = node.mass[player];
  const ev = node.ev[player];
  const n = reach.length;
  const combos = new Float64Array(classCount);
  const value = new Float64Array(classCount);
  const weight = new Float64Array(classCount);
  const plays = new Float64Array(classCount * actions);
  const actionTotal = new Float64Array(actions);
  let total = 0;
  for (let h = 0; h < n; h++) {
    const c = classes[h] ?? NO_CLASS;
    if (!mask[h] || c >= classCount) continue;
    const r = reach[h] ?? 0;
    combos[c]! += r;
    total += r;
    const v = ev[h] ?? NaN;
    if (!Number.isNaN(v)) {
      const w = r * (mass[h] ?? 0);
      value[c]! += w * v;
      weight[c]! += w;
    }
    for (let a = 0; a < actions; a++) {
      const p = r * (node.strategy[a * n + h] ?? 0);
      plays[c * actions + a]! += p;
      actionTotal[a]! += p;
    }
  }
  return { combos, value, weight, plays, total, actionTotal };
}

export interface Removal {
  before: number;
  after: number;
  /** Per class: share of the before and the after combos. */
  classBefore: Float64Array;
  classAfter: Float64Array;
  /** Per action, when the player acts: frequency before and after. */
  playsBefore: number[];
  playsAfter: number[];
}

/** What the held cards take out of a player's masked range (hands of reach above 0). */
export function cardsRemoved(
  node: NodeRecord, player: Player, mask: Uint8Array, hands: Uint8Array, held: readonly number[], classes: Uint8Array, classCount: number, actions: number,
): Removal {
  const reach = node.reach[player];
  const n = reach.length;
  const blocked = new Uint8Array(52);
  for (const c of held) blocked[c] = 1;
  const classBefore = new Float64Array(classCount);
  const classAfter = new Float64Array(classCount);
  const before = new Array<number>(actions).fill(0);
  const after = new Array<number>(actions).fill(0);
  let all = 0;
  let kept = 0;
  for (let h = 0; h < n; h++) {
    const r = reach[h] ?? 0;
    if (!mask[h] || !(r > 0)) continue;
    const free = !blocked[hands[4 * h] ?? 0] && !blocked[hands[4 * h + 1] ?? 0] && !blocked[hands[4 * h + 2] ?? 0] && !blocked[hands[4 * h + 3] ?? 0];
    const c = classes[h] ?? NO_CLASS;
    all += r;
    if (c < classCount) classBefore[c]! += r;
    if (free) {
      kept += r;
      if (c < classCount) classAfter[c]! += r;
    }
    for (let a = 0; a < actions; a++) {
      const p = r * (node.strategy[a * n + h] ?? 0);
      before[a]! += p;
      if (free) after[a]! += p;
    }
  }
  for (let c = 0; c < classCount; c++) {
    classBefore[c] = all > 0 ? classBefore[c]! / all : 0;
    classAfter[c] = kept > 0 ? classAfter[c]! / kept : 0;
  }
  return {
    before: all,
    after: kept,
    classBefore,
    classAfter,
    playsBefore: before.map((s) => (all > 0 ? s / all : 0)),
    playsAfter: after.map((s) => (kept > 0 ? s / kept : 0)),
  };
}
