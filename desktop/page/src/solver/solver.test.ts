import { describe, expect, it } from "vitest";
import { defaultDraft, buildSpot, type SpotDescription } from "../core/spot";
import { SolverClient, type SolverError, type WorkerLike } from "./client";
import { FakeEngine, inProcessWorker } from "./fakeEngine";
import {
  budgetMb,
  CRASH_TEXT,
  NO_BASELINE,
  NO_SPOT,
  sessionMemoryMb,
  threadsToAsk,
  tooLargeMessage,
  UNREADABLE,
  type Progress,
} from "./protocol";
import { decodeNode, EngineSession } from "./session";
import { SLICE_MS } from "./workerCore";

const GiB = 2 ** 30;
const tick = () => new Promise<void>((r) => setTimeout(r, 0));

/** A client whose worker runs in process against the fake engine, messages crossing by timers. */
function harness(engine = new FakeEngine(), threads = 0, processors = 8) {
  const stand = inProcessWorker(engine);
  const progress: Progress[] = [];
  const crashes: string[] = [];
  const client = new SolverClient(threads, { createWorker: () => stand, processors, sharedMemory: true });
  client.onProgress = (p) => progress.push(p);
  client.onCrash = (m) => crashes.push(m);
  const settle = async (until: () => boolean = () => false, limit = 5000) => {
    for (let i = 0; i < limit && !until(); i++) await tick();
  };
  return { engine, client, progress, crashes, settle, terminated: () => stand.terminated };
}

const spot = (over: Partial<SpotDescription> = {}): SpotDescription => ({ ...buildSpot({ ...defaultDraft(), board: "QsJd8h7h" }), ...over });
const sizes = (bets: number[]) => [0, 1].map(() => [0, 1, 2].map(() => ({ bet: bets, raise: [100] })));
const last = (p: Progress[]) => p[p.length - 1]!;

describe("start", () => {
  it.each([
    [0, 8, true, 7],
    [16, 8, true, 8],
    [1, 8, true, 0],
    [0, 2, true, 0],
    [0, 1, true, 0],
    [4, 8, false, 0],
  ])("setting %i on %i processors (shared memory %s) asks for %i threads", (setting, cores, shared, n) => {
    expect(threadsToAsk(setting, cores, shared)).toBe(n);
  });

  it("sends start, threads and system before any other request, which waits for them", async () => {
    const h = harness(new FakeEngine(), 0, 8);
    const built = h.client.build(spot());
    await built;
    expect(h.engine.ops().slice(0, 4)).toEqual([0, 20, 22, 1]);
    expect(new DataView(h.engine.sent[1]!.payload.buffer).getUint32(0, true)).toBe(7);
    expect((await built).info.threads).toBe(7);
    expect([h.client.engineThreads, h.client.logicalCores, h.client.processors]).toEqual([7, 8, 8]);
  });

  it("sends no threads when one is asked for", async () => {
    const h = harness(new FakeEngine(), 1, 8);
    await h.client.build(spot());
    expect(h.engine.ops().slice(0, 3)).toEqual([0, 22, 1]);
  });
});

describe("memory budget", () => {
  it("is four fifths of the memory, less the other kept session, at least 64 MiB", () => {
    expect(budgetMb(16 * GiB)).toBe(13107);
    expect(sessionMemoryMb(budgetMb(16 * GiB), 2 * GiB)).toBe(11059);
    expect(sessionMemoryMb(100, 2 * GiB)).toBe(64);
  });

  it.each([
    [16 * GiB, null, "Too big."],
    [3 * GiB, null, "Too big. On this device the solver is given at most 2.6 GB."],
    [16 * GiB, "baseline" as const, "Too big. The baseline kept for comparing takes room too; clear it to make more."],
    [16 * GiB, "current" as const, "Too big. The spot being solved takes room too."],
  ])("a spot that does not fit with %i bytes (%s reckoned)", (memory, other, text) => {
    expect(tooLargeMessage("Too big.", budgetMb(memory), 3000, other)).toBe(text);
  });

  it("builds with maxMemoryMb reckoned against a kept baseline", async () => {
    const h = harness();
    h.engine.sessionBytes = () => 2 * GiB;
    await h.client.build(spot());
    await h.client.keepBaseline();
    await h.client.build(spot());
    const creates = h.engine.sent.filter((s) => s.op === 1).map((s) => JSON.parse(new TextDecoder().decode(s.payload)).maxMemoryMb);
    // The third is built beside the solve on screen, which it replaces only once built: both take room.
    expect(creates).toEqual([13107, 13107 - 2048, 13107 - 4096]);
  });

  it.each([
    ["the whole figure", 0.5],
    ["the whole figure, stores nearly all of it", 0.99],
  ])("sizes and reckons a session by %s, not by its stores alone", async (_what, share) => {
    const h = harness();
    h.engine.sessionBytes = () => 2 * GiB;
    h.engine.storeShare = share;
    await expect(h.client.estimate(spot())).resolves.toMatchObject({ memoryBytes: 2 * GiB });
    const built = await h.client.build(spot());
    expect(built.info.memoryBytes).toBe(2 * GiB);
    await h.client.keepBaseline();
    await h.client.build(spot());
    const creates = h.engine.sent.filter((s) => s.op === 1).map((s) => JSON.parse(new TextDecoder().decode(s.payload)).maxMemoryMb);
    expect(creates).toEqual([13107, 13107 - 2048, 13107 - 4096]);
  });

  it("a spot that fits only in the room of the solve on screen is built once that solve is freed", async () => {
    const h = harness();
    h.engine.sessionBytes = () => 2 * GiB;
    h.engine.refuseSpot = (s) => ((s.maxMemoryMb ?? 0) < 10_000 ? "This spot needs about 10.0 GB, more than the 9.4 GB available." : null);
    await h.client.build(spot());
    await h.client.keepBaseline();
    const first = [...h.engine.sessions.keys()];
    await h.client.build(spot());
    const creates = h.engine.sent.filter((s) => s.op === 1).map((s) => JSON.parse(new TextDecoder().decode(s.payload)).maxMemoryMb);
    expect(creates.slice(2)).toEqual([13107 - 4096, 13107 - 2048]);
    // The baseline and the new spot; the old solve went to make the room.
    expect(h.engine.sessions.size).toBe(2);
    expect(first.filter((id) => h.engine.sessions.has(id))).toHaveLength(1);
  });

  it("a spot refused for another reason leaves the solve on screen in its session, and says so", async () => {
    const h = harness();
    await h.client.build(spot());
    const before = [...h.engine.sessions.keys()];
    h.engine.refuseSpot = () => "first-to-act range: 'AsAsKdQd' uses the same card twice";
    const error = await h.client.build(spot()).then(() => null, (e: unknown) => e as SolverError);
    expect([error?.message, error?.solveKept, [...h.engine.sessions.keys()]]).toEqual([
      "first-to-act range: 'AsAsKdQd' uses the same card twice", true, before]);
    await expect(h.client.view([])).resolves.toMatchObject({ path: [] });
  });

  it("reports the turn-in-buckets size of an exact turn that does not fit, and frees the trial", async () => {
    const h = harness();
    h.engine.memoryBytes = 3 * GiB;
    h.engine.refuseSpot = (s) => (s.abstraction?.turnExact ? "The spot needs 9.1 GB, 2.4 GB available." : null);
    h.engine.sessionBytes = () => 123_456_789;
    const flop = buildSpot({ ...defaultDraft(), board: "QsJd8h", turnExact: true });
    const error = await h.client.build(flop).then(() => ({ message: "built", turnBucketsBytes: undefined }), (e: unknown) => e as { message: string; turnBucketsBytes?: number });
    expect(error.message).toBe("The spot needs 9.1 GB, 2.4 GB available. On this device the solver is given at most 2.6 GB.");
    expect(error.turnBucketsBytes).toBe(123_456_789);
    expect(h.engine.sessions.size).toBe(0);
  });

  it("passes other refusals unchanged, without a size", async () => {
    const h = harness();
    h.engine.refuseSpot = () => "The board repeats a card.";
    const error = await h.client.build(spot()).then(() => ({ message: "built", turnBucketsBytes: undefined }), (e: unknown) => e as { message: string; turnBucketsBytes?: number });
    expect(error.message).toBe("The board repeats a card.");
    expect(error.turnBucketsBytes).toBeUndefined();
  });
});

describe("solve loop", () => {
  it("runs to a limit of 300 exactly, and the last progress says not running", async () => {
    const h = harness();
    await h.client.build(spot());
    h.client.solve({ maxIterations: 300, targetPct: 0.1, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    expect(last(h.progress)).toMatchObject({ iteration: 300, running: false, exploitability: 10, measuredAt: 300 });
    expect(h.engine.iterationsAsked()).toBe(300);
    // Slices of several iterations a request after the first; checks rationed to one per 400 ms, plus the last.
    expect(h.engine.ops().filter((op) => op === 5).length).toBeLessThan(300);
    const checks = h.engine.ops().filter((op) => op === 7).length;
    expect(checks).toBeGreaterThanOrEqual(8);
    expect(checks).toBeLessThanOrEqual(9);
  });

  it("asks for many iterations a request when one iteration is far shorter than a request, never past the limit", async () => {
    const h = harness();
    h.engine.iterationMs = 0.01;
    await h.client.build(spot());
    h.client.solve({ maxIterations: 5000, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    expect(last(h.progress).iteration).toBe(5000);
    expect(h.engine.iterationsAsked()).toBe(5000);
    // The pace is learnt within a few requests, then a request fills the rest of a slice.
    expect(h.engine.ops().filter((op) => op === 5).length).toBeLessThan(12);
  });

  it("spends one round trip a slice once the pace is known, and reports at most every 300 ms", async () => {
    const h = harness();
    // A small river spot through the window: 20 µs an iteration, 1 ms a round trip.
    h.engine.iterationMs = 0.02;
    h.engine.requestMs = 1;
    await h.client.build(spot());
    const from = h.engine.clock;
    h.client.solve({ maxIterations: 200_000, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running, 50_000);
    expect(last(h.progress).iteration).toBe(200_000);
    const ms = h.engine.clock - from;
    const iterate = h.engine.ops().filter((op) => op === 5).length;
    // About 4 s of work in slices: a few requests to learn the pace, then one a slice. A request for a slice's last
    // milliseconds (a round trip for a handful of iterations) would make it two or more.
    expect(iterate).toBeLessThan((ms / SLICE_MS) * 1.2 + 8);
    expect(ms).toBeLessThan(200_000 * 0.02 * 1.05);
    const running = h.progress.filter((p) => p.running).length;
    expect(running).toBeLessThanOrEqual(ms / 300 + 12);
  });

  it("serves a view asked during a slice before that slice's check", async () => {
    const h = harness();
    // One iteration a slice, and the first slice ends with a check.
    h.engine.iterationMs = 150;
    await h.client.build(spot());
    const send = h.engine.send;
    let viewed: Promise<unknown> | null = null;
    h.engine.send = (op, arg, payload) => {
      viewed ??= op === 5 ? h.client.view([]) : null;
      return send(op, arg, payload);
    };
    const from = h.engine.sent.length;
    h.client.solve({ maxIterations: 3, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    await viewed;
    expect(h.engine.ops().slice(from, from + 3)).toEqual([5, 9, 7]);
    expect(last(h.progress)).toMatchObject({ iteration: 3, measuredAt: 3 });
  });

  it("asks the engine to note how far a long iteration or check is, never a short one, and says under which id", async () => {
    const noted = (s: { payload: Uint8Array }, at: number) =>
      s.payload.length >= at + 4 ? new DataView(s.payload.buffer).getUint32(at, true) : 0;
    for (const [iterationMs, long] of [[0.05, false], [900, true]] as const) {
      const h = harness();
      h.engine.iterationMs = iterationMs;
      await h.client.build(spot());
      const from = h.engine.sent.length;
      h.client.solve({ maxIterations: 40, targetPct: 0, pot: 54 });
      await h.settle(() => h.progress.length > 1 && !last(h.progress).running, 50_000);
      const sent = h.engine.sent.slice(from);
      const iterates = sent.filter((s) => s.op === 5).map((s) => noted(s, 4));
      const checks = sent.filter((s) => s.op === 7).map((s) => noted(s, 0));
      const id = h.progress.find((p) => p.running)!.notes!;
      expect(id).toBeGreaterThan(0xffff_ff00);
      expect(last(h.progress).notes).toBe(0);
      // The first request's pace is unknown: it is noted either way; the first check too.
      expect(iterates[0]).toBe(id);
      expect(checks[0]).toBe(id + 1);
      expect(iterates.slice(1).every((n) => n === (long ? id : 0))).toBe(true);
    }
  });

  // After a stop the loop measures the iteration it stopped at: on a large spot that takes as long as an iteration,
  // and the bar must say how far it is, so the check is noted as the loop's own are.
  it.each([
    // Stopped after the first check, whose cost is unknown until it is made (it is noted either way).
    ["long", 900, 300, 5, true],
    ["short", 0.05, 1, 40, false],
  ] as const)("the check after a stop, when checks are %s, is noted as they are", async (_kind, iterationMs, requestMs, stopAt, noted) => {
    const h = harness();
    h.engine.iterationMs = iterationMs;
    h.engine.requestMs = requestMs;
    await h.client.build(spot());
    const send = h.engine.send;
    let iterates = 0;
    let stoppedAt = -1;
    h.engine.send = (op, arg, payload) => {
      if (op === 5 && ++iterates === stopAt) {
        h.client.stop();
        stoppedAt = h.engine.sent.length;
      }
      return send(op, arg, payload);
    };
    h.client.solve({ maxIterations: 100_000, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running, 50_000);
    const id = h.progress.find((p) => p.running)!.notes!;
    const closing = h.engine.sent.at(-1)!;
    // The slice in flight runs out, then one check.
    expect(h.engine.sent.slice(stoppedAt).map((s) => s.op).filter((op) => op !== 5)).toEqual([7]);
    expect(closing.op).toBe(7);
    expect(closing.payload.length >= 4 ? new DataView(closing.payload.buffer).getUint32(0, true) : 0).toBe(noted ? id + 1 : 0);
  });

  // A stop is heard between slices, most often long after the last check: the figures it leaves must be those of
  // the iteration it stopped at, as a save and reopen at that count would read them.
  it.each([
    ["in the first slice, before any check", 1],
    ["long after the first check", 40],
  ])("a stop %s leaves figures measured at the iteration it stopped at", async (_when, stopAtRequest) => {
    const h = harness();
    h.engine.exploitabilityAt = (i) => 100 / (i + 1);
    h.engine.iterationMs = 15;
    await h.client.build(spot());
    const send = h.engine.send;
    let iterates = 0;
    h.engine.send = (op, arg, payload) => {
      if (op === 5 && ++iterates === stopAtRequest) h.client.stop();
      return send(op, arg, payload);
    };
    h.client.solve({ maxIterations: 100_000, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    const end = last(h.progress);
    expect(end.iteration).toBeGreaterThan(0);
    expect(end).toMatchObject({ running: false, measuredAt: end.iteration, exploitability: 100 / (end.iteration + 1), ev: [1, -1], evAt: end.iteration });
    expect(h.engine.ops().at(-1)).toBe(7);
    // Every check takes both figures: the values are dated as the exploitability is, on every record.
    const dated = h.progress.filter((p) => p.ev !== null);
    expect(dated.length).toBeGreaterThan(0);
    for (const p of dated) expect(p.evAt).toBe(p.measuredAt);
  });

  it("a stop right after a check asks for no second one", async () => {
    const h = harness();
    h.engine.iterationMs = 150;
    await h.client.build(spot());
    const send = h.engine.send;
    h.engine.send = (op, arg, payload) => {
      if (op === 7) h.client.stop();
      return send(op, arg, payload);
    };
    h.client.solve({ maxIterations: 100_000, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    expect(h.engine.ops().filter((op) => op === 7)).toHaveLength(1);
    expect(last(h.progress)).toMatchObject({ running: false, measuredAt: last(h.progress).iteration });
  });

  it("stops at the target, 0.1 % of the pot", async () => {
    const h = harness();
    h.engine.exploitabilityAt = (i) => (i >= 100 ? 0.054 : 1);
    await h.client.build(spot());
    h.client.solve({ maxIterations: 300, targetPct: 0.1, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    expect(last(h.progress).iteration).toBeGreaterThanOrEqual(100);
    expect(last(h.progress).iteration).toBeLessThan(300);
  });

  it("does not stop on an older measured figure when the check itself has none", async () => {
    const h = harness();
    h.engine.exploitabilityAt = () => NaN;
    h.engine.measureExploitability = 0.001;
    await h.client.build(spot());
    h.client.measure();
    h.client.solve({ maxIterations: 30, targetPct: 0.1, pot: 54 });
    await h.settle(() => h.progress.length > 3 && !last(h.progress).running);
    expect(last(h.progress)).toMatchObject({ iteration: 30, exploitability: 0.001, measuredAt: 0 });
  });

  it("ignores a second solve while the loop runs; stop then solve gives one loop", async () => {
    const h = harness();
    await h.client.build(spot());
    h.client.solve({ maxIterations: 200, targetPct: 0, pot: 54 });
    h.client.solve({ maxIterations: 200, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.some((p) => p.iteration >= 20));
    h.client.stop();
    h.client.solve({ maxIterations: 200, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 2 && !last(h.progress).running && last(h.progress).iteration >= 200);
    // The stopped loop ends at its next turn without a record of its own.
    expect(h.progress.filter((p) => !p.running)).toHaveLength(1);
    expect(last(h.progress).iteration).toBe(200);
    expect(h.engine.iterationsAsked()).toBe(200);
  });

  it("stops with the failure text on a refusal inside the loop", async () => {
    const engine = new FakeEngine();
    const h = harness(engine);
    await h.client.build(spot());
    engine.exploitabilityAt = () => {
      throw new Error("The game failed.");
    };
    h.client.solve({ maxIterations: 100, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    expect(last(h.progress)).toMatchObject({ running: false, failure: "The game failed." });
  });
});

describe("requests", () => {
  it("a refused reset shows as the failure, without a crash", async () => {
    const h = harness();
    await h.client.build(spot());
    h.engine.refuse.add(6);
    h.client.resetAverage();
    await h.settle(() => h.progress.length > 0);
    expect(last(h.progress).failure).toBe("The game refused.");
    expect(h.crashes).toEqual([]);
    expect(await h.client.unlock(null)).toBe(2);
  });

  it("needs a spot, and a baseline for baselineView", async () => {
    const h = harness();
    await expect(h.client.view([])).rejects.toThrow(NO_SPOT);
    await expect(h.client.lock([], null)).rejects.toThrow(NO_SPOT);
    await expect(h.client.baselineView([])).rejects.toThrow(NO_BASELINE);
  });

  it("reads the root's node record: reach is one float per hand, strategy actions × the actor's hands", async () => {
    const h = harness();
    h.engine.hands = [14728, 27089];
    await h.client.build(spot());
    const node = await h.client.view([]);
    expect(node.reach[0].byteLength).toBe(4 * 14728);
    expect(node.reach[1]).toHaveLength(27089);
    expect(node.meta.kind).toBe("decision");
    expect(node.strategy.byteLength).toBe(3 * 14728 * 4);
    expect(node.ev[1][0]).toBe(2);
    expect(node.lockedHands).toHaveLength(14728);
  });

  it("refuses an answer whose blocks do not fill it exactly", async () => {
    const h = harness();
    await h.client.build(spot());
    h.engine.viewTail = new Uint8Array([1, 2, 3, 4]);
    await expect(h.client.view([])).rejects.toThrow(UNREADABLE);
    const good = new FakeEngine();
    good.sessions.set(1, { spot: spot(), iteration: 0, restored: null });
    const bytes = good.send(9, 1, new Uint8Array(4)).bytes;
    expect(() => decodeNode([], bytes.subarray(0, bytes.length - 1))).toThrow(UNREADABLE);
  });

  it("unlock(null) sends the all flag and an empty path", async () => {
    const h = harness();
    await h.client.build(spot());
    expect(await h.client.unlock(null)).toBe(2);
    const sent = h.engine.sent.find((s) => s.op === 14)!;
    expect([...sent.payload]).toEqual([1, 0, 0, 0, 0, 0, 0, 0]);
  });

  it("lays out lock, profile and hand-lock payloads", () => {
    const engine = new FakeEngine();
    engine.sessions.set(1, { spot: spot(), iteration: 0, restored: null });
    const s = new EngineSession(engine.send, 1);
    s.lock([0, -5], null);
    s.profile(1, null);
    s.lockHands([2], [7, 9], [0.5], true);
    const [lock, profile, hands] = engine.sent.map((x) => new DataView(x.payload.buffer));
    expect([lock!.getUint32(0, true), lock!.getInt32(4, true), lock!.getInt32(8, true), lock!.getUint32(12, true)]).toEqual([2, 0, -5, 0]);
    expect(Array.from({ length: 7 }, (_, i) => (i === 0 || i === 6 ? profile!.getUint32(4 * i, true) : profile!.getFloat32(4 * i, true)))).toEqual([1, 1, 1, 1, 0, 0, 0]);
    expect(Array.from({ length: 8 }, (_, i) => (i === 6 ? hands!.getFloat32(4 * i, true) : hands!.getUint32(4 * i, true)))).toEqual([1, 2, 2, 7, 9, 1, 0.5, 1]);
  });

  it("clears the measures after a lock and sends progress", async () => {
    const h = harness();
    await h.client.build(spot());
    h.client.solve({ maxIterations: 10, targetPct: 0, pot: 54 });
    await h.settle(() => h.progress.length > 1 && !last(h.progress).running);
    expect(last(h.progress).exploitability).toBe(10);
    expect(await h.client.lock([], [1, 0, 0])).toBe(2);
    await h.settle(() => last(h.progress).exploitability === null, 20);
    expect(last(h.progress)).toMatchObject({ exploitability: null, ev: null, iteration: 10 });
  });
});

describe("baseline mapping", () => {
  it("maps every path unchanged beside the same spot", async () => {
    const h = harness();
    await h.client.build(spot({ sizes: sizes([50, 100]) }));
    await h.client.keepBaseline();
    for (const path of [[], [0], [2, 1], [0, -3]]) {
      const view = await h.client.baselineView(path);
      expect(view.data && view.path).toEqual(path);
    }
  });

  it("maps check and call lines beside other bet sizes and refuses a size the baseline lacks", async () => {
    const h = harness();
    await h.client.build(spot({ sizes: sizes([50, 100]) }));
    await h.client.baselineFromSave(spot({ sizes: sizes([100]) }), new Uint8Array([1]));
    expect(await h.client.baselineView([0, 0])).toMatchObject({ path: [0, 0] });
    expect(await h.client.baselineView([2])).toMatchObject({ path: [1] });
    expect(await h.client.baselineView([1])).toEqual({
      data: null,
      reason: "The baseline has no such action at this point: its bet sizes differ, so this line was never played there.",
    });
  });

  it("gives the link's reasons", async () => {
    const h = harness();
    await h.client.build(spot());
    const link = { from: [0], to: [0], outside: "Outside the turn." };
    await h.client.keepBaseline(link);
    expect(await h.client.baselineView([1])).toEqual({ data: null, reason: "Outside the turn." });
    const mapped = await h.client.baselineView([0, 0]);
    expect(mapped.data && mapped.path).toEqual([0, 0]);
    await h.client.build(spot({ pot: 60 }));
    expect(await h.client.baselineView([0])).toEqual({
      data: null,
      reason: "The exact turn was set beside another solve of this flop, whose lines may differ from these. Clear the baseline.",
    });
    await h.client.keepBaseline({ ...link, from: [] });
    await h.client.build(spot({ stack: 10 }));
    expect((await h.client.baselineView([0])).data).toBeNull();
    h.client.clearBaseline();
    await expect(h.client.baselineView([])).rejects.toThrow(NO_BASELINE);
  });
});

describe("crash", () => {
  it("rejects every pending request with the crash text and calls onCrash once", async () => {
    const h = harness();
    await h.client.build(spot());
    h.engine.lose.add(9);
    const pending = [h.client.view([]), h.client.view([0]), h.client.save(false)];
    const results = await Promise.allSettled(pending);
    expect(results.map((r) => (r.status === "rejected" ? (r.reason as Error).message : "answered"))).toEqual([CRASH_TEXT, CRASH_TEXT, CRASH_TEXT]);
    await h.settle(undefined, 20);
    expect(h.crashes).toEqual([CRASH_TEXT]);
    expect(h.terminated()).toBe(1);
    await expect(h.client.summary()).rejects.toThrow(CRASH_TEXT);
  });

  it("a lost engine inside the loop crashes once", async () => {
    const h = harness();
    await h.client.build(spot());
    h.engine.lose.add(7);
    h.client.solve({ maxIterations: 100, targetPct: 0, pot: 54 });
    await h.settle(() => h.crashes.length > 0);
    await h.settle(undefined, 20);
    expect(h.crashes).toHaveLength(1);
  });

  it("a worker error counts as a crash", async () => {
    const h = harness();
    const pending = h.client.build(spot());
    const stand = (h.client as unknown as { worker: WorkerLike }).worker;
    stand.onerror?.(new Event("error"));
    await expect(pending).rejects.toThrow(CRASH_TEXT);
    expect(h.crashes).toEqual([CRASH_TEXT]);
  });
});

describe("measure in steps", () => {
  const u32 = (bytes: Uint8Array) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(0, true);

  it("reports the turn cards walked, then takes the figures", async () => {
    const h = harness();
    h.engine.measureSteps = 3;
    await h.client.build(spot());
    h.client.measure();
    await h.settle(() => h.progress.length > 1 && !last(h.progress).measuring);
    expect(h.progress.filter((p) => p.measured).map((p) => p.measured)).toEqual([
      { done: 0, of: 3 },
      { done: 1, of: 3 },
      { done: 2, of: 3 },
    ]);
    expect(last(h.progress)).toMatchObject({ measuring: false, measured: null, exploitability: 0.001, measuredAt: 0 });
    const steps = h.engine.sent.filter((s) => s.op === 8);
    expect(steps).toHaveLength(4);
    expect(steps.every((s) => u32(s.payload) > 0)).toBe(true);
  });

  it("ends at a stop, with nothing measured and the engine told to give up", async () => {
    const h = harness();
    h.engine.measureSteps = 1_000_000;
    await h.client.build(spot());
    h.client.measure();
    await h.settle(() => h.progress.some((p) => (p.measured?.done ?? 0) >= 3));
    h.client.stop();
    await h.settle(() => !last(h.progress).measuring);
    expect(last(h.progress)).toMatchObject({ measuring: false, measured: null, exploitability: null, failure: null });
    const steps = h.engine.sent.filter((s) => s.op === 8);
    expect(u32(steps[steps.length - 1]!.payload)).toBe(0);
    expect(steps.length).toBeLessThan(20);
  });

  it("gives up the measure for a change of the solve, and answers that change", async () => {
    const h = harness();
    h.engine.measureSteps = 1_000_000;
    await h.client.build(spot());
    h.client.measure();
    await h.settle(() => h.progress.some((p) => (p.measured?.done ?? 0) >= 2));
    expect(await h.client.lock([], [1, 1])).toBe(2);
    await h.settle(() => !last(h.progress).measuring);
    const ops = h.engine.ops();
    expect(ops.indexOf(11)).toBeLessThan(ops.lastIndexOf(8));
    expect(last(h.progress).measuring).toBe(false);
  });
});
