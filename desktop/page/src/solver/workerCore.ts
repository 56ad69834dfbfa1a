// The solver worker's state and handlers, apart from the worker's globals so
// tests can drive it with a scripted engine.
import type { SolveSource } from "../transport/transfers";
import type { SpotDescription } from "../core/spot";
import { spareForSolve } from "../core/memoryLine";
import { EngineLost } from "../transport/engineRequest";
import { DESKTOP_OPS, HEADS_UP_OPS } from "../transport/operations";
import {
  budgetMb,
  NO_BASELINE,
  NO_SPOT,
  sessionMemoryMb,
  tooLargeMessage,
  type BaselineLink,
  type BaselineView,
  type Built,
  type FromWorker,
  type Path,
  type Progress,
  type Quality,
  type RequestMessage,
  type SessionInfo,
  type SolveOptions,
  type ToWorker,
} from "./protocol";
import { EngineSession, nodeBuffers, Payload, type Send } from "./session";

export interface WorkerHost {
  send: Send;
  post(message: FromWorker, transfer?: Transferable[]): void;
  now(): number;
  /** A round trip through the worker's own message queue. */
  yieldToQueue(): Promise<void>;
}

/** A refusal that carries the turn-in-buckets size of a spot that did not fit. */
class BuildRefusal extends Error {
  constructor(
    message: string,
    public turnBucketsBytes: number | undefined,
    /** The solve on screen was left as it was. */
    public solveKept = false,
  ) {
    super(message);
  }
}

/** The engine's words when a spot does not fit the memory it may take. */
const isMemoryRefusal = (text: string) => text.includes("GB available") || text.includes("ran out of memory");

const shape = (d: SpotDescription) => JSON.stringify([d.board, d.pot, d.stack, d.bigBlind, d.sizes, d.maxRaises, d.allinThreshold]);
const shortShape = (d: SpotDescription) => JSON.stringify([d.board, d.pot, d.stack]);
const linkKey = (d: SpotDescription, link: BaselineLink) => (link.from.length > 0 ? shape(d) : shortShape(d));

/**
 * Milliseconds of solving between two turns of the worker's queue: a click or a stop waits at most about this. Each
 * slice costs a round trip through the window and a turn of the engine's threads; at 50 ms that was 10-15 % of a
 * small spot's iterations (docs/benchmarks.md).
 */
export const SLICE_MS = 100;
/** How much larger one iterate request may be than the one before. */
const GROWTH = 4;
/**
 * A slice ends once this share of it has gone: a request for the last few milliseconds would cost a whole round trip
 * through the window for a few iterations, and its pace (round trip included) would shrink the next slice's request.
 */
const TAIL = 0.75;
/** Progress goes to the page at most this often while solving: each report redraws the workspace. */
const REPORT_MS = 300;
/** A floor for the pace, so a request never asks for an unbounded count. */
const MIN_ITERATION_MS = 0.001;

/**
 * An iterate or check request expected to take at least this long asks the engine to note how far it is, so a stop
 * pressed meanwhile can say so at once (an iteration cannot end early without changing what the solve computes).
 */
export const NOTED_MS = 200;
/** Progress ids of the solver worker's notes, apart from the transfers' ids (which stay below 0xffff_ff01). */
const NOTE_IDS = 0xffff_ff10;

/** Milliseconds of one measure step: a stop is heard within about this. */
export const MEASURE_STEP_MS = 300;

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class SolverWorker {
  private started = false;
  private crashed = false;
  private queue: ToWorker[] = [];
  private busy = false;

  private threads = 0;
  private memoryMb = 0;

  private current: EngineSession | null = null;
  private currentSpot: SpotDescription | null = null;
  private currentBytes = 0;
  private baseline: EngineSession | null = null;
  private baselineSpot: SpotDescription | null = null;
  private baselineBytes = 0;
  private link: BaselineLink | null = null;
  private linkKeyKept: string | null = null;

  private running = false;
  private generation = 0;
  private iteration = 0;
  private elapsedMs = 0;
  private exploitability: number | null = null;
  private measuredAt: number | null = null;
  private ev: [number, number] | null = null;
  private evAt: number | null = null;
  private settling: Quality["settling"] = null;
  private offTarget: number | null = null;
  private measuring = false;
  /** Raised to give up the measure under way. */
  private measureRun = 0;
  private measured: { done: number; of: number } | null = null;
  private failure: string | null = null;

  /** The iterations' progress id; the checks' is the next one. Even, and apart for each worker. */
  private readonly noteId = NOTE_IDS + 2 * Math.floor(Math.random() * 100);

  constructor(private host: WorkerHost) {}

  /** Every message arrives here; "init" first, the rest in arrival order after it. */
  receive(message: ToWorker): void {
    if (this.crashed) return;
    this.queue.push(message);
    this.pump();
  }

  /** The worker itself failed: treated as a lost engine. */
  fail(): void {
    this.crash();
  }

  private pump(): void {
    if (this.busy) return;
    this.busy = true;
    try {
      while (this.queue.length > 0 && !this.crashed) {
        const next = this.queue[0]!;
        if (!this.started && next.type !== "init") {
          // Messages before "init" wait for it.
          const init = this.queue.findIndex((m) => m.type === "init");
          if (init < 0) return;
          const [m] = this.queue.splice(init, 1);
          this.handle(m!);
          continue;
        }
        this.queue.shift();
        this.handle(next);
      }
    } finally {
      this.busy = false;
    }
  }

  private crash(): void {
    if (this.crashed) return;
    this.crashed = true;
    this.running = false;
    this.queue = [];
    this.host.post({ type: "crashed" });
  }

  private handle(m: ToWorker): void {
    try {
      switch (m.type) {
        case "init":
          return this.init(m.threads);
        case "clearBaseline":
          return this.clearBaseline();
        case "solve":
          return this.solve(m.options);
        case "resetAverage":
          return this.resetAverage();
        case "measure":
          return this.measure();
        case "stop":
          // One stop ends iterations and a measure alike.
          this.running = false;
          this.stopMeasuring();
          return;
        default:
          return this.answer(m);
      }
    } catch (e) {
      if (e instanceof EngineLost) return this.crash();
      // A refusal of a message without an answer of its own shows as the
      // solve's failure; thrown on, it would end the worker as a crash.
      this.failure = message(e);
      this.progress();
    }
  }

  private init(threads: number): void {
    if (this.started) return;
    this.host.send(DESKTOP_OPS.start, 0);
    if (threads > 0) this.host.send(HEADS_UP_OPS.threads, 0, new Payload().u32(threads).done());
    const system = this.host.send(HEADS_UP_OPS.system, 0);
    let value: { threads?: unknown; memoryBytes?: unknown; logicalCores?: unknown } = {};
    try {
      value = JSON.parse(new TextDecoder().decode(system.bytes)) as typeof value;
    } catch {
      // Sizes stay 0: every session then gets the 64 MiB floor and the engine's own refusal says more.
    }
    this.threads = Number(value.threads ?? 0) || 0;
    this.memoryMb = (Number(value.memoryBytes ?? 0) || 0) / 1_048_576;
    this.started = true;
    this.host.post({ type: "started", threads: this.threads, logicalCores: Number(value.logicalCores ?? 0) || 0 });
  }

  private answer(m: RequestMessage): void {
    let value: unknown;
    let transfer: Transferable[] = [];
    try {
      [value, transfer] = this.request(m);
    } catch (e) {
      if (e instanceof EngineLost) throw e;
      if (e instanceof AlreadyAnswered) return;
      const error: FromWorker = { type: "error", id: m.id, message: message(e) };
      if (e instanceof BuildRefusal && e.turnBucketsBytes !== undefined) error.turnBucketsBytes = e.turnBucketsBytes;
      if (e instanceof BuildRefusal && e.solveKept) error.solveKept = true;
      this.host.post(error);
      return;
    }
    this.host.post({ type: "reply", id: m.id, value }, transfer);
  }

  private need(): EngineSession {
    if (!this.current) throw new Error(NO_SPOT);
    return this.current;
  }

  private request(m: RequestMessage): [unknown, Transferable[]] {
    switch (m.type) {
      case "build": {
        const session = this.createBeside(m.config);
        this.dropCurrent();
        this.current = session;
        this.currentSpot = m.config;
        const built = this.built(this.current);
        this.currentBytes = built.info.memoryBytes;
        return [built, builtBuffers(built)];
      }
      case "estimate": {
        // Sized as "build" would create it: the spot on screen is dropped first, the baseline stays.
        const otherBytes = this.baseline ? this.baselineBytes : 0;
        const config = { ...m.config, maxMemoryMb: this.budgetFor(otherBytes) };
        const e = EngineSession.estimate(this.host.send, config);
        const freed = this.current ? this.currentBytes : 0;
        const availableBytes = spareForSolve(e.budgetBytes, e.freeMemoryBytes, freed);
        return [{ hands: e.hands, decisions: e.decisions, memoryBytes: e.memoryBytes, availableBytes }, []];
      }
      case "load": {
        this.dropCurrent();
        const session = this.create(m.config, "baseline");
        try {
          if (m.snapshot instanceof Uint8Array) session.restore(m.snapshot);
          else session.restoreFrom(m.snapshot, m.transfer);
        } catch (e) {
          session.free();
          throw e;
        }
        this.current = session;
        this.currentSpot = m.config;
        const built = this.built(session);
        this.currentBytes = built.info.memoryBytes;
        this.iteration = Number(built.info.iteration ?? 0);
        this.elapsedMs = m.elapsedMs;
        this.take(session.quality(), true);
        this.host.post({ type: "reply", id: m.id, value: built }, builtBuffers(built));
        this.progress();
        throw new AlreadyAnswered();
      }
      case "monker": {
        const answer = EngineSession.openMonker(this.host.send, m.file, this.budgetFor(this.currentBytes));
        return [answer, [answer.snapshot.buffer]];
      }
      case "save": {
        const bytes = this.need().snapshot(m.compact);
        return [bytes, [bytes.buffer]];
      }
      case "saveTo":
        return [this.need().snapshotTo(m.compact, m.to, m.transfer), []];
      case "equity": {
        const session = this.need();
        const count = (session.info() as { hands?: number[] }).hands?.[0] ?? 0;
        const pair = session.equity(m.path, count);
        return [pair, [pair[0].buffer, pair[1].buffer]];
      }
      case "summary":
        return [this.need().summary(), []];
      case "runouts":
        return [this.need().runouts(m.path), []];
      case "view": {
        const node = this.need().view(m.path);
        return [node, nodeBuffers(node)];
      }
      case "lock":
      case "lockRange":
      case "profile":
      case "unlock":
      case "lockHands": {
        const s = this.need();
        this.stopMeasuring();
        const code =
          m.type === "lock"
            ? s.lock(m.path, m.frequencies)
            : m.type === "lockRange"
              ? s.lockRange(m.path, m.frequencies)
              : m.type === "profile"
                ? s.profile(m.player, m.profile)
                : m.type === "unlock"
                  ? s.unlock(m.path)
                  : s.lockHands(m.path, m.hands, m.frequencies, m.fix);
        this.clearMeasures();
        this.host.post({ type: "reply", id: m.id, value: code });
        this.progress();
        throw new AlreadyAnswered();
      }
      case "baseline": {
        let spot: SpotDescription;
        let snapshot: Uint8Array | SolveSource;
        let kept = 0;
        if (m.source.kind === "current") {
          if (!this.current || !this.currentSpot) throw new Error(NO_SPOT);
          spot = this.currentSpot;
          // Engine to engine through a file the desktop program keeps: the bytes never reach the page.
          kept = this.current.snapshotTo(true, { kind: "kept" }, m.transfer);
          snapshot = { kind: "kept", id: kept };
        } else if (m.source.kind === "file") {
          spot = m.source.config;
          snapshot = m.source.from;
        } else {
          spot = m.source.config;
          snapshot = m.source.snapshot;
        }
        this.dropBaseline();
        let session: EngineSession;
        try {
          session = this.create(spot, "current");
          try {
            if (snapshot instanceof Uint8Array) session.restore(snapshot);
            else session.restoreFrom(snapshot, m.transfer);
          } catch (e) {
            session.free();
            throw e;
          }
        } finally {
          if (kept > 0) EngineSession.dropKept(this.host.send, kept);
        }
        this.baseline = session;
        this.baselineSpot = spot;
        this.link = m.link;
        this.linkKeyKept = m.link && this.currentSpot ? linkKey(this.currentSpot, m.link) : null;
        const built = this.built(session);
        this.baselineBytes = built.info.memoryBytes;
        return [built, builtBuffers(built)];
      }
      case "baselineView": {
        if (!this.baseline) throw new Error(NO_BASELINE);
        const answer = this.baselineView(m.path);
        return [answer, answer.data ? nodeBuffers(answer.data) : []];
      }
    }
  }

  private built(session: EngineSession): Built {
    const info = { ...session.info(), threads: this.threads } as SessionInfo;
    return { info, hands: [session.hands(0), session.hands(1)] };
  }

  private budgetFor(otherBytes: number): number {
    return sessionMemoryMb(budgetMb(this.memoryMb * 1_048_576), otherBytes);
  }

  /** Creates a session within the memory budget, reckoned against the other kept session. */
  private create(spot: SpotDescription, other: "baseline" | "current"): EngineSession {
    const otherBytes = other === "baseline" ? (this.baseline ? this.baselineBytes : 0) : this.current ? this.currentBytes : 0;
    const budget = budgetMb(this.memoryMb * 1_048_576);
    const config = { ...spot, maxMemoryMb: sessionMemoryMb(budget, otherBytes) };
    try {
      return EngineSession.create(this.host.send, config);
    } catch (e) {
      if (e instanceof EngineLost || !message(e).includes("GB available")) throw e;
      let turnBucketsBytes: number | undefined;
      if (config.abstraction?.turnExact) {
        try {
          const trial = EngineSession.create(this.host.send, {
            ...config,
            abstraction: { ...config.abstraction, turnExact: false },
          });
          try {
            turnBucketsBytes = Number(trial.info().memoryBytes);
          } finally {
            trial.free();
          }
        } catch (t) {
          if (t instanceof EngineLost) throw t;
        }
      }
      const reckoned = otherBytes > 0 ? other : null;
      throw new BuildRefusal(tooLargeMessage(message(e), budget, spot.maxMemoryMb, reckoned), turnBucketsBytes);
    }
  }

  /**
   * A new spot's session, built while the solve on screen still stands and runs, so that a spot the engine
   * refuses leaves that solve, its locks and its count as they were. When the two cannot fit together the
   * solve on screen goes first and the spot gets the room it would have had; a refusal then says nothing kept.
   */
  private createBeside(spot: SpotDescription): EngineSession {
    if (!this.current) return this.create(spot, "baseline");
    const held = this.currentBytes + (this.baseline ? this.baselineBytes : 0);
    try {
      return EngineSession.create(this.host.send, { ...spot, maxMemoryMb: this.budgetFor(held) });
    } catch (e) {
      if (e instanceof EngineLost) throw e;
      if (!isMemoryRefusal(message(e))) throw new BuildRefusal(message(e), undefined, true);
    }
    this.dropCurrent();
    return this.create(spot, "baseline");
  }

  private dropCurrent(): void {
    this.running = false;
    this.stopMeasuring();
    this.generation++;
    if (this.current) this.current.free();
    this.current = null;
    this.currentSpot = null;
    this.currentBytes = 0;
    this.iteration = 0;
    this.elapsedMs = 0;
    this.exploitability = null;
    this.measuredAt = null;
    this.clearMeasures();
    this.failure = null;
  }

  private dropBaseline(): void {
    if (this.baseline) this.baseline.free();
    this.baseline = null;
    this.baselineSpot = null;
    this.baselineBytes = 0;
    this.link = null;
    this.linkKeyKept = null;
  }

  private clearBaseline(): void {
    this.dropBaseline();
  }

  private clearMeasures(): void {
    this.exploitability = null;
    this.measuredAt = null;
    this.ev = null;
    this.evAt = null;
    this.settling = null;
    this.offTarget = null;
  }

  /** A check without values leaves the last ones, with their iteration, in place. */
  private takeEv(q: Quality): void {
    if (!q.ev) return;
    this.ev = q.ev;
    this.evAt = this.iteration;
  }

  /** Takes a quality record; the exploitability only when present. */
  private take(q: Quality, exploitabilityToo: boolean): void {
    this.takeEv(q);
    this.settling = q.settling;
    this.offTarget = q.offTarget;
    if (exploitabilityToo && q.exploitability !== null) {
      this.exploitability = q.exploitability;
      this.measuredAt = this.iteration;
    }
  }

  private progress(): void {
    const progress: Progress = {
      iteration: this.iteration,
      exploitability: this.exploitability,
      measuredAt: this.measuredAt,
      measuring: this.measuring,
      measured: this.measured,
      ev: this.ev,
      evAt: this.evAt,
      settling: this.settling,
      offTarget: this.offTarget,
      elapsedMs: this.elapsedMs,
      running: this.running,
      notes: this.running ? this.noteId : 0,
      failure: this.failure,
    };
    this.host.post({ type: "progress", progress });
  }

  private resetAverage(): void {
    this.stopMeasuring();
    if (this.current) {
      this.current.resetAverage();
      this.clearMeasures();
    }
    this.progress();
  }

  private measure(): void {
    if (!this.current || this.running || this.measuring) return;
    this.measuring = true;
    this.measured = null;
    this.progress();
    void this.measureLoop(this.current, ++this.measureRun);
  }

  /** A measure under way ends at its next step; the solve is untouched. */
  private stopMeasuring(): void {
    if (!this.measuring) return;
    this.measureRun++;
    this.measuring = false;
    this.measured = null;
  }

  // The engine measures in steps of about MEASURE_STEP_MS, so that the page
  // shows how far it got and a stop (or any change of the solve) is heard
  // between steps.
  private async measureLoop(session: EngineSession, run: number): Promise<void> {
    try {
      for (;;) {
        if (this.crashed) return;
        if (this.measureRun !== run) {
          // Given up: the engine lets go of what it gathered.
          if (this.current === session) session.stopMeasure();
          break;
        }
        const step = session.measureStep(MEASURE_STEP_MS);
        if ("quality" in step) {
          const q = step.quality;
          if (q.exploitability !== null) {
            this.exploitability = q.exploitability;
            this.measuredAt = this.iteration;
          }
          this.takeEv(q);
          this.offTarget = q.offTarget;
          break;
        }
        this.measured = step;
        this.progress();
        await this.host.yieldToQueue();
      }
    } catch (e) {
      if (e instanceof EngineLost) {
        this.crash();
        return;
      }
      if (this.measureRun === run) this.failure = "the measurement failed: " + message(e);
    }
    if (this.measureRun === run) {
      this.measuring = false;
      this.measured = null;
    }
    if (!this.crashed) this.progress();
  }

  private solve(options: SolveOptions): void {
    if (!this.current || this.running) return;
    this.stopMeasuring();
    const generation = ++this.generation;
    this.running = true;
    this.failure = null;
    this.progress();
    void this.loop(generation, options);
  }

  private async loop(generation: number, { maxIterations, targetPct, pot }: SolveOptions): Promise<void> {
    let sinceCheck = Infinity;
    let checkCost = 0;
    // Unknown at first: the first request asks for one iteration.
    let perIteration = Infinity;
    let asked = 1;
    let reported = -Infinity;
    // The iteration of the last quality check, whatever figures it had.
    let checkedAt = -1;
    try {
      while (this.running && this.generation === generation && this.current && !this.crashed) {
        const session = this.current;
        const start = this.host.now();
        do {
          // As many iterations a request as fit in the rest of the slice at
          // the last request's pace (round trip included), growing at most
          // GROWTH-fold a request: one iteration of a small spot is far
          // shorter than a round trip through the window, which would
          // otherwise set the pace.
          const left = SLICE_MS - (this.host.now() - start);
          const n = Math.max(1, Math.min(Math.floor(left / perIteration), asked * GROWTH, maxIterations - this.iteration));
          const sent = this.host.now();
          this.iteration = session.iterate(n, perIteration >= NOTED_MS ? this.noteId : 0);
          asked = n;
          perIteration = Math.max((this.host.now() - sent) / n, MIN_ITERATION_MS);
        } while (this.host.now() - start < SLICE_MS * TAIL && this.iteration < maxIterations);
        const run = this.host.now() - start;
        this.elapsedMs += run;
        sinceCheck += run;
        const limit = this.iteration >= maxIterations;
        if (limit || sinceCheck >= Math.max(400, 10 * checkCost)) {
          // A click that came during the slice is served first: a check takes as long as an iteration or two, and
          // the click would otherwise wait for both.
          await this.host.yieldToQueue();
          if (!this.running || this.generation !== generation || this.current !== session || this.crashed) continue;
          const before = this.host.now();
          // The first check's cost is unknown: it is noted too.
          const q = session.quality(checkCost === 0 || checkCost >= NOTED_MS ? this.noteId + 1 : 0);
          checkCost = this.host.now() - before;
          sinceCheck = 0;
          checkedAt = this.iteration;
          this.take(q, true);
          // Only this check's own figure may stop the loop: an older one may
          // come from a Measure at another iteration.
          const met =
            q.exploitability !== null &&
            (100 * q.exploitability) / pot <= targetPct &&
            (q.offTarget === null || q.offTarget <= 1);
          if (limit || met) this.running = false;
          reported = -Infinity;
        }
        const now = this.host.now();
        if (now - reported >= REPORT_MS) {
          reported = now;
          this.progress();
        }
        await this.host.yieldToQueue();
      }
      // A stop comes between checks: the figures on screen would be an older iteration's, shown as the last word
      // on a solve that is no longer running. One check now makes them this iteration's; on a large spot it takes
      // as long as an iteration, so it is noted as the loop's checks are, for the bar to say how far it is.
      const session = this.current;
      if (this.generation === generation && session && !this.crashed && checkedAt !== this.iteration && this.iteration > 0)
        this.take(session.quality(checkCost === 0 || checkCost >= NOTED_MS ? this.noteId + 1 : 0), true);
    } catch (e) {
      if (e instanceof EngineLost) {
        this.crash();
        return;
      }
      this.failure = message(e);
      if (this.generation === generation) this.running = false;
    }
    if (this.generation === generation && !this.crashed) {
      this.running = false;
      this.progress();
    }
  }

  private baselineView(path: Path): BaselineView {
    if (!this.current || !this.currentSpot || !this.baseline || !this.baselineSpot) return { data: null, reason: NO_BASELINE };
    const current = this.current;
    const baseline = this.baseline;
    try {
      let rest: Path;
      let mapped: Path;
      if (!this.link) {
        if (shape(this.currentSpot) !== shape(this.baselineSpot)) return this.mapSteps(current, baseline, [], path, []);
        return this.viewBaseline(baseline, path);
      }
      const link = this.link;
      if (linkKey(this.currentSpot, link) !== this.linkKeyKept)
        return {
          data: null,
          reason:
            link.from.length > 0
              ? "The exact turn was set beside another solve of this flop, whose lines may differ from these. Clear the baseline."
              : "The flop solve was set beside this turn with another pot or stack, so their values no longer line up. Clear the baseline.",
        };
      if (path.length < link.from.length || link.from.some((s, i) => path[i] !== s)) return { data: null, reason: link.outside };
      rest = path.slice(link.from.length);
      mapped = [...link.to];
      return this.mapSteps(current, baseline, [...link.from], rest, mapped);
    } catch (e) {
      if (e instanceof EngineLost) throw e;
      return { data: null, reason: message(e) };
    }
  }

  private mapSteps(current: EngineSession, baseline: EngineSession, prefix: Path, rest: Path, mapped: Path): BaselineView {
    for (const step of rest) {
      if (step < 0) {
        mapped.push(step);
        prefix.push(step);
        continue;
      }
      const here = current.view(prefix).meta as NodeMeta;
      const there = baseline.view(mapped).meta as NodeMeta;
      const action = here.actions?.[step];
      const index =
        action && there.kind === "decision" && there.player === here.player && there.actions
          ? there.actions.findIndex((a) => a.kind === action.kind && (a.amount ?? 0) === (action.amount ?? 0))
          : -1;
      if (index < 0)
        return { data: null, reason: "The baseline has no such action at this point: its bet sizes differ, so this line was never played there." };
      mapped.push(index);
      prefix.push(step);
    }
    return this.viewBaseline(baseline, mapped);
  }

  private viewBaseline(baseline: EngineSession, path: Path): BaselineView {
    // Values count from the node on in both solves, so a line's node reads
    // the same however far back either solve starts.
    return { data: baseline.view(path), path };
  }
}

type NodeMeta = { kind?: unknown; player?: unknown; actions?: { kind?: unknown; amount?: number }[] };

/** Thrown by handlers that posted their reply themselves before a progress record. */
class AlreadyAnswered extends Error {}

function builtBuffers(built: Built): Transferable[] {
  return [built.hands[0].buffer as ArrayBuffer, built.hands[1].buffer as ArrayBuffer];
}
