// The run-out report a client answers at a chance node, read and checked, and
// the figures the Run-outs view draws from it: card order, sorting, the grid's
// colouring and its summary line.
import { cardSign, rankOf, suitOf } from "../../core/cards";
import { UNREADABLE } from "../../solver/protocol";
import { putInChips, valueFromHere } from "../../solver/values";
import type { ActionInfo } from "../node";

export interface RunoutRow {
  card: number;
  /** Per action of the decision after the card (empty when no one acts). */
  frequency: number[];
  /** Per player; NaN where the engine has none. */
  equity: number[];
  /** Per player in chips from the chance node on, null where the engine leaves values out. */
  ev: (number | null)[];
}

export interface RunoutReport {
  meta: Record<string, unknown>;
  rows: RunoutRow[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const numberOrNull = (v: unknown): v is number | null => v === null || (typeof v === "number" && Number.isFinite(v));

/** One row per card of the deck at most: anything longer is not a report. */
const MOST_ROWS = 52;

/** The report as the client answered it, every field the view reads checked; else the solver's answer is unreadable. */
export function readRunouts(value: unknown): RunoutReport {
  const bad = () => new Error(UNREADABLE);
  if (!isRecord(value) || !isRecord(value.meta) || !Array.isArray(value.rows) || value.rows.length > MOST_ROWS) throw bad();
  const seen = new Set<number>();
  const meta = value.meta;
  const rows = value.rows.map((r: unknown): RunoutRow => {
    if (!isRecord(r)) throw bad();
    const { card, equity, ev } = r;
    // A single number is one action's frequency.
    const frequency = typeof r.frequency === "number" ? [r.frequency] : r.frequency;
    if (typeof card !== "number" || !Number.isInteger(card) || card < 0 || card > 51 || seen.has(card)) throw bad();
    seen.add(card);
    if (!Array.isArray(frequency) || frequency.length > 64 || !frequency.every(numberOrNull)) throw bad();
    if (!Array.isArray(equity) || equity.length > 3 || !equity.every(numberOrNull)) throw bad();
    if (ev !== undefined && ev !== null && (!Array.isArray(ev) || ev.length > 3 || !ev.every(numberOrNull))) throw bad();
    return {
      card,
      frequency: frequency.map((f) => f ?? 0),
      equity: equity.map((e) => e ?? NaN),
      ev: Array.isArray(ev) ? fromHere(ev as (number | null)[], meta) : equity.map(() => null),
    };
  });
  return { meta: value.meta, rows };
}

/** The engine's values after a card, counted from the chance node on (a card puts no chips in). */
function fromHere(ev: (number | null)[], meta: Record<string, unknown>): (number | null)[] {
  const put = putInChips(meta, ev.length);
  return ev.map((v, p) => (v === null ? null : valueFromHere(v, put[p] ?? 0)));
}

/** Ace down, and within a rank spades, hearts, diamonds, clubs. */
export const cardOrder = (card: number): number => (12 - rankOf(card)) * 4 + (3 - suitOf(card));

export type RunoutSort = { kind: "card" } | { kind: "equity" } | { kind: "action"; action: number };

/** Rows in the chosen order: equity and actions descending, ties and "card" in card order. */
export function sortRunouts(rows: readonly RunoutRow[], sort: RunoutSort, actor: number): RunoutRow[] {
  const key = (r: RunoutRow): number =>
    sort.kind === "equity" ? (r.equity[actor] ?? NaN) : sort.kind === "action" ? (r.frequency[sort.action] ?? 0) : 0;
  return [...rows].sort((a, b) => {
    if (sort.kind !== "card") {
      const ka = key(a);
      const kb = key(b);
      const va = Number.isNaN(ka) ? -Infinity : ka;
      const vb = Number.isNaN(kb) ? -Infinity : kb;
      if (va !== vb) return vb - va;
    }
    return cardOrder(a.card) - cardOrder(b.card);
  });
}

/** What colours the grid: an action's frequency, or the actor's equity. */
export type GridColour = number | "equity";

/** The last aggressive action that some card plays at least 1% of the time, else the first action, else equity. */
export function startingColour(infos: readonly ActionInfo[], rows: readonly RunoutRow[]): GridColour {
  for (let i = infos.length - 1; i >= 0; i--) {
    const info = infos[i];
    if (info?.aggressive && rows.some((r) => (r.frequency[i] ?? 0) >= 0.01)) return i;
  }
  return infos.length > 0 ? 0 : "equity";
}

export const figureOf = (row: RunoutRow, colour: GridColour, actor: number): number =>
  colour === "equity" ? (row.equity[actor] ?? NaN) : (row.frequency[colour] ?? 0);

export interface GridFigures {
  /** Per listed card, its figure. */
  figures: Map<number, number>;
  average: number;
  /** The largest distance from the average, at least 0.03. */
  scale: number;
  /** The three highest and the three lowest (lowest first). */
  best: number[];
  worst: number[];
}

export function gridFigures(rows: readonly RunoutRow[], colour: GridColour, actor: number): GridFigures {
  const figures = new Map<number, number>();
  const listed: { card: number; f: number }[] = [];
  for (const r of rows) {
    const f = figureOf(r, colour, actor);
    figures.set(r.card, f);
    if (Number.isFinite(f)) listed.push({ card: r.card, f });
  }
  const average = listed.length > 0 ? listed.reduce((a, x) => a + x.f, 0) / listed.length : NaN;
  let scale = 0.03;
  for (const x of listed) scale = Math.max(scale, Math.abs(x.f - average));
  const byCard = (a: { card: number }, b: { card: number }) => cardOrder(a.card) - cardOrder(b.card);
  const high = [...listed].sort((a, b) => b.f - a.f || byCard(a, b));
  const low = [...listed].sort((a, b) => a.f - b.f || byCard(a, b));
  return { figures, average, scale, best: high.slice(0, 3).map((x) => x.card), worst: low.slice(0, 3).map((x) => x.card) };
}

const cards = (list: readonly number[]) => list.map(cardSign).join(", ");

/** The line under the grid. */
export function gridSummary(g: GridFigures, colour: GridColour, seat: string, infos: readonly ActionInfo[]): string {
  if (colour === "equity")
    return `Average ${(100 * g.average).toFixed(1)}%. Best for ${seat}: ${cards(g.best)}. Worst: ${cards(g.worst)}.`;
  const label = infos[colour]?.label ?? "";
  return `${label} ${Math.round(100 * g.average)}% of the time on average. Most: ${cards(g.best)}. Least: ${cards(g.worst)}.`;
}

/** The view's note over the list or grid. */
export function runoutsNote(o: { seat: string; street: string; actions: boolean; values: boolean; list: boolean }): string {
  const head = o.actions
    ? `How ${o.seat} starts the ${o.street} on each card, and where the ranges stand on it. Click a card to deal it.`
    : `Where the ranges stand on each ${o.street} card. No one has chips left to bet.`;
  return o.list && !o.values ? `${head} Values are shown once the river card is the one being dealt.` : head;
}
