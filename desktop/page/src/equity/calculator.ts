// The calculator's control: it starts a job on one worker (exact) or on
// all of them (sampled) a moment after the last change of the inputs,
// merges the workers' latest results and stops them by the stopping rule.
// Ids make the messages of a job that was replaced harmless.
import { meetsStoppingRule, mergeResults, type EquityJob, type EquityResult } from "./methods";
import type { FromEquityWorker, ToEquityWorker } from "./workerCore";

export const DEBOUNCE_MS = 250;
export const MOST_WORKERS = 8;

export interface EquityWorkerLike {
  postMessage(message: ToEquityWorker): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<FromEquityWorker>) => void) | null;
  onerror: ((event: Event) => void) | null;
}

/** One worker per logical core but one, one to eight; a web view that does not say counts 2. */
export function workerCount(logicalCores: number | undefined): number {
  const cores = logicalCores && logicalCores > 0 ? logicalCores : 2;
  return Math.max(1, Math.min(MOST_WORKERS, cores - 1));
}

/** How the work stands: "running" while workers deal, then how it ended. */
export type Ending = "running" | "done" | "stopped";

export interface CalculatorState {
  result: EquityResult | null;
  error: string | null;
  ending: Ending;
}

export interface CalculatorOptions {
  createWorker: () => EquityWorkerLike;
  workers: number;
  onChange: (state: CalculatorState) => void;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export const WORKER_FAILED = "The equity worker stopped unexpectedly. Change an input to try again.";

export class EquityCalculator {
  private readonly pool: (EquityWorkerLike | null)[];
  private id = 0;
  private nextId = 1;
  /** Slots working the current job, and each one's latest result. */
  private slots = 0;
  private latest: (EquityResult | null)[] = [];
  private exact = false;
  private timer: unknown = null;
  private state: CalculatorState = { result: null, error: null, ending: "stopped" };
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;

  constructor(private readonly options: CalculatorOptions) {
    this.pool = Array.from({ length: Math.max(1, options.workers) }, () => null);
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = options.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));
  }

  get workers(): number {
    return this.pool.length;
  }

  /** New inputs: the running job is void; a job is started once the inputs rest. */
  change(job: EquityJob | null, exact: boolean): void {
    this.voidJob();
    this.set({ result: null, error: null, ending: "stopped" });
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
    if (!job) return;
    this.timer = this.setTimer(() => {
      this.timer = null;
      this.start(job, exact);
    }, DEBOUNCE_MS);
  }

  /** "Stop": the last merged result stays. */
  stop(): void {
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
    this.voidJob();
    if (this.state.ending === "running") this.set({ ...this.state, ending: "stopped" });
  }

  dispose(): void {
    this.stop();
    for (const w of this.pool) w?.terminate();
    this.pool.fill(null);
  }

  private start(job: EquityJob, exact: boolean): void {
    this.id = this.nextId++;
    this.exact = exact;
    this.slots = exact ? 1 : this.pool.length;
    this.latest = Array.from({ length: this.slots }, () => null);
    this.set({ result: null, error: null, ending: "running" });
    for (let slot = 0; slot < this.slots; slot++) {
      const worker = this.worker(slot);
      if (!worker) return;
      worker.postMessage({ type: "start", id: this.id, job, selfStop: false });
    }
  }

  private worker(slot: number): EquityWorkerLike | null {
    const known = this.pool[slot];
    if (known) return known;
    try {
      const made = this.options.createWorker();
      made.onmessage = (event) => this.receive(slot, event.data);
      made.onerror = () => this.fail(slot);
      this.pool[slot] = made;
      return made;
    } catch {
      this.fail(slot);
      return null;
    }
  }

  private fail(slot: number): void {
    this.pool[slot]?.terminate();
    this.pool[slot] = null;
    if (this.state.ending !== "running") return;
    this.voidJob();
    this.set({ result: this.state.result, error: WORKER_FAILED, ending: "stopped" });
  }

  private receive(slot: number, message: FromEquityWorker): void {
    if (message.id !== this.id || this.id === 0) return;
    if ("error" in message) {
      this.voidJob();
      this.set({ result: null, error: message.error, ending: "stopped" });
      return;
    }
    if (this.exact) {
      const done = message.result.done;
      if (done) this.id = 0;
      this.set({ result: message.result, error: null, ending: done ? "done" : "running" });
      return;
    }
    this.latest[slot] = message.result;
    const merged = mergeResults(this.latest);
    if (!merged) return;
    if (meetsStoppingRule(merged)) {
      this.voidJob();
      this.set({ result: { ...merged, done: true }, error: null, ending: "done" });
    } else this.set({ result: { ...merged, done: false }, error: null, ending: "running" });
  }

  private voidJob(): void {
    if (this.id === 0) return;
    this.id = 0;
    for (const w of this.pool) w?.postMessage({ type: "stop" });
  }

  private set(state: CalculatorState): void {
    this.state = state;
    this.options.onChange(state);
  }
}
