// The hand-filter language: card patterns (AxKx), hand shapes (ds), made
// hands on the board (tp, set+, nuts) and draws (nfd, wrap), combined with
// "," (or), juxtaposition (and), "!" (not), ":" (one hand's cards shared)
// and brackets. A compiled filter tests one hand at a time without
// allocating, so it can run over every four-card hand.
import { cardText, rankOf, suitOf } from "./cards";
import { boardFacts, hasStraight, holdsNutCard, madeClass, straightOuts, type BoardFacts } from "./handClasses";

/** `hands` holds four codes per hand; `offset` is 4 × the hand's index. */
export type FilterTest = (hands: ArrayLike<number>, offset: number, score: number, nuts: number, board: ArrayLike<number>) => boolean;

export type CompiledFilter = { test: FilterTest | null; error: string | null };

// ---- per-test state: the hand's counts and the board's facts ----

const handRanks = new Uint8Array(13);
const handSuits = new Uint8Array(4);
let factsBoard: ArrayLike<number> | null = null;
let facts: BoardFacts = boardFacts([]);

function factsOf(board: ArrayLike<number>): BoardFacts {
  if (board !== factsBoard) {
    facts = boardFacts(board);
    factsBoard = board;
  }
  return facts;
}

function countHand(hands: ArrayLike<number>, offset: number) {
  handRanks.fill(0);
  handSuits.fill(0);
  for (let i = 0; i < 4; i++) {
    const c = hands[offset + i] ?? 0;
    handRanks[rankOf(c)]!++;
    handSuits[suitOf(c)]!++;
  }
}

// ---- words ----

type Word = (hands: ArrayLike<number>, offset: number, score: number, nuts: number, board: ArrayLike<number>) => boolean;

/** Tests the hand's two largest suit counts. */
const suitShape = (test: (first: number, second: number) => boolean): Word => (hands, offset) => {
  countHand(hands, offset);
  let first = 0;
  let second = 0;
  for (let s = 0; s < 4; s++) {
    const n = handSuits[s] ?? 0;
    if (n > first) {
      second = first;
      first = n;
    } else if (n > second) second = n;
  }
  return test(first, second);
};
const pairs = () => handRanks.reduce((n, c) => n + (c >= 2 ? 1 : 0), 0);

const SHAPE_WORDS: Record<string, Word> = {
  ds: suitShape((a, b) => a === 2 && b === 2),
  ss: suitShape((a, b) => (a === 2 && b === 1) || a === 3),
  rb: suitShape((a) => a === 1),
  rainbow: suitShape((a) => a === 1),
  mono: suitShape((a) => a === 4),
  ms: suitShape((a) => a === 4),
  mt: suitShape((a) => a === 4),
  pp: (h, o) => (countHand(h, o), pairs() >= 1),
  rr: (h, o) => (countHand(h, o), pairs() >= 1),
  dp: (h, o) => (countHand(h, o), pairs() === 2),
  rroo: (h, o) => (countHand(h, o), pairs() === 2),
  np: (h, o) => (countHand(h, o), pairs() === 0),
  nuts: (_h, _o, score, nuts) => score > 0 && score === nuts,
};

const madeWord = (cls: number): Word => (hands, offset, score, _nuts, board) =>
  board.length >= 3 && score > 0 && madeClass(hands, offset, score, factsOf(board)) === cls;

/** Suits with exactly `onBoard` board cards of which the hand holds two or more. */
function suitDraw(hands: ArrayLike<number>, offset: number, f: BoardFacts, onBoard: number, nut: boolean): boolean {
  countHand(hands, offset);
  for (let s = 0; s < 4; s++)
    if (f.suitCount[s] === onBoard && (handSuits[s] ?? 0) >= 2 && (!nut || holdsNutCard(hands, offset, s, f))) return true;
  return false;
}

const outsWord = (low: number, high: number): Word => (hands, offset, _s, _n, board) => {
  if (board.length !== 3 && board.length !== 4) return false;
  const f = factsOf(board);
  if (hasStraight(hands, offset, f)) return false;
  const outs = straightOuts(hands, offset, f);
  return outs >= low && outs <= high;
};

const BOARD_WORDS: Record<string, Word> = {
  tp: madeWord(13),
  op: madeWord(12),
  t2p: madeWord(10),
  "2pt2": madeWord(10),
  tset: madeWord(7),
  sett: madeWord(7),
  topset: madeWord(7),
  nfl: madeWord(3),
  fln: madeWord(3),
  nstr: madeWord(5),
  str1: madeWord(5),
  fd: (h, o, _s, _n, b) => (b.length === 3 || b.length === 4) && suitDraw(h, o, factsOf(b), 2, false),
  nfd: (h, o, _s, _n, b) => (b.length === 3 || b.length === 4) && suitDraw(h, o, factsOf(b), 2, true),
  bdfd: (h, o, _s, _n, b) => b.length === 3 && suitDraw(h, o, factsOf(b), 1, false),
  sd: outsWord(1, 99),
  wrap: outsWord(9, Infinity),
  wr: outsWord(9, Infinity),
  oesd: outsWord(8, 8),
  gs: outsWord(1, 7),
  gut: outsWord(1, 7),
  gutshot: outsWord(1, 7),
};

const CATEGORY_WORDS: Record<string, number> = {
  air: 0, hi: 0, nopair: 0, pair: 1, "1p": 1, "2p": 2, twopair: 2, set: 3, trips: 3,
  str: 4, straight: 4, fl: 5, flush: 5, fh: 6, boat: 6, quads: 7, sf: 8,
};

// ---- card patterns ----

const ALL_RANKS = 0x1fff;
const VARIABLES = "xyzw";

interface CardSlot {
  ranks: number;
  suit: number; // -1: none
  variable: number; // -1: none
  ranked: boolean;
  suited: boolean;
}

const rankIndex = (ch: string | undefined) => (ch === undefined ? -1 : "23456789TJQKA".indexOf(ch.toUpperCase()));
const upFrom = (r: number) => ALL_RANKS & ~((1 << r) - 1);
const downTo = (r: number) => (1 << (r + 1)) - 1;

/** A rank list such as "AKQ", "T-8", "T+" as a mask; 0 when unreadable or empty. */
function readRankList(text: string): number {
  let mask = 0;
  for (let i = 0; i < text.length; ) {
    const r = rankIndex(text[i]);
    if (r < 0) return 0;
    const next = text[i + 1];
    if (next === "-" && rankIndex(text[i + 2]) >= 0) {
      const to = rankIndex(text[i + 2]);
      mask |= downTo(Math.max(r, to)) & upFrom(Math.min(r, to));
      i += 3;
    } else if (next === "+") {
      mask |= upFrom(r);
      i += 2;
    } else if (next === "-") {
      mask |= downTo(r);
      i += 2;
    } else {
      mask |= 1 << r;
      i += 1;
    }
  }
  return mask;
}

/** The word's slots, or null when it does not read as a card pattern. */
function readPattern(word: string): CardSlot[] | null {
  const slots: CardSlot[] = [];
  for (let i = 0; i < word.length; ) {
    let ranks = ALL_RANKS;
    let ranked = false;
    let star = false;
    const ch = word[i] ?? "";
    if (ch === "[") {
      const close = word.indexOf("]", i);
      if (close < 0) return null;
      ranks = readRankList(word.slice(i + 1, close));
      if (ranks === 0) return null;
      ranked = true;
      i = close + 1;
    } else if (ch === "*") {
      // Any rank: a ranked entry of its own, but with a suit part only the suit is asked for ("*s" is "s").
      star = true;
      ranked = true;
      i += 1;
    } else if (rankIndex(ch) >= 0) {
      const r = rankIndex(ch);
      ranked = true;
      i += 1;
      if (word[i] === "+") {
        ranks = upFrom(r);
        i += 1;
      } else if (word[i] === "-") {
        ranks = downTo(r);
        i += 1;
      } else ranks = 1 << r;
    }
    const s = (word[i] ?? "").toLowerCase();
    let suit = -1;
    let variable = -1;
    if (s !== "" && "cdhs".includes(s)) suit = "cdhs".indexOf(s);
    else if (s !== "" && VARIABLES.includes(s)) variable = VARIABLES.indexOf(s);
    const suited = suit >= 0 || variable >= 0;
    if (suited) i += 1;
    if (star && suited) ranked = false;
    if (!ranked && !suited) return null;
    slots.push({ ranks, suit, variable, ranked, suited });
  }
  return slots.length ? slots : null;
}

const tooMany = (slots: CardSlot[]) => slots.filter((s) => s.ranked).length > 4 || slots.filter((s) => s.suited).length > 4;

/** A test for a card pattern: a depth-first search over the hand's rank and suit slots. */
function patternTest(given: CardSlot[]): Word {
  // Patterns with both a rank and a suit first: they pin cards down soonest.
  const slots = [...given.filter((s) => s.ranked && s.suited), ...given.filter((s) => !(s.ranked && s.suited))];
  const n = slots.length;
  const rankUsed = new Uint8Array(4);
  const suitUsed = new Uint8Array(4);
  const bound = new Int8Array(4); // suit held by each variable, or -1
  const cards = new Uint8Array(4);
  const search = (k: number): boolean => {
    if (k === n) return true;
    const slot = slots[k] as CardSlot;
    for (let i = 0; i < 4; i++) {
      if (slot.ranked && rankUsed[i]) continue;
      if (slot.suited && suitUsed[i]) continue;
      const card = cards[i] ?? 0;
      if (!(slot.ranks & (1 << rankOf(card)))) continue;
      const suit = suitOf(card);
      if (slot.suit >= 0 && slot.suit !== suit) continue;
      let binds = false;
      if (slot.variable >= 0) {
        const held = bound[slot.variable] ?? -1;
        if (held >= 0 && held !== suit) continue;
        if (held < 0) {
          if (bound.includes(suit)) continue;
          binds = true;
          bound[slot.variable] = suit;
        }
      }
      if (slot.ranked) rankUsed[i] = 1;
      if (slot.suited) suitUsed[i] = 1;
      const found = search(k + 1);
      if (slot.ranked) rankUsed[i] = 0;
      if (slot.suited) suitUsed[i] = 0;
      if (binds) bound[slot.variable] = -1;
      if (found) return true;
    }
    return false;
  };
  return (hands, offset) => {
    for (let i = 0; i < 4; i++) cards[i] = hands[offset + i] ?? 0;
    bound.fill(-1);
    return search(0);
  };
}

// ---- tokens and grammar ----

class Fault extends Error {}

function tokenize(text: string): string[] {
  return String(text ?? "").match(/[(),!:]|[^\s(),!:&]+/g) ?? [];
}

type Node = { kind: "test"; test: Word } | { kind: "pattern"; slots: CardSlot[]; word: string };

const asTest = (node: Node): Word => (node.kind === "test" ? node.test : patternTest(node.slots));

function wordNode(word: string): Node {
  const key = (word.startsWith("$") ? word.slice(1) : word).toLowerCase();
  const shape = SHAPE_WORDS[key] ?? BOARD_WORDS[key];
  if (shape) return { kind: "test", test: shape };
  const plus = key.endsWith("+");
  const category = CATEGORY_WORDS[plus ? key.slice(0, -1) : key];
  if (category !== undefined)
    return {
      kind: "test",
      test: plus ? (_h, _o, score) => score > 0 && score >> 20 >= category : (_h, _o, score) => score > 0 && score >> 20 === category,
    };
  const slots = readPattern(word.startsWith("$") ? word.slice(1) : word);
  if (!slots) throw new Fault(`"${word}" is not a filter term`);
  if (tooMany(slots)) throw new Fault(`"${word}" asks for more than four cards`);
  return { kind: "pattern", slots, word };
}

class Parser {
  private at = 0;
  constructor(private readonly tokens: string[]) {}

  private peek(): string | undefined {
    return this.tokens[this.at];
  }

  whole(): Word {
    if (this.peek() === ")") throw new Fault("A bracket closes too early");
    const test = this.filter();
    if (this.at < this.tokens.length) throw new Fault("A bracket closes too early");
    return test;
  }

  private filter(): Word {
    const groups: Word[] = [];
    for (;;) {
      const t = this.peek();
      if (t === undefined || t === ")") break;
      if (t === ",") throw new Fault("Something is missing around a comma");
      groups.push(this.group());
      if (this.peek() !== ",") break;
      this.at++;
    }
    if (groups.length === 0) throw new Fault("A bracket holds nothing");
    if (groups.length === 1) return groups[0] as Word;
    return (h, o, s, n, b) => {
      for (const g of groups) if (g(h, o, s, n, b)) return true;
      return false;
    };
  }

  private group(): Word {
    const items: Word[] = [];
    for (let t = this.peek(); t !== undefined && t !== "," && t !== ")"; t = this.peek()) items.push(this.item());
    if (items.length === 1) return items[0] as Word;
    return (h, o, s, n, b) => {
      for (const item of items) if (!item(h, o, s, n, b)) return false;
      return true;
    };
  }

  private item(): Word {
    let node = this.unit();
    while (this.peek() === ":") {
      this.at++;
      const t = this.peek();
      if (t === undefined || t === "," || t === ")") throw new Fault('":" needs something after it');
      const right = this.unit();
      if (node.kind === "pattern" && right.kind === "pattern") {
        const slots = [...node.slots, ...right.slots];
        if (tooMany(slots)) throw new Fault("A hand has only four cards");
        node = { kind: "pattern", slots, word: `${node.word}:${right.word}` };
      } else {
        const a = asTest(node);
        const b = asTest(right);
        node = { kind: "test", test: (h, o, s, n, bd) => a(h, o, s, n, bd) && b(h, o, s, n, bd) };
      }
    }
    return asTest(node);
  }

  private unit(): Node {
    const t = this.peek();
    if (t === "!") {
      this.at++;
      const next = this.peek();
      if (next === undefined || next === "," || next === ")") throw new Fault('"!" needs something to exclude');
      const inner = asTest(this.unit());
      return { kind: "test", test: (h, o, s, n, b) => !inner(h, o, s, n, b) };
    }
    if (t === "(") {
      this.at++;
      const inner = this.filter();
      if (this.peek() !== ")") throw new Fault("A bracket is not closed");
      this.at++;
      return { kind: "test", test: inner };
    }
    if (t === ":") throw new Fault('":" needs something before it');
    this.at++;
    return wordNode(t ?? "");
  }
}

/** Compiles a filter text; a text without tokens gives no test and no error. */
export function compileFilter(text: string): CompiledFilter {
  const tokens = tokenize(text);
  if (tokens.length === 0) return { test: null, error: null };
  try {
    return { test: new Parser(tokens).whole(), error: null };
  } catch (e) {
    if (e instanceof Fault) return { test: null, error: e.message };
    throw e;
  }
}

/** The range builder: every live four-card hand the filter passes, as range text at one weight. */
export function rangeFromFilter(text: string, dead: readonly number[], weight: number): { text: string; count: number; error: string | null } {
  const compiled = compileFilter(text);
  if (compiled.error !== null) return { text: "", count: 0, error: compiled.error };
  const test = compiled.test;
  if (!test) return { text: "", count: 0, error: "Type a pattern first, such as AA or AxKx ds." };
  const rounded = Math.round(weight);
  const w = Number.isFinite(rounded) ? Math.min(100, Math.max(1, rounded)) : 1;
  const deadSet = new Set(dead);
  const live: number[] = [];
  for (let c = 0; c < 52; c++) if (!deadSet.has(c)) live.push(c);
  const board = [...dead];
  const texts = live.map(cardText);
  const hand = new Uint8Array(4);
  const out: string[] = [];
  const n = live.length;
  // Every set of four live cards, in lexicographic order of their positions.
  for (let a = 0; a < n; a++)
    for (let b = a + 1; b < n; b++)
      for (let c = b + 1; c < n; c++)
        for (let d = c + 1; d < n; d++) {
          hand[0] = live[a] ?? 0;
          hand[1] = live[b] ?? 0;
          hand[2] = live[c] ?? 0;
          hand[3] = live[d] ?? 0;
          if (test(hand, 0, 0, 0, board)) out.push(`${texts[d]}${texts[c]}${texts[b]}${texts[a]}@${w}`);
        }
  if (out.length === 0)
    return { text: "", count: 0, error: "No hands match. Words for made hands, such as set, tp or nuts, only work in the strategy filter." };
  return { text: out.join(","), count: out.length, error: null };
}
