// The heads-up spot a read hand reached on the flop, turn or river, in the
// setup's chips, with the play before it in words and the play after it as
// steps to follow through the solve.
import { RANKS, SUIT_SYMBOLS, rankOf, suitOf } from "../core/cards";
import { situationFacts, STANDARD_DEPTHS, TABLES, type Situation } from "../postflop/situations";
import { STREET_NAMES, type Act, type ParsedHand } from "./read";

export type LineStep =
  | { kind: "move"; player: 0 | 1; act: Act; to: number; allIn: boolean }
  | { kind: "card"; card: number; street: number };

export interface HandSpot {
  id: string;
  /** Card text of the board up to the starting street. */
  board: string;
  pot: number;
  stack: number;
  /** The two positions, first to act after the flop first. */
  names: [string, string];
  players: [string, string];
  hero: 0 | 1 | null;
  heroCards: number[] | null;
  story: string;
  line: LineStep[];
  situation: Situation | null;
}

const hundredths = (x: number) => Math.round(x * 100) / 100;
/** An amount rounded to hundredths, without trailing zeros. */
export const amountText = (x: number): string => String(hundredths(x));

/** A card as its rank letter and suit symbol, such as Q♠. */
export const cardSymbol = (card: number): string => `${RANKS[rankOf(card)] ?? "?"}${SUIT_SYMBOLS[suitOf(card)] ?? "?"}`;

const cardLetters = (card: number): string => `${RANKS[rankOf(card)] ?? "?"}${"cdhs"[suitOf(card)] ?? "?"}`;

/** The heads-up spot at street `s` (1 flop, 2 turn, 3 river); throws with the sentence that says why there is none. */
export function spotFromHand(hand: ParsedHand, s: number, chipsPerBigBlind: number): HandSpot {
  const street = STREET_NAMES[s] ?? "flop";
  if (hand.streets.length <= s) throw new Error(`The hand ended before the ${street}.`);
  const inHand = hand.players.filter((p) => (hand.folded.get(p.name) ?? Infinity) >= s);
  if (inHand.length > 2) throw new Error(`${inHand.length} players saw the ${street}. Quorvanta solves heads-up pots only.`);
  if (inHand.length < 2) throw new Error(`The hand ended before the ${street}.`);
  const pair = inHand as [(typeof inHand)[0], (typeof inHand)[0]];
  const chips = (money: number) => hundredths((money / hand.bigBlind) * chipsPerBigBlind);
  const behind = pair.map((p) => p.stack - (hand.spent.get(p.name)?.[s - 1] ?? 0));
  pair.forEach((p, i) => {
    if (!(behind[i]! > 1e-9)) throw new Error(`${p.position} was all in before the ${street}; there is nothing left to decide.`);
  });
  const index = new Map(pair.map((p, i) => [p.name, i as 0 | 1]));
  const line: LineStep[] = [];
  for (let k = s; k < hand.streets.length; k++) {
    const st = hand.streets[k]!;
    if (k > s) line.push({ kind: "card", card: st.cards[0]!, street: k });
    for (const m of st.moves) {
      const player = index.get(m.name);
      if (player !== undefined) line.push({ kind: "move", player, act: m.act, to: chips(m.to), allIn: m.allIn });
    }
  }
  const heroAt = hand.hero === null ? undefined : index.get(hand.hero);
  return {
    id: hand.id,
    board: hand.streets.slice(1, s + 1).flatMap((st) => st.cards).map(cardLetters).join(""),
    pot: chips(hand.pot[s - 1] ?? 0),
    stack: chips(Math.min(behind[0]!, behind[1]!)),
    names: [pair[0].position, pair[1].position],
    players: [pair[0].name, pair[1].name],
    hero: heroAt ?? null,
    heroCards: heroAt === undefined ? null : hand.heroCards,
    story: storyOf(hand, s),
    line,
    situation: s === 1 ? guessSituation(hand, pair[0].name, pair[1].name) : null,
  };
}

/** The starting streets a spot can be made for. */
export function availableStreets(hand: ParsedHand): number[] {
  return [1, 2, 3].filter((s) => {
    try {
      spotFromHand(hand, s, 1);
      return true;
    } catch {
      return false;
    }
  });
}

function storyOf(hand: ParsedHand, s: number): string {
  const position = new Map(hand.players.map((p) => [p.name, p.position]));
  const parts: string[] = [];
  hand.streets.slice(0, s).forEach((st, k) => {
    if (k > 0) parts.push(`${STREET_NAMES[k]} ${st.cards.map(cardSymbol).join(" ")}`);
    for (const m of st.moves) {
      const who = position.get(m.name) ?? m.name;
      const bb = amountText(m.to / hand.bigBlind);
      if (m.act === "check") parts.push(`${who} checks`);
      else if (m.act === "call") parts.push(`${who} calls`);
      else if (m.act === "bet") parts.push(`${who} bets ${bb}`);
      else if (m.act === "raise") parts.push(`${who} raises to ${bb}`);
    }
  });
  return parts.length === 0 ? "" : `${parts.join(", ")} (sizes in big blinds)`;
}

/** The standard preflop situation the hand's preflop play matches, where it matches one. */
function guessSituation(hand: ParsedHand, first: string, second: string): Situation | null {
  const n = hand.players.length;
  const table = n === 2 ? "hu" : n >= 3 && n <= 6 ? "6max" : null;
  if (!table) return null;
  const moves = (hand.streets[0]?.moves ?? []).filter((m) => m.act !== "fold");
  const raises = moves.filter((m) => m.act === "bet" || m.act === "raise");
  if (raises.length < 1 || raises.length > 2 || moves[0]?.act !== "raise") return null;
  const position = new Map(hand.players.map((p) => [p.name, p.position]));
  const openerName = raises[0]!.name;
  const otherName = raises.length === 1 ? (openerName === first ? second : first) : raises[1]!.name;
  const flop = [first, second];
  if (!flop.includes(openerName) || !flop.includes(otherName) || openerName === otherName) return null;
  const opener = position.get(openerName) ?? "";
  const other = position.get(otherName) ?? "";
  if (table === "6max" && (!TABLES["6max"].seats.includes(opener) || !TABLES["6max"].seats.includes(other))) return null;
  const stacks = hand.players.filter((p) => flop.includes(p.name)).map((p) => p.stack / hand.bigBlind);
  const start = Math.min(...stacks);
  const ratio = (d: number) => Math.max(d / start, start / d);
  const depth = [...STANDARD_DEPTHS].sort((a, b) => ratio(a) - ratio(b))[0]!;
  if (!(ratio(depth) <= 1.3)) return null;
  const situation: Situation = { table, pot: raises.length === 1 ? "srp" : "3bet", opener, other, depth };
  return "error" in situationFacts(situation) ? null : situation;
}

/** A step in words: a dealt card, or a move with its amount in setup chips. */
export function stepText(step: LineStep, names: readonly string[]): string {
  if (step.kind === "card") return `${step.street === 2 ? "Turn" : "River"} ${cardSymbol(step.card)}`;
  const who = names[step.player] ?? "";
  const text =
    step.act === "fold" ? `${who} folds`
    : step.act === "check" ? `${who} checks`
    : step.act === "call" ? `${who} calls`
    : step.act === "bet" ? `${who} bets ${amountText(step.to)}`
    : `${who} raises to ${amountText(step.to)}`;
  return step.allIn ? `${text}, all in` : text;
}
