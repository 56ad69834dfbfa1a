// The page's reading of range text, for counts and warnings only (the engine
// does the real parsing). It never throws: faults come back as `error`.
import { ALL_HANDS, cardsText, readCard, readCards } from "./cards";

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

type Entry = { cards: number[]; value: number | null; percent: boolean };

const WEIGHT = /^[+]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** A weight as written (trailing "%" signs dropped): a finite number of 0 or more, or null. */
function readWeight(text: string): number | null {
  const plain = text.replace(/%+$/, "");
  if (!WEIGHT.test(plain)) return null;
  const value = Number(plain);
  return Number.isFinite(value) && value >= 0 ? value : null;
}

type Hand = { cards: number[]; weight: number };
type Collected = { hands: Map<number, Hand>; repeats: number; skipped: number; skippedExample: string | null; error: string | null };

function collect(text: string): Collected {
  const entries: Entry[] = [];
  let loose: number[] = [];
  let waiting = false;
  let error: string | null = null;
  let skipped = 0;
  let skippedExample: string | null = null;
  const fail = (message: string) => {
    error ??= message;
  };
  const add = (cards: number[], value: number | null, percent: boolean) => {
    entries.push({ cards, value, percent });
    loose = [];
    waiting = value === null;
    const [a, b, c, d] = cards;
    if (a === b || a === c || a === d || b === c || b === d || c === d) fail(`'${cardsText(cards)}' uses the same card twice`);
  };

  for (const piece of String(text ?? "").split(/[,;|\s]+/)) {
    if (piece === "") continue;
    const four = piece.length >= 8 ? readCards(piece, 4) : null;
    const sign = four ? piece.search(/[@:=]/) : -1;
    if (sign === 8 && four) {
      let value = readWeight(piece.slice(9));
      if (value === null) {
        fail(`'${piece}' has an invalid weight`);
        value = 0;
      }
      add(four, value, piece[8] === "@");
    } else if (four && piece.length === 8) {
      add(four, null, false);
    } else if (piece.length === 2 && readCard(piece) >= 0) {
      loose.push(readCard(piece));
      if (loose.length === 4) add(loose, null, false);
    } else {
      loose = [];
      const last = entries[entries.length - 1];
      if (waiting && last && /^[0-9.+-]/.test(piece)) {
        const value = readWeight(piece);
        if (value === null) fail(`'${piece}' has an invalid weight`);
        last.value = value ?? 0;
        waiting = false;
      } else if (waiting && /^(nan|inf|infinity)$/i.test(piece)) {
        fail(`'${piece}' is not a valid weight`);
        waiting = false;
      } else if (readCards(piece, 2) || piece.includes("@")) {
        skipped++;
        skippedExample ??= piece.length > 24 ? `${piece.slice(0, 24)}…` : piece;
      }
    }
  }

  // A plain value above 1 anywhere means the plain values are per cent.
  const percentAll = entries.some((e) => !e.percent && e.value !== null && e.value > 1);
  const hands = new Map<number, Hand>();
  let repeats = 0;
  for (const e of entries) {
    const raw = e.value === null ? 1 : e.percent || percentAll ? e.value / 100 : e.value;
    const weight = Math.min(1, raw);
    if (!(weight > 0)) continue;
    const cards = e.cards.sort((a, b) => a - b);
    // Six bits per card: one number names the set of four cards.
    const key = (cards[0] ?? 0) | ((cards[1] ?? 0) << 6) | ((cards[2] ?? 0) << 12) | ((cards[3] ?? 0) << 18);
    const seen = hands.get(key);
    if (seen) {
      repeats++;
      seen.weight = Math.max(seen.weight, weight);
    } else hands.set(key, { cards, weight });
  }
  return { hands, repeats, skipped, skippedExample, error };
}

export function rangeStats(text: string, dead: readonly number[] = []): RangeStats {
  const { hands, repeats, skipped, skippedExample, error } = collect(text);
  const deadSet = new Set(dead);
  let combos = 0;
  let blocked = 0;
  let blockedCombos = 0;
  for (const { cards, weight } of hands.values()) {
    combos += weight;
    if (cards.some((c) => deadSet.has(c))) {
      blocked++;
      blockedCombos += weight;
    }
  }
  return {
    hands: hands.size,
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
  const { hands } = collect(text);
  const cards = new Uint8Array(hands.size * 4);
  const weights = new Float32Array(hands.size);
  let i = 0;
  for (const hand of hands.values()) {
    cards.set([...hand.cards].reverse(), 4 * i);
    weights[i++] = hand.weight;
  }
  return { cards, weights };
}
