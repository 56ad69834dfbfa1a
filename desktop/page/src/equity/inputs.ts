// Reading the calculator's boxes: the board, the dead cards and each
// player's text (one hand, a weighted list, a hand-filter pattern or
// nothing) into the job a worker works out, or the sentence that says what
// is wrong with a box.
import { cardsText, parseCards } from "../core/cards";
import { compileFilter, type FilterTest } from "../core/filter";
import { exactBoards, type EquityJob } from "./methods";

export const MOST_BOARD = 5;
export const MOST_DEAD = 12;
export const LEAST_PLAYERS = 2;
export const MOST_PLAYERS = 6;

export const BOARD_ERROR = "The board takes none, three, four or five different cards, such as QsJd8h.";
export const DEAD_ERROR = "The dead cards are not cards, such as 2c3d, or one is named twice.";
export const TOO_MANY_DEAD = `Name at most ${MOST_DEAD} dead cards.`;
export const DEAD_ON_BOARD = "A dead card is also on the board.";
export const NO_TEST = "Type four cards, a range or a pattern such as AA ds.";
export const RANGE_EMPTY = "No hand in this range is left once the known cards are taken out.";
export const PATTERN_EMPTY =
  "No hand fits this pattern once the known cards are taken out. Made-hand words such as set need a solved spot and fit nothing here.";
export const sharesCard = (cards: string) => `${cards} shares a card with the board, the dead cards or another hand.`;
export const notFourCards = (cards: string) => `${cards} is not four different cards.`;

/** One player's reading: its hands (four codes each, in the order dealt) and weights, or an error. */
export type PlayerReading =
  | { kind: "hands"; cards: Uint8Array; weights: Float64Array; label: string; single: number[] | null }
  | { kind: "error"; text: string };

export interface Reading {
  board: number[];
  dead: number[];
  boardError: string | null;
  deadError: string | null;
  players: PlayerReading[];
  /** Present only when every box reads. */
  job: EquityJob | null;
  /** Workers the job takes: one for the exact method, else all. */
  exact: boolean;
}

const exactlyFour = (text: string): number[] | null => {
  const cards = parseCards(text);
  return cards && cards.length === 4 ? cards : null;
};

const ENTRY = /^((?:[2-9tjqka][cdhs]){4})(?:@(-?(?:\d+(?:\.\d*)?|\.\d+))|:(-?(?:\d+(?:\.\d*)?|\.\d+)))?$/i;

const handsLabel = (n: number) => (n === 1 ? "1 hand" : `${n.toLocaleString("en-US")} hands`);

/** Every four-card hand of cards not known: first card slowest, each stored highest code first. */
function enumerate(known: Uint8Array, test: FilterTest | null): { cards: Uint8Array; count: number } {
  const live: number[] = [];
  for (let c = 0; c < 52; c++) if (!known[c]) live.push(c);
  const n = live.length;
  const total = (n * (n - 1) * (n - 2) * (n - 3)) / 24;
  const cards = new Uint8Array(4 * total);
  const noBoard: number[] = [];
  let count = 0;
  for (let a = 0; a < n; a++)
    for (let b = a + 1; b < n; b++)
      for (let c = b + 1; c < n; c++)
        for (let d = c + 1; d < n; d++) {
          const o = 4 * count;
          cards[o] = live[d] ?? 0;
          cards[o + 1] = live[c] ?? 0;
          cards[o + 2] = live[b] ?? 0;
          cards[o + 3] = live[a] ?? 0;
          if (!test || test(cards, o, 0, 0, noBoard)) count++;
        }
  return { cards: cards.slice(0, 4 * count), count };
}

function readPlayer(text: string, known: Uint8Array, ownKnown: (c: number) => boolean): PlayerReading {
  const trimmed = text.trim();
  if (trimmed === "") {
    const { cards, count } = enumerate(known, null);
    return { kind: "hands", cards, weights: new Float64Array(count).fill(1), label: "any hand", single: null };
  }
  const single = exactlyFour(trimmed);
  if (single) {
    const shown = cardsText(single);
    if (single.some(ownKnown)) return { kind: "error", text: sharesCard(shown) };
    return { kind: "hands", cards: Uint8Array.from(single), weights: Float64Array.of(1), label: shown, single };
  }
  const entries = trimmed.split(/[\s,]+/).filter((e) => e !== "");
  const matched = entries.map((e) => ENTRY.exec(e));
  if (entries.length > 0 && matched.every((m) => m !== null)) {
    const cards: number[] = [];
    const weights: number[] = [];
    for (const m of matched) {
      if (!m) continue;
      const hand = parseCards(m[1] ?? "");
      if (!hand) return { kind: "error", text: notFourCards(m[1] ?? "") };
      const weight = m[2] !== undefined ? Number(m[2]) / 100 : m[3] !== undefined ? Number(m[3]) : 1;
      if (!(weight > 0) || !Number.isFinite(weight) || hand.some((c) => known[c])) continue;
      cards.push(...hand);
      weights.push(weight);
    }
    if (weights.length === 0) return { kind: "error", text: RANGE_EMPTY };
    return { kind: "hands", cards: Uint8Array.from(cards), weights: Float64Array.from(weights), label: handsLabel(weights.length), single: null };
  }
  const compiled = compileFilter(trimmed);
  if (compiled.error !== null) return { kind: "error", text: compiled.error };
  if (!compiled.test) return { kind: "error", text: NO_TEST };
  const { cards, count } = enumerate(known, compiled.test);
  if (count === 0) return { kind: "error", text: PATTERN_EMPTY };
  return { kind: "hands", cards, weights: new Float64Array(count).fill(1), label: handsLabel(count), single: null };
}

/** Reads every box; the job exists only when all of them read. */
export function readInputs(boardText: string, deadText: string, playerTexts: readonly string[]): Reading {
  const boardCards = parseCards(boardText);
  const boardOk = boardCards !== null && [0, 3, 4, 5].includes(boardCards.length);
  const board = boardOk ? boardCards : [];
  const boardError = boardOk ? null : BOARD_ERROR;

  const deadCards = parseCards(deadText);
  let deadError: string | null = null;
  if (deadCards === null) deadError = DEAD_ERROR;
  else if (deadCards.length > MOST_DEAD) deadError = TOO_MANY_DEAD;
  else if (deadCards.some((c) => board.includes(c))) deadError = DEAD_ON_BOARD;
  const dead = deadError === null && deadCards ? deadCards : [];

  const singles = playerTexts.map((t) => exactlyFour(t.trim()));
  const players = playerTexts.map((text, i) => {
    // A player's range leaves out every other player's one hand; a player's
    // own hand is checked against those before it only, so two boxes with
    // the same hand mark the second.
    const known = new Uint8Array(52);
    for (const c of [...board, ...dead]) known[c] = 1;
    const before = new Uint8Array(known);
    singles.forEach((s, j) => {
      if (!s || j === i) return;
      for (const c of s) {
        known[c] = 1;
        if (j < i) before[c] = 1;
      }
    });
    return readPlayer(text, known, (c) => before[c] === 1);
  });

  let job: EquityJob | null = null;
  if (boardError === null && deadError === null && players.every((p) => p.kind === "hands"))
    job = {
      board,
      dead,
      players: players.map((p) => (p.kind === "hands" ? { cards: p.cards, weights: p.weights } : { cards: new Uint8Array(0), weights: new Float64Array(0) })),
    };
  return { board, dead, boardError, deadError, players, job, exact: job !== null && exactBoards(job) !== null };
}
