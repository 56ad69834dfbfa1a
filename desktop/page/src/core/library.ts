// The user's saved spots and the ranges kept per situation, in the web view's
// indexed database so that they survive restarts.
import { database, type DatabaseFactory } from "./database";
import { completeDraft, type Draft } from "./spot";

export const NO_DATABASE = "This browser keeps no saved spots here.";
export const OPEN_FAILED = "The saved spots could not be opened; the browser may be blocking site storage.";
export const NO_ROOM = "The browser has no room left for saved spots.";
export const REQUEST_FAILED = "The saved spots could not be read or written.";

export interface SavedSpot {
  name: string;
  draft: Draft;
  savedAt: string;
}

export interface KeptRanges {
  key: string;
  ranges: [string, string];
  savedAt: string;
}

const DB_NAME = "quorvanta";
const DB_VERSION = 2;
const SPOTS = "spots";
const RANGES = "ranges";

class LibraryError extends Error {}

const db = database({
  name: DB_NAME,
  version: DB_VERSION,
  upgrade(d) {
    if (!d.objectStoreNames.contains(SPOTS)) d.createObjectStore(SPOTS, { keyPath: "name" });
    if (!d.objectStoreNames.contains(RANGES)) d.createObjectStore(RANGES, { keyPath: "key" });
  },
  unavailable: (kind) => new LibraryError(kind === "none" ? NO_DATABASE : OPEN_FAILED),
  failure: (error) => new LibraryError(error?.name === "QuotaExceededError" ? NO_ROOM : REQUEST_FAILED),
});

/** Tests hand in their own database factory; the next operation opens afresh. */
export const useDatabaseFactory = (next: DatabaseFactory): void => db.useFactory(next);
const run = db.run;

/** The user-facing text of a failed operation. */
export const libraryMessage = (e: unknown): string => (e instanceof LibraryError ? e.message : REQUEST_FAILED);

const newestFirst = <T extends { savedAt: string }>(list: T[]) =>
  list.sort((a, b) => (a.savedAt < b.savedAt ? 1 : a.savedAt > b.savedAt ? -1 : 0));

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const textOr = (v: unknown, fallback: string) => (typeof v === "string" ? v : fallback);

export async function listSpots(): Promise<SavedSpot[]> {
  const rows = await run<unknown[]>(SPOTS, "readonly", (s) => s.getAll());
  const spots = rows
    .filter((r): r is Record<string, unknown> => isRecord(r) && typeof r.name === "string")
    .map((r) => ({ name: r.name as string, draft: completeDraft(r.draft), savedAt: textOr(r.savedAt, "") }));
  return newestFirst(spots);
}

export async function saveSpot(name: string, draft: Draft): Promise<SavedSpot> {
  const record: SavedSpot = { name, draft, savedAt: new Date().toISOString() };
  await run(SPOTS, "readwrite", (s) => s.put(record));
  return record;
}

export async function deleteSpot(name: string): Promise<void> {
  await run(SPOTS, "readwrite", (s) => s.delete(name));
}

function readKept(r: unknown): KeptRanges | null {
  if (!isRecord(r) || typeof r.key !== "string" || !Array.isArray(r.ranges)) return null;
  return { key: r.key, ranges: [textOr(r.ranges[0], ""), textOr(r.ranges[1], "")], savedAt: textOr(r.savedAt, "") };
}

export async function getKeptRanges(key: string): Promise<KeptRanges | null> {
  return readKept(await run<unknown>(RANGES, "readonly", (s) => s.get(key)));
}

export async function listKeptRanges(): Promise<KeptRanges[]> {
  const rows = await run<unknown[]>(RANGES, "readonly", (s) => s.getAll());
  return newestFirst(rows.map(readKept).filter((r): r is KeptRanges => r !== null));
}

export async function keepRanges(key: string, ranges: readonly string[]): Promise<KeptRanges> {
  const record: KeptRanges = { key, ranges: [ranges[0] ?? "", ranges[1] ?? ""], savedAt: new Date().toISOString() };
  await run(RANGES, "readwrite", (s) => s.put(record));
  return record;
}

export async function forgetRanges(key: string): Promise<void> {
  await run(RANGES, "readwrite", (s) => s.delete(key));
}
