// The solves of the latest batch, kept in the web view's indexed database so
// that a flop of the report opens at once. Each run clears the store.
import { database, type DatabaseFactory } from "../core/database";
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

const db = database({
  name: DB_NAME,
  version: DB_VERSION,
  upgrade(d) {
    if (!d.objectStoreNames.contains(STORE)) d.createObjectStore(STORE, { keyPath: "key" });
  },
  unavailable: (kind) => new Error(kind === "none" ? NO_DATABASE : OPEN_FAILED),
  failure: (error) => new Error(error?.message || REFUSED),
});

/** Tests hand in their own database factory; the next operation opens afresh. */
export const useKeptFactory = (next: DatabaseFactory): void => db.useFactory(next);
const run = <T>(mode: IDBTransactionMode, ask: (s: IDBObjectStore) => IDBRequest) => db.run<T>(STORE, mode, ask);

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
