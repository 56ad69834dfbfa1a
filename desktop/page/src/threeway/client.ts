// The page's controller of the one three-player solve the engine's three-way
// service holds. It offers what the heads-up SolverClient offers, so the
// Postflop workspace drives either without knowing which, plus saving and
// opening through the engine.
import type { SolveSource } from "../transport/transfers";
import { parseCards } from "../core/cards";
import { solveCapBytes, spareForSolve } from "../core/memoryLine";
import { readRaw } from "../core/storage";
import type { SpotDescription } from "../core/spot";
import type { BaselineView, Built, NodeRecord, Path, Profile, Progress, SessionInfo, Settling, SpotEstimate } from "../solver/protocol";
import { SolverError } from "../solver/client";
import { EngineFailure } from "../transport/postFrame";
import { splitPath, threeWayConfig } from "./config";
import { threeWayEngine, type EngineStatus, type Estimate, type SeatHands, type ThreeWayEngine } from "./engine";
import { PLAYERS, ThreeWayReader, type Shape } from "./reader";

/**
 * A solve slice. A user's request sent while one runs waits for it (the engine serves one request at a time),
 * but the desktop program tells the engine, which then ends the slice after the iteration under way; so a slice
 * can be long, and the window's cost per request (about 100 ms a slice in the workspace under load, see
 * docs/benchmarks.md) is paid rarely.
 */
export const SLICE_MS = 400;
/**
 * Progress goes to the screen at most this often (the workspace redraws on each report), also after slices a click
 * cut short. Below a slice, so a whole slice's few milliseconds of jitter never skip its report.
 */
export const REPORT_MS = 300;
export const PIECE_BYTES = 33_554_432;
export const MEASURE_SECONDS = 60;
const LOOP_POLL_MS = 20;
const WAIT_POLL_MS = 50;

export const NO_SPOT = "No three-way spot is set up.";
export const NO_BASELINE = "No baseline is kept.";
export const NO_CARD = "No card is dealt at this point.";
export const EQUITY_STOPPED = "The equity was stopped before it was worked out.";
/** About this long of equity work at a time, between the solve's slices and the clicks. */
export const EQUITY_STEP_MS = 250;
export const FLOP_LOCKS_ONLY = "In three-way spots only decisions on the flop can be locked: on the turn and river hands are grouped.";
export const NO_RANGE_LOCK =
  "In three-way spots hands are locked one by one; the range cannot be held to frequencies with the solver picking the hands.";
export const TWO_PLAYER_BASELINE = "It is a solve for two players; a three-way spot can only be set beside another three-way one.";
export const notYet = (what: string) => `${what} is not there yet for three-way spots.`;

export type Deviation = NonNullable<Progress["deviation"]>;

export interface RunoutsAnswer {
  meta: Record<string, unknown>;
  rows: { card: number; frequency: number; equity: (number | null)[]; ev: null[] }[];
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const fail = (message: string) => Promise.reject(new Error(message));

/** Told once the engine holds an opened solve (`done` 0) and after each of the `of` requests that describe it. */
type Moved = (done: number, of: number) => void;
// The estimate, each seat's hands and the root node: each its own step, as the three seats' hands together stood
// a bar still for half a second on a loaded machine.
const DESCRIBING_STEPS = 5;

export class ThreeWayClient {
  onProgress: (progress: Progress) => void = () => {};
  onCrash: (message: string) => void = () => {};

  config: SpotDescription | null = null;
  reader: ThreeWayReader | null = null;
  baseline: ThreeWayReader | null = null;
  info: SessionInfo | null = null;
  hands: Uint8Array[] = [];
  running = false;
  stopping = false;
  measuring = false;
  iteration = 0;
  elapsedMs = 0;
  ev: number[] | null = null;
  settling: Settling | null = null;
  offTarget: number | null = null;
  deviation: Deviation | null = null;
  failure: string | null = null;
  ready: Promise<void> | null = null;
  threads = 0;
  asking = 0;
  /** Counts the equity runs: a run whose number is no longer this one stops. */
  private equityRun = 0;
  profiles: (Profile | null)[] = [null, null, null];
  /**
   * Moves on with every step after which the engine has ended a running
   * measurement (a build, an open, a lock change, a profile, an average
   * reset): a measurement begun before it stops quietly.
   */
  private generation = 0;

  constructor(private readonly engine: ThreeWayEngine = threeWayEngine) {}

  /** Every failure passes here: a lost engine is started again by the next request. */
  private noteFailure(e: unknown): never {
    if (e instanceof EngineFailure) this.ready = null;
    throw e;
  }

  private startUp(): Promise<void> {
    if (this.ready) return this.ready;
    const task = (async () => {
      await this.engine.start();
      const system = await this.engine.system();
      const cores = Math.max(1, Math.floor(Number(system.logicalCores) || 1));
      let n = cores;
      const stored = Number(readRaw("preflop-threads"));
      if (Number.isInteger(stored) && stored > 0 && stored <= cores) n = stored;
      await this.engine.threads(n);
      this.threads = n;
    })();
    this.ready = task;
    task.catch(() => {
      if (this.ready === task) this.ready = null;
    });
    return task;
  }

  /** A request on the user's behalf: the solve loop waits while any is in flight. */
  private async guard<T>(work: () => Promise<T>): Promise<T> {
    this.asking++;
    try {
      return await work();
    } catch (e) {
      return this.noteFailure(e);
    } finally {
      this.asking--;
    }
  }

  private progress(): Progress {
    return {
      iteration: this.iteration,
      exploitability: null,
      measuredAt: null,
      measuring: this.measuring,
      ev: this.ev,
      settling: this.settling,
      offTarget: this.offTarget,
      elapsedMs: this.elapsedMs,
      running: this.running,
      failure: this.failure,
      deviation: this.deviation,
    };
  }

  private report(): void {
    this.onProgress(this.progress());
  }

  private bigBlind(): number {
    return this.config?.bigBlind ?? 1;
  }

  private takeStatus(status: EngineStatus): void {
    this.iteration = Number(status.iteration ?? 0);
    if (typeof status.seconds === "number") this.elapsedMs = status.seconds * 1000;
    this.ev = Array.isArray(status.value) ? status.value.map((v) => (typeof v === "number" ? v * this.bigBlind() : NaN)) : null;
    this.settling = status.settling ? { ...status.settling, turnChange: null } : null;
    this.offTarget = typeof status.offTarget === "number" ? status.offTarget : null;
  }

  private async waitForLoop(): Promise<void> {
    this.stopping = true;
    while (this.running) await sleep(WAIT_POLL_MS);
  }

  /** `asked` is told after each seat's hands (1 to 3, in the order they come) and after the root node (4). */
  private async finishBuild(config: SpotDescription, memoryBytes: number, decisions: number[], asked: (done: number) => void = () => {}): Promise<Built> {
    const reader = new ThreeWayReader(config, this.engine);
    let got = 0;
    const seats = await Promise.all([0, 1, 2].map(async (s) => {
      const hands = await this.engine.hands(s);
      asked(++got);
      return hands;
    }));
    const root = await reader.node([]);
    asked(got + 1);
    const board = parseCards(config.board) ?? [];
    const total = decisions.reduce((a, b) => a + Number(b || 0), 0);
    this.reader = reader;
    this.hands = seats.map((h) => h.cards);
    this.info = {
      hands: seats.map((h) => h.count),
      nodes: total,
      decisions: total,
      memoryBytes,
      startStreet: Math.max(0, board.length - 3),
      abstracted: true,
      resumable: true,
      iteration: this.iteration,
      locks: root.decisionsLocked,
      profiled: [0, 0],
      profiles: [...this.profiles],
      twins: 0,
      firstDeal: 52 - board.length,
      board,
      threads: this.threads,
    };
    return { info: this.info, hands: this.hands };
  }

  async build(config: SpotDescription): Promise<Built> {
    // The engine drops its game before it builds the next, so a spot it refuses for what it says is found out
    // first, by sizing it beside the solve on screen (the loop yields meanwhile): that solve then goes on as it was.
    // A measurement under way is ended by the build at once, as before, rather than left to answer first.
    if (this.reader && !this.measuring) {
      try {
        await this.guard(() => this.engine.estimate(threeWayConfig(config)));
      } catch (e) {
        if (e instanceof EngineFailure) throw e;
        throw new SolverError(messageOf(e), undefined, true);
      }
    }
    await this.waitForLoop();
    this.generation++;
    this.config = config;
    this.reader = null;
    this.iteration = 0;
    this.elapsedMs = 0;
    this.ev = this.settling = this.deviation = this.failure = this.offTarget = null;
    this.profiles = [null, null, null];
    try {
      await this.startUp();
      const made = await this.engine.create(threeWayConfig(config));
      return await this.finishBuild(config, made.memoryBytes, made.decisions);
    } catch (e) {
      return this.noteFailure(e);
    }
  }

  /**
   * The spot's memory need before a build, in the heads-up client's terms: the figure a build compares with the
   * memory available, and that memory once the solve on screen is dropped (a build drops it first; a kept
   * baseline stays). 0 available when the engine cannot tell.
   */
  estimate(config: SpotDescription): Promise<SpotEstimate> {
    return this.guard(async () => {
      await this.startUp();
      const e = await this.engine.estimate(threeWayConfig(config));
      const system = await this.engine.system();
      const free = Number(system.freeMemoryBytes) || 0;
      const freed = this.reader ? Number(this.info?.memoryBytes) || 0 : 0;
      const decisions = Array.isArray(e.decisions) ? e.decisions.reduce((a, b) => a + (Number(b) || 0), 0) : 0;
      return {
        hands: Array.isArray(e.hands) ? e.hands.map(Number) : [],
        decisions,
        memoryBytes: Number(e.requiredBytes ?? e.memoryBytes) || 0,
        availableBytes: spareForSolve(solveCapBytes(Number(system.memoryBytes) || 0), free, freed),
      };
    });
  }

  solve(_options?: unknown): void {
    if (this.running) return;
    this.running = true;
    this.stopping = false;
    void this.loop();
  }

  private async loop(): Promise<void> {
    let reported = -Infinity;
    try {
      while (!this.stopping) {
        while (this.asking > 0 && !this.stopping) await sleep(LOOP_POLL_MS);
        if (this.stopping) break;
        const status = await this.engine.iterate(SLICE_MS);
        this.takeStatus(status);
        const now = performance.now();
        if (now - reported >= REPORT_MS) {
          reported = now;
          this.report();
        }
      }
    } catch (e) {
      this.ready = null;
      this.running = false;
      this.onCrash(messageOf(e));
    } finally {
      this.running = false;
      this.report();
    }
  }

  stop(): void {
    if (this.running) this.stopping = true;
  }

  dispose(): void {
    this.stop();
  }

  resetAverage(): void {
    this.deviation = null;
    this.generation++;
    this.engine.resetAverage().catch((e: unknown) => {
      if (e instanceof EngineFailure) this.ready = null;
    });
  }

  measure(): void {
    if (this.measuring || !this.config) return;
    const wasRunning = this.running;
    this.measuring = true;
    this.failure = null;
    this.stop();
    this.report();
    void this.measureInBackground(wasRunning, this.generation);
  }

  private async measureInBackground(wasRunning: boolean, generation: number): Promise<void> {
    const current = () => generation === this.generation;
    let quiet = false;
    try {
      while (this.running) await sleep(WAIT_POLL_MS);
      if (!current()) {
        quiet = true;
        return;
      }
      await this.engine.deviationStart();
      const at = this.iteration;
      for (;;) {
        while (this.asking > 0) await sleep(LOOP_POLL_MS);
        if (!current()) {
          quiet = true;
          break;
        }
        const step = await this.engine.deviationStep(SLICE_MS);
        if (!current()) {
          quiet = true;
          break;
        }
        const seconds = Number(step.seconds ?? 0);
        const bb = this.bigBlind();
        this.deviation = {
          seats: (step.seats ?? []).map((s) => ({ gain: Number(s.gain ?? NaN) * bb, error: typeof s.error === "number" ? s.error * bb : null })),
          seconds,
          at,
          running: seconds < MEASURE_SECONDS,
        };
        this.report();
        if (seconds >= MEASURE_SECONDS) break;
      }
    } catch (e) {
      if (e instanceof EngineFailure) this.ready = null;
      // A step the engine refused because a newer step ended the measurement is no failure.
      if (current()) {
        this.failure = `The measurement stopped: ${messageOf(e)}`;
        if (this.deviation) this.deviation = { ...this.deviation, running: false };
      } else quiet = true;
    } finally {
      if (current()) await this.engine.deviationStop().catch(() => {});
      this.measuring = false;
      this.report();
      if (wasRunning && !quiet) this.solve();
    }
  }

  view(path: Path): Promise<NodeRecord> {
    const reader = this.reader;
    if (!reader) return fail(NO_SPOT);
    return this.guard(() => reader.view(path));
  }

  /**
   * Equity over every run-out, asked a step of about EQUITY_STEP_MS at a time so that the solve's slices and
   * the clicks are served in between; `onStep` hears the run-outs done of all. A newer call, or
   * `stopEquity`, ends the one under way (it rejects with EQUITY_STOPPED).
   */
  equity(path: Path, onStep?: (done: number, of: number) => void): Promise<Float32Array[]> {
    if (!this.reader) return fail(NO_SPOT);
    const { actions, cards } = splitPath(path);
    const run = ++this.equityRun;
    return (async () => {
      await this.guard(() => this.engine.equityStart(actions, cards));
      for (;;) {
        if (run !== this.equityRun) throw new Error(EQUITY_STOPPED);
        // Each step is one ask: between them the solve loop takes its slice.
        const step = await this.guard(() => this.engine.equityStep(EQUITY_STEP_MS));
        if (step.result) return step.result;
        if (run === this.equityRun) onStep?.(step.done, step.of);
        if (this.running) await sleep(2 * LOOP_POLL_MS);
      }
    })();
  }

  /** Ends the equity under way, if any; the engine drops what it had added up. */
  stopEquity(): void {
    this.equityRun++;
    void this.engine.equityDrop().catch(() => {});
  }

  async runouts(path: Path): Promise<RunoutsAnswer> {
    const reader = this.reader;
    if (!reader) return fail(NO_SPOT);
    const { actions, cards } = splitPath(path);
    const rows = await this.guard(() => this.engine.runouts(actions, cards));
    const first = rows[0];
    if (!first) throw new Error(NO_CARD);
    const view = await this.guard(() => reader.view([...path, -(first.card + 1)]));
    return {
      meta: view.meta,
      rows: rows.map((r) => ({ card: r.card, frequency: r.frequency, equity: r.equity, ev: r.equity.map(() => null) })),
    };
  }

  /**
   * A change of locks or profiles: the engine ends any measurement on it,
   * even when it refuses; after it the average restarts.
   */
  private changeLocks(send: () => Promise<{ decisions: number }>, after: () => void = () => {}): Promise<number> {
    this.generation++;
    return this.guard(async () => {
      const answer = await send();
      after();
      this.deviation = null;
      await this.engine.resetAverage();
      return answer.decisions;
    });
  }

  private lockPath(path: Path): string | null {
    if (!this.reader) return NO_SPOT;
    return path.some((s) => s < 0) ? FLOP_LOCKS_ONLY : null;
  }

  lock(path: Path, shares: number[] | null = null): Promise<number> {
    const refused = this.lockPath(path);
    if (refused) return fail(refused);
    const play = shares ? { shares } : "now";
    return this.changeLocks(() => this.engine.lock(path, null, play));
  }

  lockHands(path: Path, hands: number[], shares: number[] | null, fix: boolean): Promise<number> {
    const refused = this.lockPath(path);
    if (refused) return fail(refused);
    const play = shares ? { shares } : "now";
    return this.changeLocks(() => (fix ? this.engine.lock(path, hands, play) : this.engine.unlock({ path, hands })));
  }

  unlock(path: Path | null = null): Promise<number> {
    if (path) {
      const refused = this.lockPath(path);
      if (refused) return fail(refused);
    } else if (!this.reader) return fail(NO_SPOT);
    return this.changeLocks(
      () => this.engine.unlock(path ? { path } : {}),
      () => {
        if (!path) this.profiles = [null, null, null];
      },
    );
  }

  profile(seat: number, profile: Profile | null): Promise<number> {
    if (!this.reader) return fail(NO_SPOT);
    return this.changeLocks(
      () => this.engine.profile(seat, profile),
      () => {
        this.profiles[seat] = profile;
        this.offTarget = null;
      },
    );
  }

  lockRange(_path: Path, _frequencies: number[]): Promise<number> {
    return fail(NO_RANGE_LOCK);
  }

  summary(): Promise<never> {
    return fail(notYet("A summary"));
  }

  openMonker(_file: Uint8Array): Promise<never> {
    return fail(notYet("Opening a MonkerSolver save"));
  }

  // Saving and opening.

  save(_compact = false): Promise<Uint8Array> {
    return this.guard(async () => {
      const { bytes: size } = await this.engine.snapshot();
      const out = new Uint8Array(size);
      for (let u = 0; u < size; u += PIECE_BYTES) {
        const piece = await this.engine.snapshotPart(u, Math.min(size, u + PIECE_BYTES));
        if (piece.length !== Math.min(size, u + PIECE_BYTES) - u) throw new Error("The solve could not be read back in full from the engine.");
        out.set(piece, u);
      }
      return out;
    });
  }

  /** `transfer`: the page's transfer id, under which the engine's write progress shows. */
  saveTo(path: string, header: Uint8Array, transfer = 0): Promise<void> {
    return this.guard(async () => {
      await this.engine.saveTo(path, header, transfer);
    });
  }

  /** Sends bytes in pieces: flag 1 on the first, 2 on the last, one piece even for none. */
  private async transfer(send: (flags: number, piece: Uint8Array) => Promise<EngineStatus | null | unknown>, bytes: Uint8Array): Promise<unknown> {
    let last: unknown = null;
    let at = 0;
    do {
      const end = Math.min(bytes.length, at + PIECE_BYTES);
      const flags = (at === 0 ? 1 : 0) | (end === bytes.length ? 2 : 0);
      last = await send(flags, bytes.subarray(at, end));
      at = end;
    } while (at < bytes.length);
    return last;
  }

  /**
   * From bytes, or from a saved file where its block lies (a kept file is only ever a two-player one);
   * `transfer`: the page's transfer id, under which the engine's read progress of a file shows; `moved` is told
   * once the engine holds the solve, before the requests that describe it, and after each of them (`done` of `of`).
   */
  load(config: SpotDescription, bytes: Uint8Array | SolveSource, elapsedMs: number, transfer = 0, moved?: Moved): Promise<Built> {
    if (!(bytes instanceof Uint8Array))
      return bytes.kind === "path" ? this.loadFrom(config, bytes.path, bytes.offset, elapsedMs, transfer, moved) : fail(TWO_PLAYER_BASELINE);
    return this.open(config, elapsedMs, async () => (await this.transfer((f, p) => this.engine.restore(f, p), bytes)) as EngineStatus | null, moved);
  }

  loadFrom(config: SpotDescription, path: string, offset: number, elapsedMs: number, transfer = 0, moved?: Moved): Promise<Built> {
    return this.open(config, elapsedMs, () => this.engine.openFrom(path, offset, transfer), moved);
  }

  private async open(config: SpotDescription, elapsedMs: number, move: () => Promise<EngineStatus | null>, moved: Moved = () => {}): Promise<Built> {
    await this.waitForLoop();
    this.generation++;
    this.config = config;
    this.reader = null;
    this.deviation = null;
    this.failure = null;
    try {
      await this.startUp();
      const status = await move();
      moved(0, DESCRIBING_STEPS);
      this.offTarget = typeof status?.offTarget === "number" ? status.offTarget : null;
      this.profiles = Array.isArray(status?.profiles) ? (status.profiles.slice(0, PLAYERS) as (Profile | null)[]) : [null, null, null];
      this.iteration = Number(status?.iteration ?? 0);
      this.elapsedMs = status && typeof status.seconds === "number" ? status.seconds * 1000 : elapsedMs;
      if (status) {
        this.ev = Array.isArray(status.value) ? status.value.map((v) => (typeof v === "number" ? v * config.bigBlind : NaN)) : null;
        this.settling = status.settling ? { ...status.settling, turnChange: null } : null;
      } else {
        this.ev = null;
        this.settling = null;
      }
      const estimate: Estimate = await this.engine.estimate(threeWayConfig(config));
      moved(1, DESCRIBING_STEPS);
      const built = await this.finishBuild(config, Number(status?.memoryBytes ?? estimate.memoryBytes), estimate.decisions, (done) =>
        moved(1 + done, DESCRIBING_STEPS));
      this.report();
      return built;
    } catch (e) {
      return this.noteFailure(e);
    }
  }

  // The baseline.

  private async takeBaseline(config: SpotDescription): Promise<Built> {
    const seats: SeatHands[] = await Promise.all([0, 1, 2].map((s) => this.engine.baseline.hands(s)));
    const board = parseCards(config.board) ?? [];
    this.baseline = new ThreeWayReader(config, {
      node: (a, c) => this.engine.baseline.node(a, c),
      seats: (a, c) => this.engine.baseline.seats(a, c),
      hands: (s) => this.engine.baseline.hands(s),
    });
    const info = { ...(this.info ?? ({} as SessionInfo)), hands: seats.map((h) => h.count), board };
    return { info, hands: seats.map((h) => h.cards) };
  }

  keepBaseline(): Promise<Built> {
    const config = this.config;
    if (!config || !this.reader) return fail(NO_SPOT);
    this.baseline = null;
    return this.guard(async () => {
      await this.engine.baseline.keep();
      return this.takeBaseline(config);
    });
  }

  baselineFromSave(config: SpotDescription, bytes: Uint8Array | SolveSource): Promise<Built> {
    if (!config.third) return fail(TWO_PLAYER_BASELINE);
    if (!(bytes instanceof Uint8Array))
      return bytes.kind === "path" ? this.baselineFrom(config, bytes.path, bytes.offset) : fail(TWO_PLAYER_BASELINE);
    this.baseline = null;
    return this.guard(async () => {
      await this.transfer((f, p) => this.engine.baseline.restore(f, p), bytes);
      return this.takeBaseline(config);
    });
  }

  baselineFrom(config: SpotDescription, path: string, offset: number): Promise<Built> {
    if (!config.third) return fail(TWO_PLAYER_BASELINE);
    this.baseline = null;
    return this.guard(async () => {
      await this.engine.baseline.from(path, offset);
      return this.takeBaseline(config);
    });
  }

  baselineView(path: Path): Promise<BaselineView> {
    const baseline = this.baseline;
    const reader = this.reader;
    if (!baseline) return fail(NO_BASELINE);
    if (!reader) return fail(NO_SPOT);
    return this.guard(async () => {
      const translated: Path = [];
      for (let i = 0; i < path.length; i++) {
        const step = path[i]!;
        if (step < 0) {
          translated.push(step);
          continue;
        }
        const here = await reader.shape(path.slice(0, i));
        const there = await baseline.shape(translated);
        if (here.player !== there.player) return { data: null, reason: "In the baseline another player acts at this point." };
        const label = here.labels[step] ?? "";
        const match = matchLabel(label, there);
        if (match < 0) return { data: null, reason: `The baseline has no ${label.toLowerCase()} at this point.` };
        translated.push(match);
      }
      return { data: await baseline.view(translated), path: translated };
    });
  }

  clearBaseline(): void {
    if (!this.baseline) return;
    this.baseline = null;
    void this.guard(() => this.engine.baseline.clear()).catch(() => {});
  }
}

/** The baseline's action for a label: the same label, else the same word with the nearest number (first on a tie). */
export function matchLabel(label: string, shape: Pick<Shape, "labels">): number {
  const same = shape.labels.indexOf(label);
  if (same >= 0) return same;
  const [word, number] = splitLabel(label);
  if (number === null) return -1;
  let best = -1;
  let bestGap = Infinity;
  shape.labels.forEach((other, i) => {
    const [w, n] = splitLabel(other);
    if (w !== word || n === null) return;
    const gap = Math.abs(n - number);
    if (gap < bestGap) {
      bestGap = gap;
      best = i;
    }
  });
  return best;
}

function splitLabel(label: string): [string, number | null] {
  const blank = label.indexOf(" ");
  if (blank < 0) return [label, null];
  const n = Number(label.slice(blank + 1));
  return [label.slice(0, blank), Number.isFinite(n) ? n : null];
}
