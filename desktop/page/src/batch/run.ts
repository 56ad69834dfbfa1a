// One batch run: every flop built, solved for the asked iterations,
// summarised and kept, one after another on the heads-up client. The
// workspace hands the client's progress and crash to the run while it goes.
import { buildSpot, type Draft, type SpotDescription } from "../core/spot";
import type { Built, Progress, SolveOptions } from "../solver/protocol";
import { clearKept, keptMessage, keptKey, putKept, type KeptSolve } from "./kept";
import { readSummary, type BatchReport, type ReportRow } from "./report";
import { playerNames } from "../core/cards";
import { seatNames } from "../threeway/seats";

export interface RunStatus {
  done: number;
  total: number;
  board: string;
  iteration: number;
  iterations: number;
  seconds: number;
  skipped: string[];
  unkept: string | null;
}

export interface BatchClient {
  build(config: SpotDescription): Promise<Built>;
  solve(options: SolveOptions): void;
  summary(): Promise<unknown>;
  save(compact: boolean): Promise<Uint8Array>;
  stop(): void;
}

export interface KeptStore {
  clear(): Promise<void>;
  put(record: KeptSolve): Promise<void>;
}

export const keptStore: KeptStore = { clear: clearKept, put: putKept };

export interface RunEvents {
  status(status: RunStatus): void;
  report(report: BatchReport): void;
  kept(board: string): void;
}

/** Where the time of one flop went, in ms: for the overhead figures. */
export interface FlopTimes {
  board: string;
  build: number;
  solve: number;
  summary: number;
  save: number;
  put: number;
  keptBytes: number;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * Why the spot in setup cannot be run as a batch, or null. A batch solves
 * heads-up spots on the heads-up client: a three-player draft would come back
 * as a different game, so it is refused rather than solved without its third
 * player.
 */
export function batchRefusal(draft: Draft, threePlayers: boolean): string | null {
  if (!threePlayers || draft.players !== 3) return null;
  const names = seatNames(draft);
  return `Batches solve heads-up spots, and the spot in setup has three players (${names.join(", ")}). Set it to two players under Edit spot to solve these flops, or solve this spot on one flop in Study.`;
}

/** The spot of a flop: the draft's, with that board and the turn in buckets. */
export const flopConfig = (draft: Draft, flop: string): SpotDescription => buildSpot({ ...draft, turnExact: false, board: flop });

export class BatchRun {
  cancelled = false;
  readonly times: FlopTimes[] = [];
  private settle: (() => void) | null = null;
  private sawRunning = false;
  private crash: string | null = null;
  private elapsedMs = 0;
  // Ends a request that a stop or a lost client leaves unanswered: a disposed client never answers.
  private abort: (e: Error) => void = () => {};
  private aborted = new Promise<never>((_, reject) => (this.abort = reject));
  private status: RunStatus;

  constructor(
    private client: BatchClient,
    private events: RunEvents,
    private store: KeptStore = keptStore,
    private now: () => number = () => performance.now(),
  ) {
    this.status = { done: 0, total: 0, board: "", iteration: 0, iterations: 0, seconds: 0, skipped: [], unkept: null };
    this.aborted.catch(() => {});
  }

  private answer<T>(request: Promise<T>): Promise<T> {
    return Promise.race([request, this.aborted]);
  }

  /** The client's progress while the run goes: the iteration, and the end of the current solve. */
  progress(p: Progress): void {
    this.status = { ...this.status, iteration: p.iteration };
    this.elapsedMs = p.elapsedMs;
    this.events.status(this.status);
    if (p.running) this.sawRunning = true;
    else if (this.sawRunning) this.settle?.();
  }

  crashed(message: string): void {
    // The first word of a lost client holds: its restart that follows says nothing new.
    this.crash ??= message;
    this.settle?.();
    this.abort(new Error(this.crash));
  }

  stop(): void {
    this.cancelled = true;
    this.client.stop();
    this.settle?.();
    this.abort(new Error("The batch was stopped."));
  }

  /**
   * Solves the flops and gives the report (null when no flop was solved). A
   * failure outside a build throws; the report so far has been shown.
   */
  async run(report: BatchReport, draft: Draft, flops: readonly string[], iterations: number): Promise<BatchReport | null> {
    const sofar = { report };
    try {
      await this.runFlops(sofar, draft, flops, iterations);
    } catch (e) {
      // A stop ends the run where it was; only a failure is reported.
      if (!this.cancelled || this.crash) throw e;
    }
    return sofar.report.rows.length > 0 ? sofar.report : null;
  }

  private async runFlops(sofar: { report: BatchReport }, draft: Draft, flops: readonly string[], iterations: number) {
    let report = sofar.report;
    this.status = { ...this.status, total: flops.length, iterations };
    let keeping = true;
    try {
      await this.store.clear();
    } catch (e) {
      keeping = false;
      this.status = { ...this.status, unkept: `Solves are not kept in this browser: ${keptMessage(e)}` };
    }
    for (const flop of flops) {
      if (this.cancelled) break;
      this.status = { ...this.status, board: flop, iteration: 0 };
      this.events.status(this.status);
      const started = this.now();
      let config: SpotDescription;
      let built: Built;
      try {
        config = flopConfig(draft, flop);
        built = await this.answer(this.client.build(config));
      } catch (e) {
        if (this.crash) throw new Error(this.crash);
        if (this.cancelled) break;
        this.status = { ...this.status, skipped: [...this.status.skipped, `${flop} (${messageOf(e)})`], done: this.status.done + 1 };
        this.events.status(this.status);
        continue;
      }
      if (this.cancelled) break;
      const builtAt = this.now();
      const finished = new Promise<void>((resolve) => (this.settle = resolve));
      this.sawRunning = false;
      this.elapsedMs = 0;
      this.client.solve({ maxIterations: iterations, targetPct: 0, pot: draft.pot });
      await finished;
      this.settle = null;
      if (this.crash) throw new Error(this.crash);
      if (this.cancelled) break;
      const solvedAt = this.now();
      const summary = readSummary(await this.answer(this.client.summary()));
      const summarisedAt = this.now();
      const seconds = (summarisedAt - started) / 1000;
      const row: ReportRow = { board: flop, hands: built.info.hands.map(Number), iterations, seconds, summary };
      report = { ...report, rows: [...report.rows, row] };
      sofar.report = report;
      const times: FlopTimes = {
        board: flop, build: builtAt - started, solve: solvedAt - builtAt, summary: summarisedAt - solvedAt, save: 0, put: 0, keptBytes: 0,
      };
      if (keeping) keeping = await this.keep(report.id, flop, config, iterations, times);
      this.times.push(times);
      this.status = { ...this.status, done: this.status.done + 1, seconds: this.status.seconds + seconds };
      this.events.status(this.status);
      this.events.report(report);
    }
  }

  /** Keeps a flop's solve, whole or else compact; false once neither could be stored. */
  private async keep(id: string, flop: string, config: SpotDescription, iterations: number, times: FlopTimes): Promise<boolean> {
    const base = { key: keptKey(id, flop), report: id, board: flop, config, iteration: iterations };
    let failure: unknown = null;
    for (const compact of [false, true]) {
      try {
        const t0 = this.now();
        const snapshot = await this.answer(this.client.save(compact));
        const t1 = this.now();
        await this.store.put({ ...base, elapsedMs: this.elapsedMs, compact, snapshot });
        times.save += t1 - t0;
        times.put += this.now() - t1;
        times.keptBytes = snapshot.length;
        this.events.kept(flop);
        return true;
      } catch (e) {
        if (this.crash) throw new Error(this.crash);
        if (this.cancelled) throw e;
        failure = e;
      }
    }
    this.status = { ...this.status, unkept: `From ${flop} on, solves are not kept in this browser: ${keptMessage(failure)}` };
    return false;
  }
}

/** A new report for a draft: its first flop's spot with the board left empty. */
export function newReport(draft: Draft, firstFlop: string, now = Date.now()): BatchReport {
  const config = flopConfig(draft, firstFlop);
  return {
    app: "Quorvanta",
    kind: "batch",
    version: 1,
    config: { ...config, board: "" } as unknown as BatchReport["config"],
    names: playerNames(draft.names),
    id: String(now),
    rows: [],
  };
}
