// The page's reading of range text, for counts and warnings only (the engine
// does the real parsing). It never throws: faults come back as `error`.
import { ALL_HANDS, cardsText, RANKS, readCard, readCards, SUITS } from "./cards";

export interface RangeStats {
  hands: number;
  combos: number;
  share: number;
  blocked: number;
  blockedCombos: number;
  repeats: number;
  skipped: number;
  skippedExample: string | null;
  error: string | null;
}

/** The engine's answer to a text in which it finds no hand. */
export const NO_HANDS = "No hands found. A hand looks like AsKhQcTd, optionally followed by a weight such as @86.";

const WEIGHT = /^[+]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** A weight as written (trailing "%" signs dropped): a finite number of 0 or more, or null. */
function readWeight(text: string): number | null {
  const plain = text.replace(/%+$/, "");
  if (!WEIGHT.test(plain)) return null;
  const value = Number(plain);
  return Number.isFinite(value) && value >= 0 ? value : null;
}

/**
 * The distinct hands in the order first written: four card codes each, lowest
 * first, in `cards`, and the largest weight given to each in `weights`.
 */
type Collected = {
  cards: Uint8Array;
  weights: Float64Array;
  repeats: number;
  skipped: number;
  skippedExample: string | null;
  error: string | null;
};

// Card letters by character code, for the plain ASCII a range file holds; any
// other character goes through `readCard`, whose case rules are Unicode's.
const RANK_AT = new Int8Array(128).fill(-1);
const SUIT_AT = new Int8Array(128).fill(-1);
for (let i = 0; i < RANKS.length; i++) {
  RANK_AT[RANKS.charCodeAt(i)] = i;
  RANK_AT[RANKS.toLowerCase().charCodeAt(i)] = i;
}
for (let i = 0; i < SUITS.length; i++) {
  SUIT_AT[SUITS.charCodeAt(i)] = i;
  SUIT_AT[SUITS.toUpperCase().charCodeAt(i)] = i;
}

function cardAt(text: string, at: number): number {
  const r = text.charCodeAt(at);
  const s = text.charCodeAt(at + 1);
  if (r >= 128 || s >= 128) return readCard(text, at);
  const rank = RANK_AT[r] ?? -1;
  const suit = SUIT_AT[s] ?? -1;
  return rank < 0 || suit < 0 ? -1 : rank * 4 + suit;
}

/**
 * The separators between entries: ",", ";", "|" and Unicode white space, as the solver cuts a range. A byte-order
 * mark is none (it stays part of its word, which then reads as no hand, as it does to the solver); NEL is one.
 */
function isSeparator(c: number): boolean {
  if (c <= 32) return c === 32 || (c >= 9 && c <= 13);
  if (c < 128) return c === 44 || c === 59 || c === 124;
  return (
    c === 0x85 || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
    c === 0x202f || c === 0x205f || c === 0x3000
  );
}

/** A weight of plain digits, the way nearly every range file writes it; otherwise `readWeight`. */
function weightAt(text: string, from: number, to: number): number | null {
  if (from < to && to - from <= 15) {
    let n = 0;
    let i = from;
    for (; i < to; i++) {
      const d = text.charCodeAt(i) - 48;
      if (d < 0 || d > 9) break;
      n = n * 10 + d;
    }
    if (i === to) return n;
  }
  return readWeight(text.slice(from, to));
}

// Read on every keystroke in a range box, over files of tens of thousands of
// entries: one pass over the characters, with no string or array per entry.
function collect(input: string): Collected {
  const text = String(input ?? "");
  // Entries as written: four cards each, the weight (NaN for none yet) and whether it was given with "@".
  // An entry takes at least eight characters, which bounds their number.
  const most = Math.floor(text.length / 8) + 1;
  const entryCards = new Uint8Array(4 * most);
  const values = new Float64Array(most);
  const percents = new Uint8Array(most);
  // Entries the solver refuses (a card twice): kept in place for a weight written after them, never counted.
  const refused = new Uint8Array(most);
  let entries = 0;
  // Single cards written apart, waiting for a fourth.
  const loose = [0, 0, 0, 0];
  let looseCount = 0;
  let waiting = false;
  let error: string | null = null;
  let skipped = 0;
  let skippedExample: string | null = null;
  const fail = (message: string) => {
    error ??= message;
  };
  const add = (a: number, b: number, c: number, d: number, value: number | null, percent: boolean) => {
    entryCards[4 * entries] = a;
    entryCards[4 * entries + 1] = b;
    entryCards[4 * entries + 2] = c;
    entryCards[4 * entries + 3] = d;
    values[entries] = value === null ? NaN : value;
    const twice = a === b || a === c || a === d || b === c || b === d || c === d;
    refused[entries] = twice ? 1 : 0;
    percents[entries++] = percent ? 1 : 0;
    looseCount = 0;
    waiting = value === null;
    if (twice) fail(`'${cardsText([a, b, c, d])}' uses the same card twice`);
  };

  const n = text.length;
  let at = 0;
  while (at < n) {
    while (at < n && isSeparator(text.charCodeAt(at))) at++;
    if (at >= n) break;
    const start = at;
    while (at < n && !isSeparator(text.charCodeAt(at))) at++;
    const length = at - start;

    let four = false;
    let a = -1, b = -1, c = -1, d = -1;
    if (length >= 8) {
      a = cardAt(text, start);
      b = a < 0 ? -1 : cardAt(text, start + 2);
      c = b < 0 ? -1 : cardAt(text, start + 4);
      d = c < 0 ? -1 : cardAt(text, start + 6);
      four = d >= 0;
    }
    // Card letters are never "@", ":" or "=", so the sign can only be the ninth character.
    const signAt = four && length > 8 ? text.charCodeAt(start + 8) : 0;
    if (signAt === 64 || signAt === 58 || signAt === 61) {
      let value = weightAt(text, start + 9, at);
      if (value === null) {
        fail(`'${text.slice(start, at)}' has an invalid weight`);
        value = 0;
      }
      add(a, b, c, d, value, signAt === 64);
    } else if (four && length === 8) {
      add(a, b, c, d, null, false);
    } else if (length === 2 && cardAt(text, start) >= 0) {
      loose[looseCount++] = cardAt(text, start);
      if (looseCount === 4) add(loose[0] ?? 0, loose[1] ?? 0, loose[2] ?? 0, loose[3] ?? 0, null, false);
    } else {
      looseCount = 0;
      const piece = text.slice(start, at);
      const last = entries - 1;
      if (waiting && last >= 0 && /^[0-9.+-]/.test(piece)) {
        const value = readWeight(piece);
        if (value === null) fail(`'${piece}' has an invalid weight`);
        values[last] = value ?? 0;
        waiting = false;
      } else if (waiting && /^(nan|inf|infinity)$/i.test(piece)) {
        fail(`'${piece}' is not a valid weight`);
        values[last] = 0;
        waiting = false;
      } else if (readCards(piece, 2) || piece.includes("@")) {
        skipped++;
        skippedExample ??= piece.length > 24 ? `${piece.slice(0, 24)}…` : piece;
      }
    }
  }

  // A plain value above 1 anywhere means the plain values are per cent.
  let percentAll = false;
  for (let e = 0; e < entries && !percentAll; e++) percentAll = !percents[e] && (values[e] ?? 0) > 1;
  const cards = new Uint8Array(4 * entries);
  const weights = new Float64Array(entries);
  let count = 0;
  // An open-addressed table from a hand's key to its place, at most half full.
  let bits = 4;
  while (1 << bits < 2 * entries) bits++;
  const mask = (1 << bits) - 1;
  const keys = new Int32Array(1 << bits).fill(-1);
  const places = new Int32Array(1 << bits);
  let repeats = 0;
  for (let e = 0; e < entries; e++) {
    const value = values[e] ?? NaN;
    const raw = Number.isNaN(value) ? 1 : percents[e] || percentAll ? value / 100 : value;
    const weight = Math.min(1, raw);
    if (!(weight > 0) || refused[e]) continue;
    let w = entryCards[4 * e] ?? 0, x = entryCards[4 * e + 1] ?? 0, y = entryCards[4 * e + 2] ?? 0, z = entryCards[4 * e + 3] ?? 0;
    let t: number;
    if (w > x) { t = w; w = x; x = t; }
    if (y > z) { t = y; y = z; z = t; }
    if (w > y) { t = w; w = y; y = t; }
    if (x > z) { t = x; x = z; z = t; }
    if (x > y) { t = x; x = y; y = t; }
    // Six bits per card: one number names the set of four cards.
    const key = w | (x << 6) | (y << 12) | (z << 18);
    let slot = Math.imul(key, 0x9e3779b1) >>> (32 - bits);
    while (keys[slot] !== -1 && keys[slot] !== key) slot = (slot + 1) & mask;
    if (keys[slot] === key) {
      const seen = places[slot] ?? 0;
      repeats++;
      weights[seen] = Math.max(weights[seen] ?? 0, weight);
    } else {
      keys[slot] = key;
      places[slot] = count;
      cards[4 * count] = w;
      cards[4 * count + 1] = x;
      cards[4 * count + 2] = y;
      cards[4 * count + 3] = z;
      weights[count++] = weight;
    }
  }
  // Text that names no hand at all is no range: only a blank box stands for every hand.
  if (entries === 0 && error === null && text.trim() !== "") error = NO_HANDS;
  return { cards: cards.subarray(0, 4 * count), weights: weights.subarray(0, count), repeats, skipped, skippedExample, error };
}

export function rangeStats(text: string, dead: readonly number[] = []): RangeStats {
  const { cards, weights, repeats, skipped, skippedExample, error } = collect(text);
  const isDead = new Uint8Array(64);
  for (const c of dead) if (c >= 0 && c < 64) isDead[c] = 1;
  let combos = 0;
  let blocked = 0;
  let blockedCombos = 0;
  for (let h = 0; h < weights.length; h++) {
    const weight = weights[h] ?? 0;
    combos += weight;
    if (isDead[cards[4 * h] ?? 0] || isDead[cards[4 * h + 1] ?? 0] || isDead[cards[4 * h + 2] ?? 0] || isDead[cards[4 * h + 3] ?? 0]) {
      blocked++;
      blockedCombos += weight;
    }
  }
  return {
    hands: weights.length,
    combos,
    share: combos / ALL_HANDS,
    blocked,
    blockedCombos,
    repeats,
    skipped,
    skippedExample,
    error,
  };
}

/**
 * The distinct hands of a range text with their weights (0 to 1), four card
 * codes per hand from the highest down, in the order first written.
 */
export function rangeHands(text: string): { cards: Uint8Array; weights: Float32Array } {
  const collected = collect(text);
  const count = collected.weights.length;
  const cards = new Uint8Array(count * 4);
  const weights = Float32Array.from(collected.weights);
  for (let h = 0; h < count; h++)
    for (let k = 0; k < 4; k++) cards[4 * h + k] = collected.cards[4 * h + 3 - k] ?? 0;
  return { cards, weights };
}
