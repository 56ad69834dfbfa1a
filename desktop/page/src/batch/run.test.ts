import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultDraft, type SpotDescription } from "../core/spot";
import { blankProgress, type Built, type SolveOptions } from "../solver/protocol";
import { summary } from "./fixtures";
import { clearKept, getKept, keptFlops, NO_DATABASE, putKept, useKeptFactory, type KeptSolve } from "./kept";
import { BatchRun, newReport, type BatchClient, type KeptStore, type RunStatus } from "./run";

const draft = { ...defaultDraft(), board: "QsJd8h", pot: 10, stack: 95, turnExact: true };

/** A client whose solves run to their limit in a few progress records, as the worker reports them. */
class FakeClient implements BatchClient {
  builds: SpotDescription[] = [];
  saves: boolean[] = [];
  solves: SolveOptions[] = [];
  run: BatchRun | null = null;
  failBuild = new Set<string>();
  crashOn: string | null = null;
  stopOn: string | null = null;
  stops = 0;
  async build(config: SpotDescription): Promise<Built> {
    this.builds.push(config);
    if (this.failBuild.has(config.board)) throw new Error("Give the three cards of the flop.");
    return { info: { hands: [1200, 900] } as unknown as Built["info"], hands: [] };
  }
  solve(options: SolveOptions): void {
    this.solves.push(options);
    const board = this.builds[this.builds.length - 1]!.board;
    const run = this.run!;
    setTimeout(() => {
      run.progress(blankProgress({ running: true }));
      if (this.crashOn === board) return run.crashed("The solver stopped.");
      if (this.stopOn === board) return run.stop();
      run.progress(blankProgress({ running: true, iteration: options.maxIterations >> 1 }));
      run.progress(blankProgress({ running: false, iteration: options.maxIterations, elapsedMs: 1234 }));
    }, 0);
  }
  async summary() {
    return summary(0.5, 0.5);
  }
  async save(compact: boolean) {
    this.saves.push(compact);
    return new Uint8Array(compact ? 10 : 100);
  }
  stop() {
    this.stops++;
  }
}

function memoryStore(fail: (record: KeptSolve) => boolean = () => false, clearFails = false) {
  const records = new Map<string, KeptSolve>();
  const store: KeptStore = {
    clear: async () => {
      if (clearFails) throw new Error("The kept solves could not be opened; the browser may be blocking site storage.");
      records.clear();
    },
    put: async (r) => {
      if (fail(r)) throw new Error("QuotaExceededError");
      records.set(r.key, r);
    },
  };
  return { records, store };
}

function start(client: FakeClient, store: KeptStore) {
  const statuses: RunStatus[] = [];
  const kept: string[] = [];
  const run = new BatchRun(client, { status: (s) => statuses.push(s), report: () => {}, kept: (f) => kept.push(f) }, store);
  client.run = run;
  return { run, statuses, kept };
}

const flops = ["QsJd8h", "AhKd2c", "7s7d3c"];

describe("batch run", () => {
  it("solves every flop into a row and keeps its whole solve", async () => {
    const client = new FakeClient();
    const { records, store } = memoryStore();
    const { run, statuses, kept } = start(client, store);
    const report = await run.run(newReport(draft, flops[0]!, 42), draft, flops, 70);
    expect(report?.rows.map((r) => [r.board, r.hands, r.iterations])).toEqual(flops.map((f) => [f, [1200, 900], 70]));
    expect(report?.config.board).toBe("");
    expect(report?.id).toBe("42");
    // Every flop with the turn in buckets, for the asked iterations and no target.
    expect(client.builds.map((b) => [b.board, b.abstraction?.turnExact])).toEqual(flops.map((f) => [f, false]));
    expect(client.solves).toEqual(flops.map(() => ({ maxIterations: 70, targetPct: 0, pot: 10 })));
    expect(kept).toEqual(flops);
    expect(records.get("42|AhKd2c")).toMatchObject({ report: "42", board: "AhKd2c", iteration: 70, elapsedMs: 1234, compact: false });
    expect(statuses[statuses.length - 1]).toMatchObject({ done: 3, total: 3, skipped: [], unkept: null });
    expect(run.times.map((t) => t.keptBytes)).toEqual([100, 100, 100]);
  });

  it("leaves out a flop whose build fails and goes on", async () => {
    const client = new FakeClient();
    client.failBuild.add("AhKd2c");
    const { run, statuses } = start(client, memoryStore().store);
    const report = await run.run(newReport(draft, "QsJd8h"), draft, flops, 70);
    expect(report?.rows.map((r) => r.board)).toEqual(["QsJd8h", "7s7d3c"]);
    expect(statuses[statuses.length - 1]).toMatchObject({ done: 3, skipped: ["AhKd2c (Give the three cards of the flop.)"] });
  });

  it("gives no report when every build fails", async () => {
    const client = new FakeClient();
    for (const f of flops) client.failBuild.add(f);
    const { run } = start(client, memoryStore().store);
    expect(await run.run(newReport(draft, "QsJd8h"), draft, flops, 70)).toBeNull();
  });

  it("keeps the compact form when the whole one does not fit, then stops keeping", async () => {
    const client = new FakeClient();
    // The second flop fits only compact; from the third nothing fits.
    const { records, store } = memoryStore((r) => (r.board === "AhKd2c" && !r.compact) || r.board === "7s7d3c");
    const { run, statuses, kept } = start(client, store);
    const report = await run.run(newReport(draft, "QsJd8h", 7), draft, [...flops, "9h8d6c"], 70);
    expect(report?.rows).toHaveLength(4);
    expect(kept).toEqual(["QsJd8h", "AhKd2c"]);
    expect(records.get("7|AhKd2c")?.compact).toBe(true);
    expect(client.saves).toEqual([false, false, true, false, true]);
    expect(statuses[statuses.length - 1]!.unkept).toBe("From 7s7d3c on, solves are not kept in this browser: QuotaExceededError");
  });

  it("keeps nothing when the store cannot be cleared", async () => {
    const client = new FakeClient();
    const { run, statuses, kept } = start(client, memoryStore(() => false, true).store);
    await run.run(newReport(draft, "QsJd8h"), draft, flops, 70);
    expect(kept).toEqual([]);
    expect(client.saves).toEqual([]);
    expect(statuses[statuses.length - 1]!.unkept).toBe(
      "Solves are not kept in this browser: The kept solves could not be opened; the browser may be blocking site storage.",
    );
  });

  it("ends on a crash with its message, keeping the flops solved so far", async () => {
    const client = new FakeClient();
    client.crashOn = "AhKd2c";
    const rows: number[] = [];
    const run = new BatchRun(client, { status: () => {}, report: (r) => rows.push(r.rows.length), kept: () => {} }, memoryStore().store);
    client.run = run;
    await expect(run.run(newReport(draft, "QsJd8h"), draft, flops, 70)).rejects.toThrow("The solver stopped.");
    expect(rows).toEqual([1]);
  });

  it("stops between flops and keeps what was solved", async () => {
    const client = new FakeClient();
    client.stopOn = "AhKd2c";
    const { run } = start(client, memoryStore().store);
    const report = await run.run(newReport(draft, "QsJd8h"), draft, flops, 70);
    expect(report?.rows.map((r) => r.board)).toEqual(["QsJd8h"]);
    expect(client.stops).toBe(1);
    expect(client.builds).toHaveLength(2);
  });

  it("waits for the new solve: an end record before it started does not count", async () => {
    const client = new FakeClient();
    const { run } = start(client, memoryStore().store);
    const solve = client.solve.bind(client);
    client.solve = (o) => {
      // The end of the solve stopped before this build arrives first.
      run.progress(blankProgress({ running: false, iteration: 3 }));
      solve(o);
    };
    const report = await run.run(newReport(draft, "QsJd8h"), draft, ["QsJd8h"], 70);
    expect(report?.rows).toHaveLength(1);
  });
});

describe("a client that no longer answers", () => {
  it("a stop while the summary is asked ends the run with the flops solved before", async () => {
    const client = new FakeClient();
    let asked = 0;
    client.summary = () => (++asked === 2 ? new Promise(() => {}) : Promise.resolve(summary(0.5, 0.5)));
    const { run } = start(client, memoryStore().store);
    const going = run.run(newReport(draft, "QsJd8h"), draft, flops, 70);
    await vi.waitFor(() => expect(asked).toBe(2));
    run.stop();
    expect((await going)?.rows.map((r) => r.board)).toEqual(["QsJd8h"]);
  });

  it("a lost client ends a pending build with the first message", async () => {
    const client = new FakeClient();
    client.build = () => new Promise(() => {});
    const { run } = start(client, memoryStore().store);
    const going = run.run(newReport(draft, "QsJd8h"), draft, flops, 70);
    run.crashed("The solver stopped.");
    run.crashed("The solver was started again with the new thread setting.");
    await expect(going).rejects.toThrow("The solver stopped.");
  });
});

describe("kept solves database", () => {
  let idb: IDBFactory;
  beforeEach(() => {
    idb = new IDBFactory();
    useKeptFactory(() => idb);
  });
  afterEach(() => useKeptFactory(() => undefined));

  const record = (report: string, board: string): KeptSolve => ({
    key: `${report}|${board}`, report, board, config: { board } as SpotDescription, iteration: 70, elapsedMs: 900, compact: false,
    snapshot: new Uint8Array([1, 2, 3]),
  });

  it("keeps, finds and clears the solves of a report", async () => {
    await putKept(record("5", "QsJd8h"));
    await putKept(record("5", "AhKd2c"));
    await putKept(record("6", "7s7d3c"));
    expect((await keptFlops("5")).sort()).toEqual(["AhKd2c", "QsJd8h"]);
    expect(await getKept("5", "QsJd8h")).toEqual(record("5", "QsJd8h"));
    expect(await getKept("5", "7s7d3c")).toBeNull();
    await clearKept();
    expect(await keptFlops("5")).toEqual([]);
  });

  it("says so when the browser keeps no database", async () => {
    useKeptFactory(() => undefined);
    await expect(keptFlops("5")).rejects.toThrow(NO_DATABASE);
  });
});
