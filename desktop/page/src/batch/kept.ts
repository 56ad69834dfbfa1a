// The solves of the latest batch, kept in the web view's indexed database so
// that a flop of the report opens at once. Opened once and shared; a failed
// opening is forgotten so the next use tries again. Each run clears the store.
import type { SpotDescription } from "../core/spot";

export const NO_DATABASE = "This browser keeps no solves here.";
export const OPEN_FAILED = "The kept solves could not be opened; the browser may be blocking site storage.";
export const REFUSED = "The browser refused to store the solve.";

const DB_NAME = "quorvanta-batch";
const DB_VERSION = 1;
const STORE = "solves";

export interface KeptSolve {
  key: string;
  report: string;
  board: string;
  config: SpotDescription;
  iteration: number;
  elapsedMs: number;
  compact: boolean;
  snapshot: Uint8Array;
}

export const keptKey = (report: string, board: string) => `${report}|${board}`;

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
export function useKeptFactory(next: Factory): void {
  opening?.then((db) => db.close(), () => undefined);
  opening = null;
  factory = next;
}

function open(): Promise<IDBDatabase> {
  if (opening) return opening;
  const idb = factory();
  if (!idb) return Promise.reject(new Error(NO_DATABASE));
  const attempt = new Promise<IDBDatabase>((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = idb.open(DB_NAME, DB_VERSION);
    } catch {
      reject(new Error(OPEN_FAILED));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: "key" });
    };
    request.onsuccess = () => {
      const db = request.result;
      db.onversionchange = () => {
        db.close();
        opening = null;
      };
      resolve(db);
    };
    request.onerror = () => reject(new Error(OPEN_FAILED));
    request.onblocked = () => reject(new Error(OPEN_FAILED));
  });
  opening = attempt;
  attempt.catch(() => {
    if (opening === attempt) opening = null;
  });
  return attempt;
}

const failure = (error: DOMException | null | undefined) => new Error(error?.message || REFUSED);

async function run<T>(mode: IDBTransactionMode, ask: (s: IDBObjectStore) => IDBRequest): Promise<T> {
  const db = await open();
  return new Promise<T>((resolve, reject) => {
    let tx: IDBTransaction;
    let request: IDBRequest;
    try {
      tx = db.transaction(STORE, mode);
      request = ask(tx.objectStore(STORE));
    } catch (e) {
      reject(failure(e instanceof DOMException ? e : null));
      return;
    }
    let result: T;
    request.onsuccess = () => {
      result = request.result as T;
    };
    // A write counts only once its transaction has committed.
    tx.oncomplete = () => resolve(result);
    tx.onerror = () => reject(failure(tx.error ?? request.error));
    tx.onabort = () => reject(failure(tx.error ?? request.error));
  });
}

export async function putKept(record: KeptSolve): Promise<void> {
  await run("readwrite", (s) => s.put(record));
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The kept solve of a flop of a report, or null; a damaged record reads as none. */
export async function getKept(report: string, board: string): Promise<KeptSolve | null> {
  const r = await run<unknown>("readonly", (s) => s.get(keptKey(report, board)));
  if (!isRecord(r) || !(r.snapshot instanceof Uint8Array) || !isRecord(r.config)) return null;
  return {
    key: keptKey(report, board),
    report,
    board,
    config: r.config as unknown as SpotDescription,
    iteration: typeof r.iteration === "number" ? r.iteration : 0,
    elapsedMs: typeof r.elapsedMs === "number" && Number.isFinite(r.elapsedMs) ? r.elapsedMs : 0,
    compact: r.compact === true,
    snapshot: r.snapshot,
  };
}

/** The flops kept under a report's id. */
export async function keptFlops(report: string): Promise<string[]> {
  const keys = await run<IDBValidKey[]>("readonly", (s) => s.getAllKeys());
  const prefix = `${report}|`;
  return keys.filter((k): k is string => typeof k === "string" && k.startsWith(prefix)).map((k) => k.slice(prefix.length));
}

export async function clearKept(): Promise<void> {
  await run("readwrite", (s) => s.clear());
}

export const keptMessage = (e: unknown): string => (e instanceof Error ? e.message : REFUSED);
