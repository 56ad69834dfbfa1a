// The page's one way to the heads-up solver: a thin promise layer over the
// solver worker's messages.
import type { SolveDestination, SolveSource } from "../transport/transfers";
import type { SpotDescription } from "../core/spot";
import {
  CRASH_TEXT,
  sharedMemoryAvailable,
  threadsToAsk,
  type BaselineLink,
  type FromWorker,
  type Path,
  type Profile,
  type Progress,
  type RequestMessage,
  type Requests,
  type RequestType,
  type SolveOptions,
  type ToWorker,
} from "./protocol";

/** What the client needs of a worker (a real one, or an in-process stand-in in tests). */
export interface WorkerLike {
  postMessage(message: ToWorker, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<FromWorker>) => void) | null;
  onerror: ((event: Event) => void) | null;
}

export interface ClientOptions {
  createWorker?: () => WorkerLike;
  processors?: number;
  sharedMemory?: boolean;
}

/**
 * A failure answered by the worker; a build that did not fit carries the turn-in-buckets size, and a refused
 * build says whether the solve on screen was left as it was.
 */
export class SolverError extends Error {
  constructor(
    message: string,
    public turnBucketsBytes?: number,
    public solveKept = false,
  ) {
    super(message);
  }
}

const startWorker = (): WorkerLike =>
  new Worker(new URL("./worker.ts", import.meta.url), { type: "module", name: "solver" }) as unknown as WorkerLike;

type Pending = { resolve: (value: unknown) => void; reject: (error: Error) => void };

export class SolverClient {
  onProgress: (progress: Progress) => void = () => {};
  onCrash: (message: string) => void = () => {};
  /** Engine threads asked for at start (0: none), and what the web view says of its processors. */
  readonly threadsAsked: number;
  readonly processors: number;
  /** From the engine's start: its thread count and its logical processors (0 until started). */
  engineThreads = 0;
  logicalCores = 0;
  onStarted: () => void = () => {};

  private worker: WorkerLike | null;
  private nextId = 1;
  private pending = new Map<number, Pending>();
  private failed: string | null = null;

  constructor(threads = 0, options: ClientOptions = {}) {
    this.processors = options.processors ?? (navigator.hardwareConcurrency || 1);
    this.threadsAsked = threadsToAsk(threads, this.processors, options.sharedMemory ?? sharedMemoryAvailable());
    let worker: WorkerLike;
    try {
      worker = (options.createWorker ?? startWorker)();
    } catch {
      this.worker = null;
      queueMicrotask(() => this.crash());
      return;
    }
    this.worker = worker;
    worker.onmessage = (event) => this.receive(event.data);
    worker.onerror = () => this.crash();
    worker.postMessage({ type: "init", threads: this.threadsAsked });
  }

  private receive(message: FromWorker): void {
    if (this.failed) return;
    switch (message.type) {
      case "reply": {
        const p = this.pending.get(message.id);
        this.pending.delete(message.id);
        p?.resolve(message.value);
        return;
      }
      case "error": {
        const p = this.pending.get(message.id);
        this.pending.delete(message.id);
        p?.reject(new SolverError(message.message, message.turnBucketsBytes, message.solveKept === true));
        return;
      }
      case "progress":
        this.onProgress(message.progress);
        return;
      case "started":
        this.engineThreads = message.threads;
        this.logicalCores = message.logicalCores;
        this.onStarted();
        return;
      case "crashed":
        this.crash();
    }
  }

  private crash(): void {
    if (this.failed) return;
    this.failed = CRASH_TEXT;
    for (const p of this.pending.values()) p.reject(new SolverError(CRASH_TEXT));
    this.pending.clear();
    this.worker?.terminate();
    this.worker = null;
    this.onCrash(CRASH_TEXT);
  }

  private ask<K extends RequestType>(type: K, args: Requests[K]["args"], transfer: Transferable[] = []): Promise<Requests[K]["answer"]> {
    if (this.failed || !this.worker) return Promise.reject(new SolverError(this.failed ?? CRASH_TEXT));
    const id = this.nextId++;
    const worker = this.worker;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      worker.postMessage({ type, id, ...args } as RequestMessage, transfer);
    });
  }

  private tell(message: ToWorker): void {
    if (!this.failed && this.worker) this.worker.postMessage(message);
  }

  build(config: SpotDescription) {
    return this.ask("build", { config });
  }
  /** The spot's memory need before a build, and what a build of it could be given. */
  estimate(config: SpotDescription) {
    return this.ask("estimate", { config });
  }
  openMonker(file: Uint8Array) {
    return this.ask("monker", { file }, [file.buffer as ArrayBuffer]);
  }
  /** From bytes in the page (a batch's kept solve, a MonkerSolver import) or from a file the desktop program reads. */
  load(config: SpotDescription, snapshot: Uint8Array | SolveSource, elapsedMs: number, transfer = 0) {
    return this.ask("load", { config, snapshot, elapsedMs, transfer });
  }
  save(compact: boolean) {
    return this.ask("save", { compact });
  }
  /** Writes the solve's snapshot to a file (or a kept file, whose id comes back) without it passing the page. */
  saveTo(compact: boolean, to: SolveDestination, transfer = 0) {
    return this.ask("saveTo", { compact, to, transfer });
  }
  equity(path: Path) {
    return this.ask("equity", { path });
  }
  lock(path: Path, frequencies: number[] | null = null) {
    return this.ask("lock", { path, frequencies });
  }
  lockRange(path: Path, frequencies: number[]) {
    return this.ask("lockRange", { path, frequencies });
  }
  profile(player: number, profile: Profile | null) {
    return this.ask("profile", { player, profile });
  }
  lockHands(path: Path, hands: number[], frequencies: number[] | null, fix: boolean) {
    return this.ask("lockHands", { path, hands, frequencies, fix });
  }
  unlock(path: Path | null = null) {
    return this.ask("unlock", { path });
  }
  summary() {
    return this.ask("summary", {});
  }
  runouts(path: Path) {
    return this.ask("runouts", { path });
  }
  keepBaseline(link: BaselineLink | null = null, transfer = 0) {
    return this.ask("baseline", { source: { kind: "current" }, link, transfer });
  }
  baselineFromSave(config: SpotDescription, snapshot: Uint8Array | SolveSource, link: BaselineLink | null = null, transfer = 0) {
    const source = snapshot instanceof Uint8Array ? { kind: "saved" as const, config, snapshot } : { kind: "file" as const, config, from: snapshot };
    return this.ask("baseline", { source, link, transfer });
  }
  baselineView(path: Path) {
    return this.ask("baselineView", { path });
  }
  view(path: Path) {
    return this.ask("view", { path });
  }
  clearBaseline(): void {
    this.tell({ type: "clearBaseline" });
  }
  solve(options: SolveOptions): void {
    this.tell({ type: "solve", options });
  }
  resetAverage(): void {
    this.tell({ type: "resetAverage" });
  }
  measure(): void {
    this.tell({ type: "measure" });
  }
  stop(): void {
    this.tell({ type: "stop" });
  }
  /** Ends the worker; pending requests are left unanswered, as their owner is gone. */
  dispose(): void {
    this.failed ??= CRASH_TEXT;
    this.pending.clear();
    this.worker?.terminate();
    this.worker = null;
  }
}
