// The user's saved spots and the ranges kept per situation, in the web view's
// indexed database so that they survive restarts. One database per page,
// opened on first use; a failed opening is forgotten so the next operation
// tries again. Every operation is one request in a transaction of its own.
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

type Factory = () => IDBFactory | undefined;

let factory: Factory = () => {
  try {
    return globalThis.indexedDB ?? undefined;
  } catch {
    return undefined;
  }
};
let opening: Promise<IDBDatabase> | null = null;

/** Tests hand in their own database factory; the next operation opens afresh. */
export function useDatabaseFactory(next: Factory): void {
  opening?.then((db) => db.close(), () => undefined);
  opening = null;
  factory = next;
}

class LibraryError extends Error {}

function open(): Promise<IDBDatabase> {
  if (opening) return opening;
  const idb = factory();
  if (!idb) return Promise.reject(new LibraryError(NO_DATABASE));
  const attempt = new Promise<IDBDatabase>((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = idb.open(DB_NAME, DB_VERSION);
    } catch {
      reject(new LibraryError(OPEN_FAILED));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(SPOTS)) db.createObjectStore(SPOTS, { keyPath: "name" });
      if (!db.objectStoreNames.contains(RANGES)) db.createObjectStore(RANGES, { keyPath: "key" });
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another page asking for a newer version must not wait on us.
      db.onversionchange = () => {
        db.close();
        opening = null;
      };
      resolve(db);
    };
    request.onerror = () => reject(new LibraryError(OPEN_FAILED));
    request.onblocked = () => reject(new LibraryError(OPEN_FAILED));
  });
  opening = attempt;
  attempt.catch(() => {
    if (opening === attempt) opening = null;
  });
  return attempt;
}

const failureOf = (error: DOMException | null | undefined) =>
  new LibraryError(error?.name === "QuotaExceededError" ? NO_ROOM : REQUEST_FAILED);

async function run<T>(store: string, mode: IDBTransactionMode, ask: (s: IDBObjectStore) => IDBRequest): Promise<T> {
  const db = await open();
  return new Promise<T>((resolve, reject) => {
    let tx: IDBTransaction;
    let request: IDBRequest;
    try {
      tx = db.transaction(store, mode);
      request = ask(tx.objectStore(store));
    } catch (e) {
      reject(failureOf(e instanceof DOMException ? e : null));
      return;
    }
    let result: T;
    request.onsuccess = () => {
      result = request.result as T;
    };
    // A write counts only once its transaction has committed.
    tx.oncomplete = () => resolve(result);
    tx.onerror = () => reject(failureOf(tx.error ?? request.error));
    tx.onabort = () => reject(failureOf(tx.error ?? request.error));
  });
}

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
