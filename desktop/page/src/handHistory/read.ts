// Hand histories as PokerStars, GGPoker and Winamax write them: one line
// reader serves all three, since they share the header, seat, street and
// "name: action" line forms. Everything read here is shown as plain text.
import { parseCards } from "../core/cards";

export type Act = "fold" | "check" | "call" | "bet" | "raise";

export interface Move {
  name: string;
  act: Act;
  /** The player's money in on the street after the move. */
  to: number;
  allIn: boolean;
}

export interface HandStreet {
  /** Three cards for the flop, one for the turn or river, none before the flop. */
  cards: number[];
  moves: Move[];
}

export interface Seat {
  seat: number;
  name: string;
  stack: number;
  position: string;
}

export interface ParsedHand {
  title: string;
  id: string;
  bigBlind: number;
  /** The seats that took part, in acting order from the seat after the button. */
  players: Seat[];
  hero: string | null;
  heroCards: number[] | null;
  /** Preflop first, then one per dealt street. */
  streets: HandStreet[];
  /** Per player, the money put in by the end of each street. */
  spent: Map<string, number[]>;
  /** The pot at the end of each street. */
  pot: number[];
  /** Per player who folded, the street index of the fold. */
  folded: Map<string, number>;
}

export type SplitEntry = { title: string; hand: ParsedHand } | { title: string; error: string };

export const STREET_NAMES = ["preflop", "flop", "turn", "river"] as const;

export const NOT_A_HAND_HISTORY =
  "This is not a hand history Quorvanta can read: it reads those written as PokerStars, GGPoker and Winamax write them.";

export const HAND_STARTS = ["PokerStars Hand #", "PokerStars Zoom Hand #", "PokerStars Game #", "PokerStars Zoom Game #", "Poker Hand #", "Winamax Poker", "GGPoker Hand #"];

const startsHand = (line: string) => HAND_STARTS.some((h) => line.startsWith(h));

/** The paste cut into hands, each read; a hand that fails is listed with its message. */
export function splitHands(text: string): SplitEntry[] {
  const lines = text.split(/\r?\n/).map((l) => l.trim());
  const hands: string[][] = [];
  for (const line of lines) {
    if (startsHand(line)) hands.push([line]);
    else if (line !== "" && hands.length > 0) hands[hands.length - 1]!.push(line);
  }
  if (hands.length === 0) {
    const first = lines.find((l) => l !== "");
    return first === undefined ? [] : [{ title: first, error: NOT_A_HAND_HISTORY }];
  }
  return hands.map((h) => {
    try {
      return { title: h[0]!, hand: readHand(h) };
    } catch (e) {
      return { title: h[0]!, error: e instanceof Error ? e.message : String(e) };
    }
  });
}

/** The first amount in the text (thousands commas dropped), or NaN. */
export function readAmount(text: string): number {
  const plain = text.replace(/(\d),(?=\d{3}(?!\d))/g, "$1");
  const m = /\d+(?:\.\d+)?/.exec(plain);
  return m ? Number(m[0]) : NaN;
}

/** Cards written with or without brackets; null when unreadable or a card repeats. */
export const readCardList = (text: string): number[] | null => parseCards(text.replace(/[[\]]/g, ""));

class HandError extends Error {}
const fail = (message: string): never => {
  throw new HandError(message);
};

/** Which game the header names, as the refusal for anything but four-card high-only pot-limit Omaha. */
function checkGame(header: string): void {
  const h = header.toLowerCase();
  if (/hold'?em/.test(h)) fail("This is a hold'em hand. Quorvanta solves pot-limit Omaha.");
  if (/[56][- ]?card|plo-?[56]|(five|six)[- ]card|courchevel/.test(h))
    fail("This is five- or six-card Omaha. Quorvanta solves four-card pot-limit Omaha.");
  if (/hi\/lo|hilo|hi-lo|8 or better|plo-?8|o\/8/.test(h)) fail("This is Omaha hi-lo. Quorvanta solves high-only pot-limit Omaha.");
  if (!h.includes("omaha") && !h.includes("plo")) fail("This is not a pot-limit Omaha hand.");
}

const STOPS = ["SECOND FLOP", "SECOND TURN", "SECOND RIVER", "SHOW DOWN", "SHOWDOWN", "SUMMARY"];

/** The street a "***" line opens (1 flop, 2 turn, 3 river), 0 for none, -1 for a line that ends the reading. */
function streetOfMarker(line: string): number {
  const up = line.toUpperCase();
  if (STOPS.some((s) => up.includes(s))) return -1;
  // "*** PRE-FLOP ***" heads the preflop betting and opens nothing.
  if (/FLOP/.test(up.replace(/PRE-?FLOP/g, ""))) return 1;
  if (up.includes("TURN")) return 2;
  if (up.includes("RIVER")) return 3;
  return 0;
}

const ACTS: Record<string, Act> = { folds: "fold", checks: "check", calls: "call", bets: "bet", raises: "raise" };

/** Reads one hand (its lines, the header first); throws with the sentence that says why it cannot be read. */
export function readHand(lines: readonly string[]): ParsedHand {
  const title = lines[0] ?? "";
  checkGame(title);
  const id = /#([A-Za-z0-9-]+)/.exec(title)?.[1] ?? "";
  const buttonLine = lines.find((l) => /Seat #\d+ is the button/.test(l));
  const button = buttonLine ? Number(/Seat #(\d+) is the button/.exec(buttonLine)![1]) : null;

  const seats: Seat[] = [];
  for (const line of lines.slice(1)) {
    if (line.startsWith("***")) break;
    const m = /^Seat (\d+): (.+?) \(([^()]*)\)(.*)$/.exec(line);
    if (!m) continue;
    const rest = m[4]!.toLowerCase();
    const stack = readAmount(m[3]!);
    if (rest.includes("sitting out") || rest.includes("out of hand") || !Number.isFinite(stack)) continue;
    if (seats.some((s) => s.name === m[2])) continue;
    seats.push({ seat: Number(m[1]), name: m[2]!, stack, position: "" });
  }
  if (seats.length < 2) fail("The hand lists fewer than two players.");
  const byLength = [...seats].sort((a, b) => b.name.length - a.name.length);
  const playerOf = (line: string): Seat | null =>
    byLength.find((s) => line.startsWith(`${s.name}:`) || line.startsWith(`${s.name} :`)) ?? null;

  const taking = new Set<string>();
  const total = new Map<string, number>(seats.map((s) => [s.name, 0]));
  const onStreet = new Map<string, number>(seats.map((s) => [s.name, 0]));
  const spent = new Map<string, number[]>(seats.map((s) => [s.name, []]));
  const folded = new Map<string, number>();
  const streets: HandStreet[] = [{ cards: [], moves: [] }];
  const pot: number[] = [];
  let drops = 0;
  let bigBlind = NaN;
  let smallBlind: string | null = null;
  let hero: string | null = null;
  let heroCards: number[] | null = null;
  const potNow = () => [...total.values()].reduce((a, b) => a + b, 0) + drops;
  const closeStreet = () => {
    for (const s of seats) spent.get(s.name)!.push(total.get(s.name)!);
    pot.push(potNow());
  };

  for (const line of lines.slice(1)) {
    if (line.startsWith("***")) {
      const street = streetOfMarker(line);
      if (street < 0) break;
      if (street === 0) continue;
      const name = STREET_NAMES[street]!;
      const group = line.match(/\[[^\]]*\]/g);
      const cards = group ? readCardList(group[group.length - 1]!) : null;
      if (!cards || cards.length !== (street === 1 ? 3 : 1)) fail(`The ${name} cannot be read: ${line}`);
      if (street !== streets.length) fail(`The ${name} comes out of order.`);
      closeStreet();
      for (const s of seats) onStreet.set(s.name, 0);
      streets.push({ cards: cards!, moves: [] });
      continue;
    }
    const dealt = /^Dealt to (.+?)(?:\s*\[([^\]]*)\])?$/.exec(line);
    if (dealt) {
      const name = dealt[1]!;
      if (total.has(name)) taking.add(name);
      const cards = dealt[2] !== undefined ? readCardList(dealt[2]) : null;
      if (cards) {
        if (cards.length !== 4) fail(`${name} holds ${cards.length} cards. Quorvanta solves four-card pot-limit Omaha.`);
        hero = name;
        heroCards = cards;
      }
      continue;
    }
    if (/^cash drop to pot\s*:\s*total/i.test(line)) {
      const amount = readAmount(line);
      if (Number.isFinite(amount)) drops += amount;
      continue;
    }
    const uncalled = /^Uncalled bet \(([^)]*)\) returned to (.+)$/.exec(line);
    if (uncalled) {
      const amount = readAmount(uncalled[1]!);
      const name = uncalled[2]!;
      if (Number.isFinite(amount) && total.has(name)) {
        onStreet.set(name, onStreet.get(name)! - amount);
        total.set(name, total.get(name)! - amount);
      }
      continue;
    }
    const seat = playerOf(line);
    if (!seat) continue;
    const name = seat.name;
    const text = line.slice(line.indexOf(":") + 1).trim();
    const allIn = /all-in|all in/i.test(text);
    const word = text.split(/\s+/)[0] ?? "";
    if (word === "posts") {
      const amount = readAmount(text);
      if (!Number.isFinite(amount)) continue;
      taking.add(name);
      const lower = text.toLowerCase();
      total.set(name, total.get(name)! + amount);
      // Both blinds at once (a missed blind posted back): the small blind's part is dead money, the pot's, and
      // only the big blind's part is the player's bet, which a raise "to" an amount counts from.
      const both = /small\s*(&|and)\s*big blind/.test(lower);
      const blind = bigBlind > 0 ? bigBlind : titleBigBlind(title);
      const live = both && blind > 0 && amount > blind ? blind : amount;
      if (!lower.includes("ante")) onStreet.set(name, onStreet.get(name)! + live);
      if (Number.isNaN(bigBlind) && lower.includes("big blind") && !lower.includes("small")) bigBlind = amount;
      if (lower.startsWith("posts small blind") && smallBlind === null) smallBlind = name;
      continue;
    }
    const act = ACTS[word];
    if (!act) continue;
    taking.add(name);
    const old = onStreet.get(name)!;
    let to = old;
    if (act === "call" || act === "bet") {
      const amount = readAmount(text);
      if (!Number.isFinite(amount)) fail(`This move cannot be read: ${line}`);
      to = old + amount;
    } else if (act === "raise") {
      const target = /\bto (.*?)(?: and|$)/.exec(text);
      const amount = target ? readAmount(target[1]!) : readAmount(text);
      if (!Number.isFinite(amount)) fail(`This move cannot be read: ${line}`);
      to = target ? amount : old + amount;
    }
    onStreet.set(name, to);
    total.set(name, total.get(name)! + (to - old));
    if (act === "fold" && !folded.has(name)) folded.set(name, streets.length - 1);
    streets[streets.length - 1]!.moves.push({ name, act, to, allIn });
  }
  closeStreet();

  if (Number.isNaN(bigBlind)) bigBlind = titleBigBlind(title);
  if (!(bigBlind > 0)) fail("The big blind cannot be read from this hand.");

  const players = actingOrder(seats.filter((s) => taking.has(s.name)), button);
  namePositions(players, button, smallBlind);
  return { title, id, bigBlind, players, hero, heroCards, streets, spent, pot, folded };
}

/** The big blind the header names, "($0.25/$0.50 USD)"; NaN when it names none. */
function titleBigBlind(title: string): number {
  const inParens = /\(([^)]*)\)/.exec(title)?.[1] ?? "";
  const slash = inParens.indexOf("/");
  return slash < 0 ? NaN : readAmount(inParens.slice(slash + 1));
}

/** The seats from the one after the button round the table, the button last. */
function actingOrder(seats: Seat[], button: number | null): Seat[] {
  const sorted = [...seats].sort((a, b) => a.seat - b.seat);
  if (button === null) return sorted;
  return [...sorted.filter((s) => s.seat > button), ...sorted.filter((s) => s.seat <= button)];
}

/** Positions over the acting order: blinds first, the button last, the seats between named back from the button. */
function namePositions(players: Seat[], button: number | null, smallBlind: string | null): void {
  const n = players.length;
  if (n === 2) {
    // Heads-up the button posts the small blind and acts last after the flop.
    const first = button === null || players[0]!.seat !== button ? 0 : 1;
    players[first]!.position = "BB";
    players[1 - first]!.position = "BTN";
    return;
  }
  const names: string[] = new Array<string>(n).fill("");
  let bb = 0;
  if (smallBlind !== null && players.some((p) => p.name === smallBlind)) {
    names[0] = "SB";
    bb = 1;
  }
  names[bb] = "BB";
  names[n - 1] = "BTN";
  const middle = n - 1 - (bb + 1);
  for (let k = 0; k < middle; k++) {
    const fromButton = middle - k; // 1 for the seat right of the button
    names[bb + 1 + k] = k === 0 && middle >= 3 ? "UTG" : (["CO", "HJ", "LJ"][fromButton - 1] ?? `UTG+${k}`);
  }
  players.forEach((p, i) => {
    p.position = names[i] || `Seat ${p.seat}`;
  });
}
