// The page's own table of four-card hand classes: every hand of the deck,
// its class row and each class's size. A class is a hand up to a relabelling
// of suits; rows are numbered by ascending class key.
import { refuse } from "./messages";

export const HANDS = 270_725;
export const CLASSES = 16_432;

export interface ClassTable {
  /** Four ascending card indices per hand, the first card changing slowest; rank = index / 4. */
  cards: Uint8Array;
  /** Each hand's class row. */
  rows: Uint16Array;
  /** Hands per class row. */
  sizes: Uint8Array;
  lookup(cards: readonly number[]): { row: number; size: number };
}

const PATTERN_CODES: Record<string, number> = { "1111": 0, "211": 1, "22": 2, "31": 3, "4": 4 };
/** Keys are a code 0 to 4 followed by four base-13 digits. */
const KEY_SPACE = 5 * 13 ** 4;

// Scratch for classKey: it runs for every hand of the deck while the table is built.
const groupRanks = new Int32Array(16);
const groupLength = new Int32Array(4);
const order = [0, 1, 2, 3];

/** Group a before group b: larger first, then by first rank, then by second (a missing rank counts as 0). */
function before(a: number, b: number): boolean {
  const la = groupLength[a] ?? 0;
  const lb = groupLength[b] ?? 0;
  if (la !== lb) return la > lb;
  const fa = groupRanks[a * 4] ?? 0;
  const fb = groupRanks[b * 4] ?? 0;
  if (fa !== fb) return fa < fb;
  return (la > 1 ? (groupRanks[a * 4 + 1] ?? 0) : 0) < (lb > 1 ? (groupRanks[b * 4 + 1] ?? 0) : 0);
}

/** The class key of four distinct cards given by index (rank = index / 4, suit = index mod 4). */
export function classKey(a: number, b: number, c: number, d: number): number {
  groupLength.fill(0);
  for (const card of [a, b, c, d]) {
    const suit = card & 3;
    // Insert the rank keeping the suit's ranks ascending.
    let k = groupLength[suit] ?? 0;
    while (k > 0 && (groupRanks[suit * 4 + k - 1] ?? 0) > card >> 2) {
      groupRanks[suit * 4 + k] = groupRanks[suit * 4 + k - 1] ?? 0;
      k--;
    }
    groupRanks[suit * 4 + k] = card >> 2;
    groupLength[suit] = (groupLength[suit] ?? 0) + 1;
  }
  for (let i = 1; i < 4; i++) {
    const g = order[i] ?? 0;
    let j = i;
    for (; j > 0 && before(g, order[j - 1] ?? 0); j--) order[j] = order[j - 1] ?? 0;
    order[j] = g;
  }
  let pattern = "";
  let ranks = 0;
  for (const g of order) {
    const length = groupLength[g] ?? 0;
    if (length > 0) pattern += length;
    for (let k = 0; k < length; k++) ranks = ranks * 13 + (groupRanks[g * 4 + k] ?? 0);
  }
  return (PATTERN_CODES[pattern] ?? 0) * 13 ** 4 + ranks;
}

let table: ClassTable | undefined;

function build(): ClassTable {
  const cards = new Uint8Array(HANDS * 4);
  const keys = new Int32Array(HANDS);
  const seen = new Uint8Array(KEY_SPACE);
  let h = 0;
  for (let a = 0; a < 52; a++)
    for (let b = a + 1; b < 52; b++)
      for (let c = b + 1; c < 52; c++)
        for (let d = c + 1; d < 52; d++) {
          cards.set([a, b, c, d], h * 4);
          const key = classKey(a, b, c, d);
          keys[h++] = key;
          seen[key] = 1;
        }
  const rowOfKey = new Int32Array(KEY_SPACE).fill(-1);
  let classes = 0;
  for (let key = 0; key < KEY_SPACE; key++) if (seen[key]) rowOfKey[key] = classes++;
  if (h !== HANDS || classes !== CLASSES) refuse("The hand table came out wrong.");
  const rows = new Uint16Array(HANDS);
  const sizes = new Uint8Array(CLASSES);
  for (let i = 0; i < HANDS; i++) {
    const row = rowOfKey[keys[i] ?? 0] ?? 0;
    rows[i] = row;
    sizes[row] = (sizes[row] ?? 0) + 1;
  }
  return {
    cards,
    rows,
    sizes,
    lookup(hand) {
      const [a = -1, b = -1, c = -1, d = -1] = hand;
      const valid =
        hand.length === 4 &&
        hand.every((x) => Number.isInteger(x) && x >= 0 && x < 52) &&
        new Set(hand).size === 4;
      const row = valid ? (rowOfKey[classKey(a, b, c, d)] ?? -1) : -1;
      if (row < 0) refuse("No such hand.");
      return { row, size: sizes[row] ?? 0 };
    },
  };
}

/** The class table, built on first use and shared. */
export function classTable(): ClassTable {
  table ??= build();
  return table;
}
