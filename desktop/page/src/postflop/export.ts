// The node taken out of the page: the node table as CSV, a column as range
// text that setup reads back, and the names of the files they are saved
// under. Files and the clipboard take ASCII "-" for negatives so other
// programs read them; none of these texts uses the on-screen formats.
import { cardsText } from "../core/cards";
import type { NodeRecord } from "../solver/protocol";
import type { ActionInfo } from "./node";

const LEAST_REACH = Math.fround(0.0001);

const handText = (hands: Uint8Array, h: number): string => cardsText(Array.from(hands.subarray(4 * h, 4 * h + 4)));

/** Thousandths of a chip, halves up, ASCII minus; empty for no value. */
const mchipField = (x: number): string => (Number.isNaN(x) ? "" : String(Math.floor(1000 * x + 0.5) + 0));

/**
 * Every hand of the player that is in the range here, in hand-list order and
 * whatever the filter: weight, value and, when the player acts, each action's
 * frequency and value.
 */
export function nodeTable(node: NodeRecord, hands: Uint8Array, player: number, infos: readonly ActionInfo[], acts: boolean): string {
  const reach = node.reach[player];
  const score = node.score[player];
  const ev = node.ev[player];
  const n = reach.length;
  const actions = acts ? infos : [];
  const lines = [["Hand", "Weight", "EV mchip", ...actions.map((a) => `${a.label} %`), ...actions.map((a) => `${a.label} EV mchip`)].join(",")];
  for (let h = 0; h < n; h++) {
    const r = reach[h] ?? 0;
    if (r < LEAST_REACH || (score[h] ?? 0) === 0) continue;
    const fields = [handText(hands, h), r.toFixed(4), mchipField(ev[h] ?? NaN)];
    for (const a of actions) fields.push((100 * (node.strategy[a.index * n + h] ?? 0)).toFixed(2));
    for (const a of actions) fields.push(mchipField(node.actionEv[a.index * n + h] ?? NaN));
    lines.push(fields.join(","));
  }
  return lines.join("\n");
}

/** "AsKhQcTd@86,…": each hand with a weight that rounds above 0 per cent, capped at 100. */
export function rangeText(hands: Uint8Array, weight: (h: number) => number, count: number): string {
  const entries: string[] = [];
  for (let h = 0; h < count; h++) {
    const w = Math.floor(weight(h) * 100 + 0.5);
    if (w > 0) entries.push(`${handText(hands, h)}@${Math.min(w, 100)}`);
  }
  return entries.join(",");
}

/** The weights of one action's range: reach times the action's play. */
export function actionWeight(node: NodeRecord, actor: number, action: number): (h: number) => number {
  const reach = node.reach[actor];
  const n = reach.length;
  return (h) => (reach[h] ?? 0) * (node.strategy[action * n + h] ?? 0);
}

const SUIT_LETTERS: Record<string, string> = { "♣": "c", "♦": "d", "♥": "h", "♠": "s" };

/** A file-name part: suit symbols as letters, other runs of odd characters as one "-", none at the ends. */
export function cleanName(text: string): string {
  return text
    .replace(/[♣♦♥♠]/g, (s) => SUIT_LETTERS[s] ?? "")
    .replace(/[^A-Za-z0-9.]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

/** The base of every file saved from a node: the board, then each step of the line. */
export function exportName(board: string | null, trail: readonly { text: string; player?: number }[], names: readonly string[]): string {
  const steps = trail.map((t) => cleanName(`${t.player === undefined ? "" : (names[t.player] ?? "")} ${t.text}`));
  return [board ? cleanName(board) : "spot", ...steps].join("_");
}
