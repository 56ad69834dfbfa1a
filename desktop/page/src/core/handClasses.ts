// What a hand has made on a board, and what it draws to: the board facts,
// made classes, the nut card of a suit and straight outs. Scores are the
// engine's: category in the bits above 20; for a straight the low 20 bits
// are its high card's rank.
import { rankOf, suitOf } from "./cards";

export const MADE_CLASSES = [
  { label: "Straight flush", hint: "five in a row of one suit" },
  { label: "Quads", hint: "four of a kind" },
  { label: "Full house", hint: "three of a kind and a pair" },
  { label: "Nut flush", hint: "the highest flush the board allows" },
  { label: "Flush", hint: "any other flush" },
  { label: "Nut straight", hint: "the highest straight the board allows" },
  { label: "Straight", hint: "any other straight" },
  { label: "Top set", hint: "a pocket pair matching the highest board card" },
  { label: "Set", hint: "a pocket pair matching a lower board card" },
  { label: "Trips", hint: "one card matching a pair on the board" },
  { label: "Top two pair", hint: "the two highest board cards paired" },
  { label: "Two pair", hint: "any other two pair made with both hole cards" },
  { label: "Overpair", hint: "a pocket pair above the board" },
  { label: "Top pair", hint: "the highest board card paired" },
  { label: "Pair", hint: "a lower pair or an underpair" },
  { label: "No pair", hint: "nothing made" },
] as const;

export const ACE = 12;

/** The straight windows as rank masks: the wheel (ace low, high card 3), then two-to-six up to ten-to-ace. */
export const STRAIGHT_WINDOWS: readonly { mask: number; high: number }[] = [
  { mask: (1 << ACE) | 0b1111, high: 3 },
  ...Array.from({ length: 9 }, (_, low) => ({ mask: 0b11111 << low, high: low + 4 })),
];

export interface BoardFacts {
  size: number;
  rankCount: Uint8Array;
  suitCount: Uint8Array;
  cards: Set<number>;
  rankMask: number;
  high: number;
  /** -1 when the board has one distinct rank only. */
  second: number;
  paired: boolean;
  /** High card of the best straight the board allows, or -1. */
  bestStraight: number;
  /**
   * For two different ranks a and b (index 13a + b): the mask of the ranks
   * off the board that complete a straight with them and three board ranks.
   */
  completing: Uint16Array;
}

const bitCount = (mask: number) => {
  let n = 0;
  for (let m = mask; m; m &= m - 1) n++;
  return n;
};

export function boardFacts(board: ArrayLike<number>): BoardFacts {
  const rankCount = new Uint8Array(13);
  const suitCount = new Uint8Array(4);
  const cards = new Set<number>();
  let rankMask = 0;
  for (let i = 0; i < board.length; i++) {
    const c = board[i] ?? 0;
    rankCount[rankOf(c)]!++;
    suitCount[suitOf(c)]!++;
    cards.add(c);
    rankMask |= 1 << rankOf(c);
  }
  let high = -1;
  let second = -1;
  for (let r = ACE; r >= 0; r--) {
    if (!(rankMask & (1 << r))) continue;
    if (high < 0) high = r;
    else if (second < 0) second = r;
  }
  let bestStraight = -1;
  for (const w of STRAIGHT_WINDOWS) if (bitCount(w.mask & rankMask) >= 3) bestStraight = Math.max(bestStraight, w.high);
  const completing = new Uint16Array(169);
  for (let a = 0; a <= ACE; a++)
    for (let b = 0; b <= ACE; b++) {
      if (a === b) continue;
      const pair = (1 << a) | (1 << b);
      let ranks = 0;
      for (let r = 0; r <= ACE; r++) {
        if (rankMask & (1 << r)) continue;
        const known = rankMask | (1 << r);
        for (const w of STRAIGHT_WINDOWS)
          if (w.mask & (1 << r) && (w.mask & pair) === pair && (w.mask & ~pair & ~known) === 0) ranks |= 1 << r;
      }
      completing[13 * a + b] = ranks;
    }
  return {
    completing,
    size: board.length,
    rankCount,
    suitCount,
    cards,
    rankMask,
    high,
    second,
    paired: rankCount.some((n) => n >= 2),
    bestStraight,
  };
}

/** Whether the hand (four codes from `offset`) holds the suit's highest card that is not on the board. */
export function holdsNutCard(hands: ArrayLike<number>, offset: number, suit: number, facts: BoardFacts): boolean {
  for (let r = ACE; r >= 0; r--) {
    const card = r * 4 + suit;
    if (facts.cards.has(card)) continue;
    for (let i = 0; i < 4; i++) if (hands[offset + i] === card) return true;
    return false;
  }
  return false;
}

/** The hand's two-rank sets as rank masks (distinct pairs of different ranks), written into `out`; returns their count. */
function rankPairs(hands: ArrayLike<number>, offset: number, out: Int32Array): number {
  let n = 0;
  for (let i = 0; i < 4; i++)
    for (let j = i + 1; j < 4; j++) {
      const a = rankOf(hands[offset + i] ?? 0);
      const b = rankOf(hands[offset + j] ?? 0);
      if (a === b) continue;
      const mask = (1 << a) | (1 << b);
      let seen = false;
      for (let k = 0; k < n; k++) if (out[k] === mask) seen = true;
      if (!seen) out[n++] = mask;
    }
  return n;
}

const pairBuffer = new Int32Array(6);

/** Whether two of the hand's cards with three board ranks make a straight. */
export function hasStraight(hands: ArrayLike<number>, offset: number, facts: BoardFacts): boolean {
  const n = rankPairs(hands, offset, pairBuffer);
  for (const w of STRAIGHT_WINDOWS)
    for (let k = 0; k < n; k++) {
      const pair = pairBuffer[k] ?? 0;
      if ((w.mask & pair) === pair && (w.mask & ~pair & ~facts.rankMask) === 0) return true;
    }
  return false;
}

/**
 * Straight outs: for each rank not on the board that would complete a
 * window with one of the hand's two-rank sets, 4 less the hand's cards of
 * that rank.
 */
export function straightOuts(hands: ArrayLike<number>, offset: number, facts: BoardFacts): number {
  let ranks = 0;
  for (let i = 0; i < 4; i++)
    for (let j = i + 1; j < 4; j++) ranks |= facts.completing[13 * rankOf(hands[offset + i] ?? 0) + rankOf(hands[offset + j] ?? 0)] ?? 0;
  let outs = 0;
  for (let r = 0; ranks >> r; r++) {
    if (!((ranks >> r) & 1)) continue;
    let held = 0;
    for (let i = 0; i < 4; i++) if (rankOf(hands[offset + i] ?? 0) === r) held++;
    outs += 4 - held;
  }
  return outs;
}

const rankBuffer = new Uint8Array(13);
const suitBuffer = new Uint8Array(4);

/** The made class (0 to 15) of a hand with its score on the board. */
export function madeClass(hands: ArrayLike<number>, offset: number, score: number, facts: BoardFacts): number {
  const category = score >> 20;
  if (category === 8) return 0;
  if (category === 7) return 1;
  if (category === 6) return 2;
  const handRanks = rankBuffer.fill(0);
  const handSuits = suitBuffer.fill(0);
  for (let i = 0; i < 4; i++) {
    const c = hands[offset + i] ?? 0;
    handRanks[rankOf(c)]!++;
    handSuits[suitOf(c)]!++;
  }
  if (category === 5) {
    for (let s = 0; s < 4; s++)
      if ((facts.suitCount[s] ?? 0) >= 3 && (handSuits[s] ?? 0) >= 2) return holdsNutCard(hands, offset, s, facts) ? 3 : 4;
    return 4;
  }
  if (category === 4) return (score & 0xfffff) === facts.bestStraight ? 5 : 6;
  if (category === 3) {
    for (let r = ACE; r >= 0; r--)
      if ((handRanks[r] ?? 0) >= 2 && (facts.rankCount[r] ?? 0) >= 1) return r === facts.high ? 7 : 8;
    return 9;
  }
  // Pairs and two pairs: the ranks the hand pairs with a single board card,
  // and its highest pocket pair off the board.
  let pairing = 0;
  let highestPairing = -1;
  let pocket = -1;
  let topTwo = 0;
  for (let r = ACE; r >= 0; r--) {
    if ((handRanks[r] ?? 0) >= 1 && facts.rankCount[r] === 1) {
      pairing++;
      if (highestPairing < 0) highestPairing = r;
      if (r === facts.high || r === facts.second) topTwo++;
    }
    if (pocket < 0 && (handRanks[r] ?? 0) >= 2 && facts.rankCount[r] === 0) pocket = r;
  }
  const pairClass = () => {
    if (highestPairing >= 0 && highestPairing === facts.high) return 13;
    if (pocket > facts.high) return 12;
    if (pairing > 0 || pocket >= 0) return 14;
    return 15;
  };
  if (category === 2) {
    if (facts.paired) return pairClass();
    return pairing >= 2 && topTwo === 2 ? 10 : 11;
  }
  if (category === 1) return facts.paired ? 15 : pairClass();
  return 15;
}

export const DRAW_CLASSES = [
  { label: "Made straight or better", hint: "already has a straight, flush or more" },
  { label: "Flush draw and straight draw", hint: "a flush draw with eight or more straight outs" },
  { label: "Nut flush draw", hint: "drawing to the highest flush" },
  { label: "Flush draw", hint: "drawing to a lower flush" },
  { label: "Wrap", hint: "nine or more cards make a straight" },
  { label: "Open-ended", hint: "eight cards make a straight" },
  { label: "Gutshot", hint: "fewer than eight cards make a straight" },
  { label: "No draw", hint: "no flush or straight draw" },
] as const;

export type Grouping = "made" | "draw";

/** A hand that cannot be held on the board has no class. */
export const NO_CLASS = 255;

/** The draw class (0 to 7) of a hand with its score on the board. */
export function drawClass(hands: ArrayLike<number>, offset: number, score: number, facts: BoardFacts): number {
  if (score >> 20 >= 4) return 0;
  const handSuits = suitBuffer.fill(0);
  for (let i = 0; i < 4; i++) handSuits[suitOf(hands[offset + i] ?? 0)]!++;
  let flush = false;
  let nut = false;
  for (let s = 0; s < 4; s++)
    if (facts.suitCount[s] === 2 && (handSuits[s] ?? 0) >= 2) {
      flush = true;
      if (holdsNutCard(hands, offset, s, facts)) nut = true;
    }
  const outs = straightOuts(hands, offset, facts);
  if (flush && outs >= 8) return 1;
  if (nut) return 2;
  if (flush) return 3;
  if (outs >= 9) return 4;
  if (outs === 8) return 5;
  return outs >= 1 ? 6 : 7;
}

/** The grouping in force: draws only while cards are to come. */
export const groupingOn = (grouping: Grouping, boardSize: number): Grouping => (boardSize >= 5 ? "made" : grouping);

/** The class table of a grouping. */
export const classTable = (grouping: Grouping): readonly { label: string; hint: string }[] =>
  grouping === "draw" ? DRAW_CLASSES : MADE_CLASSES;

/** One class id per hand of a player (NO_CLASS where the score is 0). */
export function classList(hands: Uint8Array, board: readonly number[], scores: ArrayLike<number>, grouping: Grouping): Uint8Array {
  const facts = boardFacts(board);
  const draw = groupingOn(grouping, board.length) === "draw";
  const out = new Uint8Array(scores.length);
  for (let h = 0; h < scores.length; h++) {
    const s = scores[h] ?? 0;
    out[h] = s === 0 ? NO_CLASS : draw ? drawClass(hands, 4 * h, s, facts) : madeClass(hands, 4 * h, s, facts);
  }
  return out;
}
