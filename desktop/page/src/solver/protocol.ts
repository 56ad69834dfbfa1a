// The one message protocol between SolverClient (page thread) and the solver
// worker. Requests carry ids from 1; every request that has an answer gets
// exactly one "reply" or "error" with its id, unless the engine was lost.
import type { SolveDestination, SolveSource } from "../transport/transfers";
import type { SpotDescription } from "../core/spot";
import { solveCapBytes } from "../core/memoryLine";

export type Path = number[];

export interface Profile {
  fold: number;
  raise: number;
  bet: number;
  betMin: number;
  raiseMin: number;
}

export interface Settling {
  change: number;
  iteration: number;
  since: number;
  turnChange: number | null;
}

export interface Progress {
  iteration: number;
  exploitability: number | null;
  measuredAt: number | null;
  measuring: boolean;
  /** While a heads-up measure runs: turn cards walked, of how many (null before the first report). */
  measured?: { done: number; of: number } | null;
  /** Per seat, in chips. */
  ev: number[] | null;
  /** The iteration at which `ev` was taken; absent or null where the values are always of the current one. */
  evAt?: number | null;
  settling: Settling | null;
  offTarget: number | null;
  elapsedMs: number;
  running: boolean;
  /**
   * While a heads-up solve runs: the progress id under which the desktop program shows how far the running
   * iteration is (the running check's under this id + 1); 0 or absent when nothing is noted.
   */
  notes?: number;
  failure: string | null;
  /** The three-way deviation measurement: per seat gain and error in chips. */
  deviation?: { seats: { gain: number; error: number | null }[]; seconds: number; at: number; running: boolean } | null;
}

/** A solve with nothing measured yet; `fields` overrides any of it. */
export const blankProgress = (fields: Partial<Progress> = {}): Progress => ({
  iteration: 0,
  exploitability: null,
  measuredAt: null,
  measuring: false,
  ev: null,
  settling: null,
  offTarget: null,
  elapsedMs: 0,
  running: false,
  failure: null,
  ...fields,
});

export interface Quality {
  exploitability: number | null;
  ev: [number, number] | null;
  settling: Settling | null;
  offTarget: number | null;
}

/** Per-seat arrays hold one entry per player: two heads-up, three in a three-way spot. */
export interface NodeRecord {
  path: Path;
  meta: Record<string, unknown>;
  reach: Float32Array[];
  mass: Float32Array[];
  ev: Float32Array[];
  score: Uint32Array[];
  strategy: Float32Array;
  actionEv: Float32Array;
  lockedHands: Uint8Array;
}

/** `info` of the engine (operation 3) with the engine's thread count added. */
export type SessionInfo = Record<string, unknown> & { hands: number[]; memoryBytes: number; threads: number };

export interface Built {
  info: SessionInfo;
  /** Per seat, four card codes per hand. */
  hands: Uint8Array[];
}

export interface BaselineLink {
  from: Path;
  to: Path;
  outside: string;
}

export type BaselineSource =
  | { kind: "current" }
  | { kind: "saved"; config: SpotDescription; snapshot: Uint8Array }
  /** A saved or kept solve that the desktop program hands to the engine: no bytes of it reach the page. */
  | { kind: "file"; config: SpotDescription; from: SolveSource };

export type BaselineView = { data: NodeRecord; path: Path } | { data: null; reason: string };

export interface SolveOptions {
  maxIterations: number;
  targetPct: number;
  pot: number;
}

/** A spot's size before a build: the engine's estimate and what a build of it could be given. */
export interface SpotEstimate {
  hands: number[];
  decisions: number;
  memoryBytes: number;
  /** The session's budget, or the memory the machine has free once the spot on screen is dropped, when less. */
  availableBytes: number;
}

/** Requests and the answer each one gets. */
export interface Requests {
  build: { args: { config: SpotDescription }; answer: Built };
  estimate: { args: { config: SpotDescription }; answer: SpotEstimate };
  load: { args: { config: SpotDescription; snapshot: Uint8Array | SolveSource; elapsedMs: number; transfer: number }; answer: Built };
  monker: { args: { file: Uint8Array }; answer: { config: SpotDescription; iterations: number; snapshot: Uint8Array } };
  save: { args: { compact: boolean }; answer: Uint8Array };
  /** The snapshot written by the desktop program: 0 for a saved file, the id of a kept one. */
  saveTo: { args: { compact: boolean; to: SolveDestination; transfer: number }; answer: number };
  equity: { args: { path: Path }; answer: [Float32Array, Float32Array] };
  lock: { args: { path: Path; frequencies: number[] | null }; answer: number };
  lockRange: { args: { path: Path; frequencies: number[] }; answer: number };
  profile: { args: { player: number; profile: Profile | null }; answer: number };
  unlock: { args: { path: Path | null }; answer: number };
  lockHands: { args: { path: Path; hands: number[]; frequencies: number[] | null; fix: boolean }; answer: number };
  summary: { args: Record<string, never>; answer: unknown };
  runouts: { args: { path: Path }; answer: unknown };
  /** `transfer` names the desktop program's moves of the solve's bytes, whose progress the page shows. */
  baseline: { args: { source: BaselineSource; link: BaselineLink | null; transfer: number }; answer: Built };
  baselineView: { args: { path: Path }; answer: BaselineView };
  view: { args: { path: Path }; answer: NodeRecord };
}

export type RequestType = keyof Requests;

export type RequestMessage = { [K in RequestType]: { type: K; id: number } & Requests[K]["args"] }[RequestType];

/** Messages that get no answer of their own: their effects arrive as progress records. */
export type CommandMessage =
  | { type: "init"; threads: number }
  | { type: "clearBaseline" }
  | { type: "solve"; options: SolveOptions }
  | { type: "resetAverage" }
  | { type: "measure" }
  | { type: "stop" };

export type ToWorker = RequestMessage | CommandMessage;

export type FromWorker =
  | { type: "reply"; id: number; value: unknown }
  | { type: "error"; id: number; message: string; turnBucketsBytes?: number; solveKept?: boolean }
  | { type: "progress"; progress: Progress }
  /** The engine answered its start: its thread count and the processors it sees. */
  | { type: "started"; threads: number; logicalCores: number }
  | { type: "crashed" };

export const CRASH_TEXT =
  "The solver stopped, most likely because the spot needed more memory than this browser allows, and has been started again. Try fewer bet sizes, a smaller stack or narrower ranges.";
export const NO_SPOT = "No spot is loaded.";
export const NO_BASELINE = "No baseline is kept.";
export const UNREADABLE = "The solver's answer could not be read.";

/** Engine threads to ask for at start: 0 means send no `threads` at all. */
export function threadsToAsk(setting: number, processors: number, sharedMemory: boolean): number {
  const cores = processors > 0 ? processors : 1;
  const n = setting > 0 ? Math.min(setting, cores) : Math.max(1, cores - 1);
  return sharedMemory && n > 1 ? n : 0;
}

/** The page may run engine threads: read as "cross-origin isolated with shared memory". */
export function sharedMemoryAvailable(): boolean {
  // WebKitGTK never isolates a custom-scheme page, yet SharedArrayBuffer is on.
  return (globalThis.crossOriginIsolated ?? false) || typeof SharedArrayBuffer === "function";
}

const MIB = 1_048_576;

export const budgetMb = (memoryBytes: number): number => solveCapBytes(memoryBytes) / MIB;

export const sessionMemoryMb = (budget: number, otherBytes: number): number => Math.max(64, budget - otherBytes / MIB);

/** The sentence for a spot that does not fit, after the engine's own text. */
export function tooLargeMessage(engineText: string, budget: number, spotMaxMb: number | undefined, other: "baseline" | "current" | null): string {
  const parts = [engineText];
  if (budget < (spotMaxMb ?? 3000)) parts.push(`On this device the solver is given at most ${((budget * MIB) / 1e9).toFixed(1)} GB.`);
  if (other === "baseline") parts.push("The baseline kept for comparing takes room too; clear it to make more.");
  else if (other === "current") parts.push("The spot being solved takes room too.");
  return parts.join(" ");
}
