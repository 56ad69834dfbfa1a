import { afterEach, describe, expect, it } from "vitest";
import { writeRaw, removeRaw } from "../core/storage";
import { buildSpot, defaultDraft, type SpotDescription } from "../core/spot";
import type { Progress } from "../solver/protocol";
import { EngineFailure } from "../transport/postFrame";
import { fromUtf8 } from "../transport/frame";
import { EQUITY_STOPPED, FLOP_LOCKS_ONLY, matchLabel, NO_BASELINE, NO_CARD, NO_RANGE_LOCK, NO_SPOT, notYet, PIECE_BYTES, REPORT_MS, SLICE_MS, ThreeWayClient, TWO_PLAYER_BASELINE } from "./client";
import { makeThreeWayEngine } from "./engine";
import { fakeEndpoint, json, nodeBytes } from "./testBytes";

const spot = (): SpotDescription => buildSpot({ ...defaultDraft(), board: "AsKd7c", pot: 10, bigBlind: 2, players: 3, third: "AA" });
const headsUpSpot = (): SpotDescription => buildSpot({ ...defaultDraft(), board: "AsKd7c" });

// The limit only ends a wait that failed: as long as the suite's other waits, for a busy machine.
const until = async (test: () => boolean, ms = 10_000) => {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 5));
  }
};

afterEach(() => removeRaw("preflop-threads"));

describe("three-way client: start-up and build", () => {
  it("starts once, with the stored thread count when it fits the cores", async () => {
    const cases: [string | null, number][] = [[null, 8], ["4", 4], ["9", 8], ["0", 8], ["x", 8]];
    for (const [stored, threads] of cases) {
      if (stored === null) removeRaw("preflop-threads");
      else writeRaw("preflop-threads", stored);
      const e = fakeEndpoint();
      const c = new ThreeWayClient(makeThreeWayEngine(e.post));
      const built = await c.build(spot());
      await c.build(spot());
      expect(e.ops().filter((o) => o === 0 || o === 22 || o === 20)).toEqual([0, 22, 20]);
      const sentThreads = new DataView(e.sent.find((s) => s.op === 20)!.payload.buffer).getUint32(0, true);
      expect([stored, sentThreads, built.info.threads]).toEqual([stored, threads, threads]);
    }
  });

  it("the session record after a build", async () => {
    const e = fakeEndpoint();
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    const built = await c.build(spot());
    expect(built.info).toMatchObject({ hands: [1, 1, 1], nodes: 33, decisions: 33, memoryBytes: 1234, startStreet: 0, firstDeal: 49, board: [51, 45, 20], abstracted: true });
    expect(built.hands.length).toBe(3);
    const config = JSON.parse(fromUtf8(e.sent.find((s) => s.op === 71)!.payload));
    expect([config.players, config.pot]).toEqual([3, 500]);
  });

  it("forgets the start-up after a lost engine, in a build or a view, but not after a refusal", async () => {
    const lost = () => {
      throw new EngineFailure("The three-way engine stopped, most likely for want of memory.");
    };
    const cases: [string, (c: ThreeWayClient, e: ReturnType<typeof fakeEndpoint>) => Promise<unknown>, number][] = [
      ["lost build", async (c, e) => { e.handlers[71] = lost; await c.build(spot()); }, 2],
      ["refused build", async (c, e) => { e.handlers[71] = () => { throw new Error("Give the three cards of the flop."); }; await c.build(spot()); }, 1],
      ["lost view", async (c, e) => { await c.build(spot()); e.handlers[87] = lost; await c.view([]); }, 2],
      ["lost open", async (c, e) => { e.handlers[85] = lost; await c.load(spot(), new Uint8Array(1), 0); }, 2],
      ["lost baseline", async (c, e) => { await c.build(spot()); e.handlers[90] = lost; await c.keepBaseline(); }, 2],
    ];
    for (const [name, act, starts] of cases) {
      const e = fakeEndpoint();
      const c = new ThreeWayClient(makeThreeWayEngine(e.post));
      await expect(act(c, e)).rejects.toThrow();
      e.handlers[71] = () => json({ decisions: [1, 1, 1], memoryBytes: 1 });
      await c.build(spot());
      expect([name, e.ops().filter((o) => o === 0).length]).toEqual([name, starts]);
    }
  });

  it("a failed build passes the engine's sentence on unchanged", async () => {
    const e = fakeEndpoint({ 71: () => { throw new Error("The pot and the stacks behind must both be above zero."); } });
    await expect(new ThreeWayClient(makeThreeWayEngine(e.post)).build(spot())).rejects.toThrow("The pot and the stacks behind must both be above zero.");
  });
});

describe("three-way client: refusals without a request", () => {
  it("each refusal sends nothing", async () => {
    const e = fakeEndpoint();
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await expect(c.view([])).rejects.toThrow(NO_SPOT);
    await expect(c.lock([0])).rejects.toThrow(NO_SPOT);
    await c.build(spot());
    const before = e.sent.length;
    const cases: [string, () => Promise<unknown>, string][] = [
      ["turn lock", () => c.lock([0, 0, 0, -5]), FLOP_LOCKS_ONLY],
      ["turn hand lock", () => c.lockHands([0, 0, 0, -5, 0], [1], null, true), FLOP_LOCKS_ONLY],
      ["turn unlock", () => c.unlock([0, 0, 0, -5]), FLOP_LOCKS_ONLY],
      ["range lock", () => c.lockRange([], [0.5, 0.5]), NO_RANGE_LOCK],
      ["two-player baseline from bytes", () => c.baselineFromSave(headsUpSpot(), new Uint8Array(4)), TWO_PLAYER_BASELINE],
      ["two-player baseline from a file", () => c.baselineFrom(headsUpSpot(), "/x.plosolve", 12), TWO_PLAYER_BASELINE],
      ["no baseline", () => c.baselineView([]), NO_BASELINE],
      ["summary", () => c.summary(), "A summary is not there yet for three-way spots."],
      ["MonkerSolver", () => c.openMonker(new Uint8Array(0)), notYet("Opening a MonkerSolver save")],
    ];
    for (const [name, act, message] of cases) await expect(act(), name).rejects.toThrow(message);
    expect(e.sent.length).toBe(before);
  });

  it("no card dealt is the engine's empty list, after the request", async () => {
    const e = fakeEndpoint();
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    await expect(c.runouts([])).rejects.toThrow(NO_CARD);
    expect(e.ops().at(-1)).toBe(89);
  });

  it("run-outs with rows: the meta after the first card", async () => {
    const e = fakeEndpoint({ 89: () => json([{ card: 4, frequency: 0.5, equity: [0.2, 0.3, 0.5] }, { card: 5, frequency: 0.5, equity: [0.1, 0.1, 0.8] }]) });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    const answer = await c.runouts([0, 0, 0]);
    expect((answer.meta.board as number[]).at(-1)).toBe(4);
    expect(answer.rows[1]).toEqual({ card: 5, frequency: 0.5, equity: [0.1, 0.1, 0.8], ev: [null, null, null] });
  });
});

describe("three-way client: locks", () => {
  it("a lock sends its play, then resets the average; unlocking all clears the profiles", async () => {
    const e = fakeEndpoint();
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    e.sent.length = 0;
    expect(await c.lock([0], [0.5, 0.5, 0])).toBe(1);
    expect(await c.lockHands([0], [3], null, true)).toBe(1);
    expect(await c.lockHands([0], [3], null, false)).toBe(0);
    expect(await c.profile(2, { fold: 1, raise: 1, bet: 1, betMin: 0, raiseMin: 0 })).toBe(2);
    expect(c.profiles[2]).not.toBeNull();
    expect(await c.unlock()).toBe(0);
    expect(c.profiles).toEqual([null, null, null]);
    expect(e.sent.map((s) => [s.op, s.op === 76 ? "" : fromUtf8(s.payload)])).toEqual([
      [82, '{"path":[0],"hands":null,"play":{"shares":[0.5,0.5,0]}}'], [76, ""],
      [82, '{"path":[0],"hands":[3],"play":"now"}'], [76, ""],
      [83, '{"path":[0],"hands":[3]}'], [76, ""],
      [102, '{"seat":2,"profile":{"fold":1,"raise":1,"bet":1,"betMin":0,"raiseMin":0}}'], [76, ""],
      [83, "{}"], [76, ""],
    ]);
  });
});

describe("three-way client: transfers", () => {
  const MIB = 1_048_576;
  it("pieces of 32 MiB with first and last flags", async () => {
    const cases: [number, [number, number][]][] = [
      [0, [[3, 0]]],
      [10, [[3, 10]]],
      [32 * MIB, [[3, 32 * MIB]]],
      [70 * MIB, [[1, 32 * MIB], [0, 32 * MIB], [2, 6 * MIB]]],
    ];
    for (const [size, pieces] of cases) {
      const e = fakeEndpoint();
      const c = new ThreeWayClient(makeThreeWayEngine(e.post));
      const built = await c.load(spot(), new Uint8Array(size), 5000);
      const sent = e.sent.filter((s) => s.op === 85).map((s) => [s.payload[0], s.payload.length - 1]);
      expect([size, sent]).toEqual([size, pieces]);
      expect(c.iteration).toBe(7);
      expect(c.elapsedMs).toBe(3000);
      expect(built.info.memoryBytes).toBe(99);
      expect(built.info.decisions).toBe(33);
    }
  });

  it("save reads the snapshot back in pieces", async () => {
    const size = PIECE_BYTES + 5;
    const e = fakeEndpoint({
      84: () => json({ bytes: size }),
      86: (p) => {
        const { from, to } = JSON.parse(fromUtf8(p)) as { from: number; to: number };
        return new Uint8Array(to - from).fill(from === 0 ? 1 : 2);
      },
    });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    const bytes = await c.save(false);
    expect(bytes.length).toBe(size);
    expect([bytes[0], bytes[PIECE_BYTES - 1], bytes[PIECE_BYTES], bytes[size - 1]]).toEqual([1, 1, 2, 2]);
    expect(e.sent.filter((s) => s.op === 86).map((s) => fromUtf8(s.payload))).toEqual([`{"from":0,"to":${PIECE_BYTES}}`, `{"from":${PIECE_BYTES},"to":${size}}`]);
  });

  it("an open from a file takes the status's counts, else the given time", async () => {
    const e = fakeEndpoint({ 97: () => json({ iteration: 40, seconds: 12 }) });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.loadFrom(spot(), "/home/u/a.plosolve", 120, 1);
    expect([c.iteration, c.elapsedMs]).toEqual([40, 12000]);
    expect(fromUtf8(e.sent.find((s) => s.op === 97)!.payload)).toBe('{"path":"/home/u/a.plosolve","offset":120}');
  });

  it("an open from a file asks the engine under the transfer's id, so the read shows on its bar", async () => {
    const source = { kind: "path", path: "/home/u/a.plosolve", offset: 120 } as const;
    const cases: [string, (c: ThreeWayClient) => Promise<unknown>, number][] = [
      ["the workspace's open", (c) => c.load(spot(), source, 0, 33), 33],
      ["an open by its place", (c) => c.loadFrom(spot(), source.path, source.offset, 0, 34), 34],
      ["an open without a bar", (c) => c.load(spot(), source, 0), 0],
    ];
    for (const [what, open, id] of cases) {
      const e = fakeEndpoint({ 97: () => json({ iteration: 40, seconds: 12 }) });
      await open(new ThreeWayClient(makeThreeWayEngine(e.post)));
      expect([what, e.sent.filter((s) => s.op === 97).map((s) => s.argument)]).toEqual([what, [id]]);
    }
  });
});

describe("three-way client: solve loop and measurement", () => {
  it("the loop reports in chips and stops", async () => {
    const e = fakeEndpoint();
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    const seen: Progress[] = [];
    c.onProgress = (p: Progress) => seen.push(p);
    await c.build(spot());
    c.solve();
    await until(() => c.iteration >= 3);
    c.stop();
    await until(() => !c.running);
    const last = seen.at(-1)!;
    expect(last.running).toBe(false);
    expect(last.ev).toEqual([2, 4, 6]);
    expect(new DataView(e.sent.find((s) => s.op === 72)!.payload.buffer).getUint32(0, true)).toBe(SLICE_MS);
  });

  it("short slices, but progress at most every REPORT_MS, and the last count once stopped", async () => {
    const e = fakeEndpoint();
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    const seen: Progress[] = [];
    c.onProgress = (p: Progress) => seen.push(p);
    await c.build(spot());
    const from = performance.now();
    c.solve();
    await until(() => c.iteration >= 40);
    c.stop();
    await until(() => !c.running);
    const ms = performance.now() - from;
    const slices = e.ops().filter((o) => o === 72).length;
    const running = seen.filter((p) => p.running);
    expect(running.length).toBeGreaterThanOrEqual(1);
    expect(running.length).toBeLessThanOrEqual(Math.ceil(ms / REPORT_MS) + 1);
    expect(running.length).toBeLessThan(slices);
    expect(seen.at(-1)).toMatchObject({ running: false, iteration: slices });
  });

  it("a failure in the loop calls onCrash and forgets the start-up", async () => {
    const e = fakeEndpoint({ 72: () => { throw new EngineFailure("The three-way engine stopped, most likely for want of memory."); } });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    let crash = "";
    c.onCrash = (m) => (crash = m);
    await c.build(spot());
    c.solve();
    await until(() => crash !== "");
    expect(crash).toBe("The three-way engine stopped, most likely for want of memory.");
    expect(c.ready).toBeNull();
  });

  it("a measurement runs until the engine reports 60 s, then the loop goes on", async () => {
    let seconds = 0;
    const e = fakeEndpoint({ 100: () => json({ seats: [{ gain: 0.5, error: null }, { gain: 1, error: 0.25 }, { gain: 0, error: 0 }], seconds: (seconds += 25) }) });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    const seen: Progress[] = [];
    c.onProgress = (p: Progress) => seen.push(p);
    await c.build(spot());
    c.solve();
    await until(() => c.iteration >= 1);
    c.measure();
    await until(() => !c.measuring);
    expect(e.ops().filter((o) => o === 100).length).toBe(3);
    expect(e.ops()).toContain(101);
    const measured = seen.filter((p) => p.deviation).map((p) => [p.deviation!.seconds, p.deviation!.running]);
    expect(measured.slice(0, 3)).toEqual([[25, true], [50, true], [75, false]]);
    expect(seen.find((p) => p.deviation)!.deviation!.seats[1]).toEqual({ gain: 2, error: 0.5 });
    await until(() => c.running);
    c.stop();
    await until(() => !c.running);
  });

  it("a rebuild during a measurement ends it quietly and does not restart the loop", async () => {
    let release = () => {};
    const e = fakeEndpoint({
      100: () => new Promise<Uint8Array>((r) => (release = () => r(json({ seats: [], seconds: 1 })))),
    });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    c.solve();
    await until(() => c.iteration >= 1);
    c.measure();
    await until(() => e.ops().includes(100));
    // The engine ends the measurement on create; the step under way answers the refusal.
    e.handlers[100] = () => {
      throw new Error("No measurement is under way.");
    };
    const building = c.build(spot());
    release();
    await building;
    await until(() => !c.measuring);
    await new Promise((r) => setTimeout(r, 60));
    expect(c.failure).toBeNull();
    expect(c.running).toBe(false);
  });

  it("a refused step of the measurement's own is kept as the failure", async () => {
    const e = fakeEndpoint({ 100: () => { throw new Error("No measurement is under way."); } });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    c.measure();
    await until(() => !c.measuring);
    expect(c.failure).toBe("The measurement stopped: No measurement is under way.");
  });
});

describe("three-way client: baseline", () => {
  it("translates the path to the nearest size, and says when the baseline lacks an action", async () => {
    const e = fakeEndpoint({
      74: () => nodeBytes({ player: 0, labels: ["Check", "Bet 3.3"], hands: 1, commit: [166, 166, 166] }),
    });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    await c.keepBaseline();
    const across = await c.baselineView([1]);
    expect(across.data === null ? across.reason : across.path).toEqual([1]);
    const check = await c.baselineView([0]);
    expect(check).toEqual({ data: null, reason: "The baseline has no check at this point." });
  });

  it("label matching", () => {
    const cases: [string, string[], number][] = [
      ["Bet 3.3", ["Bet 2", "Bet 4"], 1],
      ["Bet 3", ["Bet 2", "Bet 4"], 0],
      ["Raise 10", ["Bet 10", "Raise 8"], 1],
      ["Call", ["Fold", "Call"], 1],
      ["Check", ["Bet 2"], -1],
      ["Bet 5", ["Check"], -1],
    ];
    for (const [label, labels, want] of cases) expect([label, labels, matchLabel(label, { labels })]).toEqual([label, labels, want]);
  });
});

describe("three-way client: equity in steps", () => {
  const stepBytes = (done: number, of: number, result: number[][] | null) => {
    const seats = result ?? [];
    const out = new DataView(new ArrayBuffer(8 + seats.reduce((n, s) => n + 4 + 4 * s.length, 0)));
    out.setUint32(0, done, true);
    out.setUint32(4, of, true);
    let at = 8;
    for (const s of seats) {
      out.setUint32(at, s.length, true);
      at += 4;
      for (const x of s) {
        out.setFloat32(at, x, true);
        at += 4;
      }
    }
    return new Uint8Array(out.buffer);
  };

  it("steps to the answer with the solve's slices and a click served between steps", async () => {
    let done = 0;
    const e = fakeEndpoint({
      103: () => json({ pieces: 3 }),
      104: () => (++done < 3 ? stepBytes(done, 3, null) : stepBytes(3, 3, [[0.25], [0.5], [0.75]])),
    });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    c.solve();
    const heard: [number, number][] = [];
    const asked = c.equity([], (d, of) => heard.push([d, of]));
    const clicked = c.view([]);
    const [equity, node] = await Promise.all([asked, clicked]);
    expect(Array.from(equity, (a) => Array.from(a))).toEqual([[0.25], [0.5], [0.75]]);
    expect(node.meta).toBeTruthy();
    expect(heard).toEqual([[1, 3], [2, 3]]);
    const ops = e.ops();
    const first = ops.indexOf(104);
    const last = ops.lastIndexOf(104);
    // The view and the solve's slices went between the steps.
    expect(ops.slice(first, last).filter((o) => o === 72).length).toBeGreaterThan(0);
    expect(ops.indexOf(87)).toBeLessThan(last);
    c.stop();
  });

  it("a newer ask or a stop ends the one under way", async () => {
    const e = fakeEndpoint({ 103: () => json({ pieces: 100 }), 104: () => stepBytes(1, 100, null) });
    const c = new ThreeWayClient(makeThreeWayEngine(e.post));
    await c.build(spot());
    const first = c.equity([]);
    await until(() => e.ops().includes(104));
    const second = c.equity([0]);
    await expect(first).rejects.toThrow(EQUITY_STOPPED);
    c.stopEquity();
    await expect(second).rejects.toThrow(EQUITY_STOPPED);
    await until(() => e.ops().includes(105));
  });
});
