// Hand scores for the equity calculator. A five-card score holds its
// category in bits 20 and up (0 high card … 8 straight flush) and the ranks
// that break ties below; a higher score wins and equal scores split.
//
// The Omaha loop takes the largest score over three board cards and two
// hole cards (10 × 6 ways). Scores without a flush depend on the five ranks
// alone, in any order, so they come from one table over the triple's ranks
// (455 sorted triples) by the pair's ranks (91 sorted pairs), made once from
// `score5`: 165 kB, small enough to stay in cache while random ranges jump
// around it. Only suited triples need the flush test.
import { rankOf, suitOf } from "../core/cards";

export const CATEGORY_SHIFT = 20;

/** Bits set in each 13-bit rank mask. */
export const POPCOUNT = new Uint8Array(1 << 13);
/** The straight a five-rank mask makes: its top rank (the wheel A-5 is 3), or 0 when none. */
export const STRAIGHT = new Uint8Array(1 << 13);

for (let m = 1; m < 1 << 13; m++) POPCOUNT[m] = (POPCOUNT[m >> 1] ?? 0) + (m & 1);
for (let top = 4; top <= 12; top++) STRAIGHT[0b11111 << (top - 4)] = top;
STRAIGHT[(1 << 12) | 0b1111] = 3;

/** The three board cards of each of the 10 ways, and the two hole cards of each of the 6. */
export const BOARD_TRIPLES = [
  [0, 1, 2], [0, 1, 3], [0, 1, 4], [0, 2, 3], [0, 2, 4], [0, 3, 4], [1, 2, 3], [1, 2, 4], [1, 3, 4], [2, 3, 4],
] as const;
export const HOLE_PAIRS = [[0, 1], [0, 2], [0, 3], [1, 2], [1, 3], [2, 3]] as const;
// The same, flat, for the hot loop: destructuring a nested array per hand costs more than the table reads.
const TRIPLE_AT = Uint8Array.from(BOARD_TRIPLES.flat());
const PAIR_AT = Uint8Array.from(HOLE_PAIRS.flat());

/** The score of five cards given as codes. */
export function score5(c0: number, c1: number, c2: number, c3: number, c4: number): number {
  const flush = suitOf(c0) === suitOf(c1) && suitOf(c0) === suitOf(c2) && suitOf(c0) === suitOf(c3) && suitOf(c0) === suitOf(c4);
  return scoreOfRanks(rankOf(c0), rankOf(c1), rankOf(c2), rankOf(c3), rankOf(c4), flush);
}

/** The score of five ranks (0 two … 12 ace), all of one suit or not. */
export function scoreOfRanks(r0: number, r1: number, r2: number, r3: number, r4: number, flush: boolean): number {
  const mask = (1 << r0) | (1 << r1) | (1 << r2) | (1 << r3) | (1 << r4);
  if (POPCOUNT[mask] === 5) {
    const straight = STRAIGHT[mask] ?? 0;
    if (straight !== 0) return ((flush ? 8 : 4) << CATEGORY_SHIFT) | straight;
    return flush ? (5 << CATEGORY_SHIFT) | mask : mask;
  }
  // Ranks counted, the largest first: a sorting network of five.
  let a = r0, b = r1, c = r2, d = r3, e = r4, t = 0;
  if (a < b) { t = a; a = b; b = t; }
  if (d < e) { t = d; d = e; e = t; }
  if (c < e) { t = c; c = e; e = t; }
  if (c < d) { t = c; c = d; d = t; }
  if (b < e) { t = b; b = e; e = t; }
  if (a < d) { t = a; a = d; d = t; }
  if (a < c) { t = a; a = c; c = t; }
  if (b < d) { t = b; b = d; d = t; }
  if (b < c) { t = b; b = c; c = t; }
  // a ≥ b ≥ c ≥ d ≥ e, with at least one pair among them.
  if (a === d) return (7 << CATEGORY_SHIFT) | (a << 4) | e;
  if (b === e) return (7 << CATEGORY_SHIFT) | (b << 4) | a;
  if (a === c && d === e) return (6 << CATEGORY_SHIFT) | (a << 4) | d;
  if (a === b && c === e) return (6 << CATEGORY_SHIFT) | (c << 4) | a;
  if (a === c) return (3 << CATEGORY_SHIFT) | (a << 8) | (d << 4) | e;
  if (b === d) return (3 << CATEGORY_SHIFT) | (b << 8) | (a << 4) | e;
  if (c === e) return (3 << CATEGORY_SHIFT) | (c << 8) | (a << 4) | b;
  if (a === b && c === d) return (2 << CATEGORY_SHIFT) | (a << 8) | (c << 4) | e;
  if (a === b && d === e) return (2 << CATEGORY_SHIFT) | (a << 8) | (d << 4) | c;
  if (b === c && d === e) return (2 << CATEGORY_SHIFT) | (b << 8) | (d << 4) | a;
  if (a === b) return (1 << CATEGORY_SHIFT) | (a << 12) | (c << 8) | (d << 4) | e;
  if (b === c) return (1 << CATEGORY_SHIFT) | (b << 12) | (a << 8) | (d << 4) | e;
  if (c === d) return (1 << CATEGORY_SHIFT) | (c << 12) | (a << 8) | (b << 4) | e;
  return (1 << CATEGORY_SHIFT) | (d << 12) | (a << 8) | (b << 4) | c;
}

// Sorted rank multisets: TRIPLE_ID[(a·13 + b)·13 + c] and PAIR_ID[a·13 + b]
// number them whatever the order of their ranks.
const TRIPLE_ID = new Int16Array(13 ** 3);
const PAIR_ID = new Int16Array(13 ** 2);
const PAIRS = 91;
let rankTable: Int32Array | null = null;

function ranksTable(): Int32Array {
  if (rankTable) return rankTable;
  const triples: number[][] = [];
  const pairs: number[][] = [];
  for (let a = 0; a < 13; a++)
    for (let b = a; b < 13; b++) {
      pairs.push([a, b]);
      for (let c = b; c < 13; c++) triples.push([a, b, c]);
    }
  for (let a = 0; a < 13; a++)
    for (let b = 0; b < 13; b++) {
      const [lo = 0, hi = 0] = [a, b].sort((x, y) => x - y);
      PAIR_ID[a * 13 + b] = pairs.findIndex((q) => q[0] === lo && q[1] === hi);
      for (let c = 0; c < 13; c++) {
        const [x = 0, y = 0, z = 0] = [a, b, c].sort((u, v) => u - v);
        TRIPLE_ID[(a * 13 + b) * 13 + c] = triples.findIndex((t) => t[0] === x && t[1] === y && t[2] === z);
      }
    }
  const table = new Int32Array(triples.length * PAIRS);
  triples.forEach(([a = 0, b = 0, c = 0], t) =>
    pairs.forEach(([d = 0, e = 0], p) => (table[t * PAIRS + p] = scoreOfRanks(a, b, c, d, e, false))));
  rankTable = table;
  return table;
}

/** A triple's or a pair's suit when its cards share one, else -1. */
const NO_SUIT = -1;

/**
 * Scores Omaha hands against one board at a time. `setBoard` prepares the
 * board's ten triples; a hand's value then costs its six pairs, 60 table
 * reads and, on boards with a suited triple, the flush tests. Nothing is
 * allocated per hand: the ranges of six players on every worker would not
 * fit if each hand's pairs were kept.
 */
export class OmahaScorer {
  private readonly table = ranksTable();
  private readonly tripleIndex = new Int32Array(10);
  private readonly tripleSuit = new Int8Array(10);
  private readonly tripleMask = new Int32Array(10);
  private readonly pairIndex = new Int32Array(6);
  private readonly pairSuit = new Int8Array(6);
  private readonly pairMask = new Int32Array(6);
  private suitedTriples = 0;

  setBoard(board: ArrayLike<number>): void {
    this.suitedTriples = 0;
    for (let t = 0; t < 10; t++) {
      const x = board[TRIPLE_AT[3 * t] ?? 0] ?? 0, y = board[TRIPLE_AT[3 * t + 1] ?? 0] ?? 0, z = board[TRIPLE_AT[3 * t + 2] ?? 0] ?? 0;
      this.tripleIndex[t] = (TRIPLE_ID[(rankOf(x) * 13 + rankOf(y)) * 13 + rankOf(z)] ?? 0) * PAIRS;
      const suited = suitOf(x) === suitOf(y) && suitOf(x) === suitOf(z);
      this.tripleSuit[t] = suited ? suitOf(x) : NO_SUIT;
      this.tripleMask[t] = (1 << rankOf(x)) | (1 << rankOf(y)) | (1 << rankOf(z));
      if (suited) this.suitedTriples++;
    }
  }

  /** The Omaha value of the four cards at `offset` of `cards` on the board set last. */
  value(cards: ArrayLike<number>, offset: number): number {
    const pairIndex = this.pairIndex, pairSuit = this.pairSuit, pairMask = this.pairMask;
    for (let p = 0; p < 6; p++) {
      const x = cards[offset + (PAIR_AT[2 * p] ?? 0)] ?? 0, y = cards[offset + (PAIR_AT[2 * p + 1] ?? 0)] ?? 0;
      pairIndex[p] = PAIR_ID[rankOf(x) * 13 + rankOf(y)] ?? 0;
      pairSuit[p] = suitOf(x) === suitOf(y) ? suitOf(x) : NO_SUIT;
      pairMask[p] = (1 << rankOf(x)) | (1 << rankOf(y));
    }
    const table = this.table;
    let best = 0;
    for (let t = 0; t < 10; t++) {
      const ti = this.tripleIndex[t] ?? 0;
      for (let p = 0; p < 6; p++) {
        const s = table[ti + (pairIndex[p] ?? 0)] ?? 0;
        if (s > best) best = s;
      }
    }
    if (this.suitedTriples === 0) return best;
    for (let t = 0; t < 10; t++) {
      const suit = this.tripleSuit[t] ?? NO_SUIT;
      if (suit === NO_SUIT) continue;
      for (let p = 0; p < 6; p++) {
        if (pairSuit[p] !== suit) continue;
        const mask = (this.tripleMask[t] ?? 0) | (pairMask[p] ?? 0);
        const straight = STRAIGHT[mask] ?? 0;
        const s = straight !== 0 ? (8 << CATEGORY_SHIFT) | straight : (5 << CATEGORY_SHIFT) | mask;
        if (s > best) best = s;
      }
    }
    return best;
  }
}

/** The Omaha value the plain way, for tests: every triple with every pair through `score5`. */
export function omahaValue(hole: ArrayLike<number>, board: ArrayLike<number>): number {
  let best = 0;
  for (const [i, j, k] of BOARD_TRIPLES)
    for (const [p, q] of HOLE_PAIRS) {
      const s = score5(board[i] ?? 0, board[j] ?? 0, board[k] ?? 0, hole[p] ?? 0, hole[q] ?? 0);
      if (s > best) best = s;
    }
  return best;
}
