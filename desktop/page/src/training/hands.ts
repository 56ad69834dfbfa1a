// A training hand at a node: which hands can be asked about, how one is
// picked and dealt, and what the solution says about it.
import { CATEGORY_NAMES, cardsText, RANKS, SUIT_SYMBOLS, rankOf, suitOf } from "../core/cards";
import type { FilterTest } from "../core/filter";
import { handMask, type NodeMeta } from "../postflop/node";
import type { NodeRecord } from "../solver/protocol";
import { cumulative, drawBySubtraction, drawCumulative, type Uniform } from "./draw";

export interface Trainable {
  /** Hand indices of the acting player that can be asked about. */
  hands: Int32Array;
  /** Running sums of their reach, for a draw by binary search. */
  sums: Float64Array;
}

/** The actor's hands in the range here (reach from 0.0001), held on the board and passing the filter. */
export function trainableHands(node: NodeRecord, meta: NodeMeta, cards: Uint8Array, test: FilterTest | null): Trainable {
  const actor = meta.player;
  const mask = handMask(node, actor, cards, test, meta);
  const reach = node.reach[actor] ?? new Float32Array(0);
  let count = 0;
  for (let h = 0; h < mask.length; h++) count += mask[h] ?? 0;
  const hands = new Int32Array(count);
  const weights = new Float64Array(count);
  for (let h = 0, k = 0; h < mask.length; h++) {
    if (!mask[h]) continue;
    hands[k] = h;
    weights[k++] = reach[h] ?? 0;
  }
  return { hands, sums: cumulative(weights) };
}

export type Pick = { hand: number } | { hand: null; reviewEnds: boolean };

/**
 * The next hand to ask: in review, one of the missed hands uniformly (review
 * ends when none is left); otherwise a draw in proportion to reach.
 */
export function pickHand(trainable: Trainable, review: boolean, missed: readonly number[], random: Uniform): Pick {
  if (review) {
    if (missed.length === 0) return { hand: null, reviewEnds: true };
    return { hand: missed[Math.min(missed.length - 1, Math.floor(random() * missed.length))] ?? 0 };
  }
  const k = drawCumulative(trainable.sums, random);
  return k < 0 ? { hand: null, reviewEnds: false } : { hand: trainable.hands[k] ?? 0 };
}

/** The hand's share of each action: the strategy is action-major over the actor's hands. */
export const handFrequencies = (node: NodeRecord, actor: number, hand: number, actions: number): number[] =>
  handRow(node.strategy, hand, actions, node.reach[actor]?.length ?? 0);

/** The hand's value of each action in chips, laid out like the strategy. */
export const handValues = (node: NodeRecord, actor: number, hand: number, actions: number): number[] =>
  handRow(node.actionEv, hand, actions, node.reach[actor]?.length ?? 0);

function handRow(table: Float32Array, hand: number, actions: number, width: number): number[] {
  const row: number[] = [];
  for (let a = 0; a < actions; a++) {
    const v = table[a * width + hand];
    row.push(v === undefined || Number.isNaN(v) ? 0 : v);
  }
  return row;
}

export const handCards = (cards: Uint8Array, hand: number): number[] => Array.from(cards.subarray(4 * hand, 4 * hand + 4));
export const handText = (cards: Uint8Array, hand: number): string => cardsText(handCards(cards, hand));

/** The made-hand class of a showdown score, "Two pair" and so on. */
export const madeName = (score: number): string => CATEGORY_NAMES[score >> 20] ?? "High card";

/** "Turn: K♠" for a dealt card. */
export const dealtCardText = (card: number, boardLength: number): string =>
  `${boardLength <= 3 ? "Turn" : "River"}: ${RANKS[rankOf(card)] ?? "?"}${SUIT_SYMBOLS[suitOf(card)] ?? "?"}`;

export interface Deal {
  hero: number;
  villain: number;
}

const shareCard = (a: Uint8Array, i: number, b: Uint8Array, j: number): boolean => {
  for (let x = 0; x < 4; x++) for (let y = 0; y < 4; y++) if (a[4 * i + x] === b[4 * j + y]) return true;
  return false;
};

/**
 * Deals the hero a hand of their range in proportion to reach, then the
 * solver one of the other range that shares no card with it; null when
 * either range has nothing to give.
 */
export function dealHands(node: NodeRecord, heroSeat: number, cards: readonly Uint8Array[], random: Uniform): Deal | null {
  const other = 1 - heroSeat;
  const heroCards = cards[heroSeat];
  const otherCards = cards[other];
  const heroScore = node.score[heroSeat];
  const otherScore = node.score[other];
  if (!heroCards || !otherCards || !heroScore || !otherScore) return null;
  const hero = drawBySubtraction(node.reach[heroSeat] ?? [], (h) => (heroScore[h] ?? 0) !== 0, random);
  if (hero < 0) return null;
  const villain = drawBySubtraction(node.reach[other] ?? [], (h) => (otherScore[h] ?? 0) !== 0 && !shareCard(heroCards, hero, otherCards, h), random);
  return villain < 0 ? null : { hero, villain };
}

/** An action in proportion to the frequencies; the last one when rounding leaves nothing. */
export function pickAction(frequencies: readonly number[], random: Uniform): number {
  let x = random() * frequencies.reduce((s, f) => s + Math.max(0, f), 0);
  for (let a = 0; a < frequencies.length; a++) {
    const f = Math.max(0, frequencies[a] ?? 0);
    if (f <= 0) continue;
    x -= f;
    if (x < 0) return a;
  }
  return frequencies.length - 1;
}

/** A card to deal, uniformly among the dealable ones neither hand holds; -1 when none is. */
export function pickCard(dealable: readonly number[], held: readonly number[], random: Uniform): number {
  const open = dealable.filter((c) => !held.includes(c));
  if (open.length === 0) return -1;
  return open[Math.min(open.length - 1, Math.floor(random() * open.length))] ?? -1;
}
