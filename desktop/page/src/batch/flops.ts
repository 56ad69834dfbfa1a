// The batch's flop list, its settings, random flops, the texture classes a
// report groups flops by, and the warning for ranges taken from a flop.
import { cardsText, RANKS, rankOf, readCards, suitOf } from "../core/cards";
import { rangeHands } from "../core/rangeStats";
import { readStored, writeStored } from "../core/storage";

export const SETTINGS_KEY = "batch.v1";
export const DEFAULT_ITERATIONS = 70;

export interface BatchSettings {
  flops: string;
  iterations: number;
}

export function readSettings(): BatchSettings {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readStored(SETTINGS_KEY) ?? "null");
  } catch {
    stored = null;
  }
  const r = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const n = r.iterations;
  return {
    flops: typeof r.flops === "string" ? r.flops : "",
    iterations: typeof n === "number" && Number.isInteger(n) && n > 0 ? n : DEFAULT_ITERATIONS,
  };
}

export function writeSettings(settings: BatchSettings): void {
  writeStored(SETTINGS_KEY, JSON.stringify({ flops: settings.flops, iterations: settings.iterations }));
}

/** Three cards from the highest code down, or null for anything but three distinct cards. */
export function normalFlop(token: string): string | null {
  if (token.length !== 6) return null;
  const cards = readCards(token, 3);
  if (!cards || new Set(cards).size !== 3) return null;
  return cardsText(cards.sort((a, b) => b - a));
}

export type FlopList = { flops: string[]; error: null } | { flops: []; error: string };

export const notAFlop = (token: string) => `"${token}" is not a flop. Write three cards, such as QsJd8h.`;

/** The list as written: split at commas, semicolons and white space; repeats dropped; the first bad token fails. */
export function parseFlopList(text: string): FlopList {
  const flops: string[] = [];
  const seen = new Set<string>();
  for (const token of text.split(/[,;\s]+/)) {
    if (token === "") continue;
    const flop = normalFlop(token);
    if (!flop) return { flops: [], error: notAFlop(token) };
    if (!seen.has(flop)) {
      seen.add(flop);
      flops.push(flop);
    }
  }
  return { flops, error: null };
}

export const RANDOM_DEFAULT = 20;
export const RANDOM_MOST = 500;

/** The random count as typed: rounded into 1 to 500; empty or unreadable is one. */
export function randomCount(text: string): number {
  const n = Math.round(Number(text));
  if (text.trim() === "" || !Number.isFinite(n)) return 1;
  return Math.min(RANDOM_MOST, Math.max(1, n));
}

/**
 * Up to `count` flops dealt as a deck deals them, none already in `have` or
 * drawn before; gives up after count × 200 + 1000 draws.
 */
export function randomFlops(count: number, have: readonly string[], random: () => number = Math.random): string[] {
  const taken = new Set(have);
  const out: string[] = [];
  const most = count * 200 + 1000;
  for (let draw = 0; draw < most && out.length < count; draw++) {
    const cards: number[] = [];
    while (cards.length < 3) {
      const c = Math.min(51, Math.floor(random() * 52));
      if (!cards.includes(c)) cards.push(c);
    }
    const flop = cardsText(cards.sort((a, b) => b - a));
    if (taken.has(flop)) continue;
    taken.add(flop);
    out.push(flop);
  }
  return out;
}

/** The list with new flops appended, rewritten joined by ", ". */
export function withFlops(text: string, added: readonly string[]): string {
  const tokens = text.split(/[,;\s]+/).filter((t) => t !== "");
  return [...tokens, ...added].join(", ");
}

export type Grouping = "suits" | "pairing" | "high" | "straights";

export const GROUPINGS: { key: Grouping; label: string; classes: readonly string[] }[] = [
  { key: "suits", label: "Suits", classes: ["Rainbow", "Two-tone", "Monotone", "Flush possible"] },
  { key: "pairing", label: "Pairing", classes: ["Unpaired", "Paired", "Trips"] },
  { key: "high", label: "High card", classes: [...RANKS].reverse().map((r) => `${r} high`) },
  { key: "straights", label: "Straights", classes: ["Straight possible", "No straight"] },
];

export type Texture = Record<Grouping, string>;

/**
 * A board's classes. Straights count distinct ranks: an Omaha straight takes
 * three different board ranks, so 7s7d3c has none and neither has KdKhKs.
 */
export function texture(board: string): Texture {
  const cards = readCards(board, board.length >> 1) ?? [];
  const suitCounts = [0, 0, 0, 0];
  const rankCounts = new Array<number>(13).fill(0);
  for (const c of cards) {
    suitCounts[suitOf(c)]!++;
    rankCounts[rankOf(c)]!++;
  }
  const suits = Math.max(...suitCounts);
  const pairs = Math.max(...rankCounts);
  const high = cards.length ? Math.max(...cards.map(rankOf)) : 0;
  // Ranks as bits, the ace also below the two.
  let mask = 0;
  rankCounts.forEach((n, r) => {
    if (n > 0) mask |= 1 << (r + 1);
  });
  if (rankCounts[12]) mask |= 1;
  let straight = false;
  for (let low = 0; low + 5 <= 14 && !straight; low++) {
    let inWindow = 0;
    for (let r = low; r < low + 5; r++) if (mask & (1 << r)) inWindow++;
    straight = inWindow >= 3;
  }
  return {
    suits: suits <= 1 ? "Rainbow" : suits === 2 ? "Two-tone" : cards.length === 3 ? "Monotone" : "Flush possible",
    pairing: pairs <= 1 ? "Unpaired" : pairs === 2 ? "Paired" : "Trips",
    high: `${RANKS[high]} high`,
    straights: straight ? "Straight possible" : "No straight",
  };
}

/** A class's place in its grouping's order (unknown ones last). */
export function classRank(grouping: Grouping, value: string): number {
  const g = GROUPINGS.find((x) => x.key === grouping);
  const i = g ? g.classes.indexOf(value) : -1;
  return i < 0 ? 99 : i;
}

/** The warning for a wide range that holds none of some cards: it was likely read off a flop. */
export function rangeWarnings(ranges: readonly string[], names: readonly string[]): string[] {
  const out: string[] = [];
  ranges.forEach((text, p) => {
    const { cards, weights } = rangeHands(text ?? "");
    if (weights.length < 500) return;
    const seen = new Uint8Array(52);
    for (const c of cards) seen[c] = 1;
    const missing: number[] = [];
    for (let c = 51; c >= 0; c--) if (!seen[c]) missing.push(c);
    if (missing.length === 0) return;
    out.push(
      `No hand in ${names[p] ?? ""}'s range holds ${missing.map((c) => cardsText([c])).join(", ")}. It looks like a range taken from a flop with those cards; on other flops it is missing hands. Use the ranges from before the flop.`,
    );
  });
  return out;
}
