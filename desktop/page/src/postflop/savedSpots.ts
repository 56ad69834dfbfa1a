// The saved-spots panel's rules apart from its markup: names, draft
// equality, the list after a save or removal, and the status line.
import { completeDraft, defaultDraft, type Draft } from "../core/spot";
import type { SavedSpot } from "../core/library";

/** "{first} vs {second} · {board}", blank names as OOP and IP, a blank board as "no board". */
export function defaultSpotName(draft: Pick<Draft, "names" | "board">): string {
  const names = Array.isArray(draft.names) ? draft.names : [];
  const name = (i: number, fallback: string) => {
    const n = names[i];
    return typeof n === "string" && n.trim() !== "" ? n.trim() : fallback;
  };
  const board = typeof draft.board === "string" && draft.board.trim() !== "" ? draft.board.trim() : "no board";
  return `${name(0, "OOP")} vs ${name(1, "IP")} · ${board}`;
}

const DRAFT_ORDER = Object.keys(defaultDraft());

function ordered(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(ordered);
  if (typeof value !== "object" || value === null) return value;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value).sort()) out[key] = ordered((value as Record<string, unknown>)[key]);
  return out;
}

/**
 * A draft's text for comparing: completed from the defaults and written with
 * its keys in one fixed order, so that a draft read from a file whose keys
 * came in another order, or that lacks a newer key, still compares equal.
 */
export function draftText(draft: unknown): string {
  const full = completeDraft(draft) as Record<string, unknown>;
  const keys = [...DRAFT_ORDER, ...Object.keys(full).filter((k) => !DRAFT_ORDER.includes(k)).sort()];
  const out: Record<string, unknown> = {};
  for (const key of keys) if (full[key] !== undefined) out[key] = ordered(full[key]);
  return JSON.stringify(out);
}

export const sameDraft = (a: unknown, b: unknown): boolean => draftText(a) === draftText(b);

// Saved drafts carry whole ranges (half a megabyte each is common) and are compared with the draft on
// every change. Writing each out in full made that cost grow with everything saved, so the ranges are
// compared as strings (equal strings write the same JSON) and only the rest of each draft is written.
function withoutRanges(full: Draft): string {
  return draftText({ ...full, ranges: [] });
}

/** A test of saved drafts against this one: true exactly when their draft texts are equal. */
function sameAs(draft: Draft): (saved: unknown) => boolean {
  const full = completeDraft(draft);
  const rest = withoutRanges(full);
  return (saved) => {
    const other = completeDraft(saved);
    return other.ranges.length === full.ranges.length && other.ranges.every((r, i) => r === full.ranges[i]) &&
      withoutRanges(other) === rest;
  };
}

/** The saved spot whose draft is this one, if any. */
export function spotEqualTo(list: readonly SavedSpot[], draft: Draft): SavedSpot | null {
  const same = sameAs(draft);
  return list.find((s) => same(s.draft)) ?? null;
}

/** The list after a save: the stored record first, no other of its name. */
export const withSaved = (list: readonly SavedSpot[], record: SavedSpot): SavedSpot[] => [
  record,
  ...list.filter((s) => s.name !== record.name),
];

export const withoutSpot = (list: readonly SavedSpot[], name: string): SavedSpot[] => list.filter((s) => s.name !== name);

/** The name a spot file is exported under: the saved spot equal to the draft, the opened one, else the default. */
export function exportName(list: readonly SavedSpot[], draft: Draft, opened: string | null): string {
  return spotEqualTo(list, draft)?.name ?? opened ?? defaultSpotName(draft);
}

export interface SpotStatus {
  /** The saved spot the draft equals. */
  equal: string | null;
  /** The opened spot, when it is listed and the draft differs from it. */
  changed: string | null;
  /** Undo is offered. */
  undo: boolean;
}

/** The panel's second status line; null when it has nothing to say. */
export function spotStatus(
  list: readonly SavedSpot[],
  draft: Draft,
  opened: string | null,
  undo: { name: string | null } | null,
): SpotStatus | null {
  const same = sameAs(draft);
  const equal = list.find((s) => same(s.draft))?.name ?? null;
  const openedSpot = opened === null ? null : list.find((s) => s.name === opened) ?? null;
  const changed = equal === null && openedSpot && !same(openedSpot.draft) ? openedSpot.name : null;
  const canUndo = undo !== null && equal !== null && undo.name === equal;
  if (equal === null && changed === null && !canUndo) return null;
  return { equal, changed, undo: canUndo };
}
