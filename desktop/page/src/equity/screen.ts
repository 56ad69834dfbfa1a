// The Equity tab's words and its remembered boxes.
import { countedText } from "../core/cards";
import { readStored, writeStored } from "../core/storage";
import type { CalculatorState } from "./calculator";
import { LEAST_PLAYERS, MOST_PLAYERS, type Reading } from "./inputs";
import { halfWidthPoints } from "./methods";

export const STORED_KEY = "equity.v1";

export interface EquityBoxes {
  board: string;
  dead: string;
  players: string[];
}

export const DEFAULT_BOXES: EquityBoxes = { board: "", dead: "", players: ["AsAhKsKh", "JdTd9c8c"] };

/** The boxes as last left; a stored value without two players' texts is ignored. */
export function readBoxes(): EquityBoxes {
  const raw = readStored(STORED_KEY);
  if (raw === null) return DEFAULT_BOXES;
  try {
    const v: unknown = JSON.parse(raw);
    if (typeof v !== "object" || v === null) return DEFAULT_BOXES;
    const { board, dead, players } = v as Record<string, unknown>;
    if (!Array.isArray(players) || players.length < LEAST_PLAYERS || !players.every((p) => typeof p === "string"))
      return DEFAULT_BOXES;
    return {
      board: typeof board === "string" ? board : "",
      dead: typeof dead === "string" ? dead : "",
      players: (players as string[]).slice(0, MOST_PLAYERS),
    };
  } catch {
    return DEFAULT_BOXES;
  }
}

export function writeBoxes(boxes: EquityBoxes): void {
  writeStored(STORED_KEY, JSON.stringify(boxes));
}

export const BOARD_COLOUR = "#ffffff";
export const DEAD_COLOUR = "#66738a";
export const PLAYER_COLOURS = ["#45e0b0", "#f2b84b", "#e0567f", "#9d6bf0", "#4f8ff0", "#e8833a"] as const;

/** A fraction as a per cent with two decimals. */
export const percentText = (fraction: number) => `${(fraction * 100).toFixed(2)}%`;

export function statusLine(reading: Reading, state: CalculatorState): string {
  if (reading.boardError) return reading.boardError;
  if (reading.deadError) return reading.deadError;
  if (state.error) return state.error;
  if (!reading.players.every((p) => p.kind === "hands")) return "Fix the boxes marked above to work out the equity.";
  const r = state.result;
  if (!r) return "Working it out…";
  if (r.exact)
    return r.done ? `Exact: ${countedText(r.trials, "board")} dealt.` : `Dealing every board: ${countedText(r.trials, "board")} so far.`;
  const word = state.ending === "running" ? "Drawing" : state.ending === "done" ? "Done" : "Stopped";
  return `${word}: ${countedText(r.trials, "deal")} drawn at random, within ±${halfWidthPoints(r).toFixed(2)} points 19 times in 20.`;
}
