// Card codes and their text. A code is rank × 4 + suit (0 to 51); ranks
// "23456789TJQKA" are 0 to 12, suits "cdhs" 0 to 3.

export const RANKS = "23456789TJQKA";
export const SUITS = "cdhs";
export const SUIT_SYMBOLS = ["♣", "♦", "♥", "♠"] as const;
export const SUIT_NAMES = ["clubs", "diamonds", "hearts", "spades"] as const;
export const RANK_NAMES = [
  "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Jack", "Queen", "King", "Ace",
] as const;
export const STREETS = ["Flop", "Turn", "River"] as const;
export const CATEGORY_NAMES = [
  "High card", "Pair", "Two pair", "Three of a kind", "Straight", "Flush", "Full house", "Quads", "Straight flush",
] as const;

/** Four-card hands from a full deck: the whole a range's share is counted against. */
export const ALL_HANDS = 270_725;

export const rankOf = (code: number) => code >> 2;
export const suitOf = (code: number) => code & 3;

export function cardText(code: number): string {
  return (RANKS[rankOf(code)] ?? "?") + (SUITS[suitOf(code)] ?? "?");
}

/** A card as the page shows it in running text: rank and suit sign ("T♣"). */
export const cardSign = (code: number): string => (RANKS[rankOf(code)] ?? "?") + (SUIT_SYMBOLS[suitOf(code)] ?? "?");

export function cardsText(codes: readonly number[]): string {
  return codes.map(cardText).join("");
}

/** The card's spoken name, such as "Queen of spades": its glyph's accessible label. */
export function cardName(code: number): string {
  return `${RANK_NAMES[rankOf(code)] ?? "?"} of ${SUIT_NAMES[suitOf(code)] ?? "?"}`;
}

/** The code of one card written as rank and suit letters (either case), or -1. */
export function readCard(text: string, at = 0): number {
  const r = text[at];
  const s = text[at + 1];
  if (r === undefined || s === undefined) return -1;
  const rank = RANKS.indexOf(r.toUpperCase());
  const suit = SUITS.indexOf(s.toLowerCase());
  return rank < 0 || suit < 0 ? -1 : rank * 4 + suit;
}

/** Reads `count` cards from the start of `text` (repeats allowed), or null. */
export function readCards(text: string, count: number): number[] | null {
  const codes: number[] = [];
  for (let i = 0; i < count; i++) {
    const code = readCard(text, 2 * i);
    if (code < 0) return null;
    codes.push(code);
  }
  return codes;
}

/**
 * Board text to codes, in the order written: white space and commas are
 * ignored; an unknown letter, a card given twice or a half card gives null.
 */
export function parseCards(text: string): number[] | null {
  const plain = String(text ?? "").replace(/[\s,]+/g, "");
  if (plain.length % 2 !== 0) return null;
  const codes = readCards(plain, plain.length / 2);
  if (!codes || new Set(codes).size !== codes.length) return null;
  return codes;
}

/** The made-hand category of an engine hand score. */
export const handCategory = (score: number) => score >> 20;

/**
 * Player names: each trimmed and cut to 12 characters, an empty one taking
 * its seat's default ("OOP", "IP"; with three or more, "OOP", "MP", "IP").
 */
export function playerNames(names: readonly unknown[] | null | undefined): string[] {
  const given = Array.isArray(names) ? names : [];
  const defaults = given.length >= 3 ? ["OOP", "MP", "IP"] : ["OOP", "IP"];
  return defaults.map((fallback, seat) => {
    const name = typeof given[seat] === "string" ? (given[seat] as string).trim().slice(0, 12) : "";
    return name === "" ? fallback : name;
  });
}

/** Postflop acting order of preflop seats: the blinds first, then the others in seat order. */
export function postflopOrder(players: number): number[] {
  if (players === 2) return [1, 0];
  const order = [players - 2, players - 1];
  for (let seat = 0; seat < players - 2; seat++) order.push(seat);
  return order;
}

/** A number rounded to hundredths, in its shortest form. */
export function twoDecimals(value: number): string {
  return (Math.round(value * 100) / 100).toLocaleString("en-US", { maximumFractionDigits: 2 });
}

/** Combos (weighted hands): hundredths at most, a comma between thousands. */
export function combosText(value: number): string {
  return (Math.round(value * 100) / 100).toLocaleString("en-US", { maximumFractionDigits: 2 });
}

/** A count with a comma between thousands. */
export function countText(value: number): string {
  return Math.round(value).toLocaleString("en-US");
}

/** A count and its noun, singular for exactly one: "1 board", "2,000 boards". */
export function countedText(value: number, noun: string, plural = `${noun}s`): string {
  const n = Math.round(value);
  return `${countText(n)} ${n === 1 ? noun : plural}`;
}
