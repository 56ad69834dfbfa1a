import { render, waitFor } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import { loadDraft } from "../core/spot";
import { SolverClient } from "../solver/client";
import { FakeEngine, fakeClients, inProcessWorker } from "../solver/fakeEngine";
import { CRASH_TEXT, type FromWorker } from "../solver/protocol";
import type { Working } from "./status";
import { useHeadsUp, type HeadsUp } from "./useHeadsUp";

// How far the engine is with a running iteration, as the desktop program tells it: only the progress ids a
// test names as running answer.
const runningNotes = vi.hoisted(() => new Set<number>());
// Ids whose iteration moves on by one unit of 1,000 at every ask.
const movingNotes = vi.hoisted(() => ({ ids: new Set<number>(), done: 0 }));
vi.mock("../transport/transfers", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../transport/transfers")>()),
  transferProgress: async (id: number) =>
    movingNotes.ids.has(id) ? { done: ++movingNotes.done, total: 1000, running: true } : { done: 3, total: 4, running: runningNotes.has(id) },
}));

afterEach(() => {
  vi.unstubAllGlobals();
  runningNotes.clear();
  movingNotes.ids.clear();
  movingNotes.done = 0;
});

it("first start solves the example; a crash shows its text and makes a new client, the old one disposed", async () => {
  localStorage.clear();
  vi.stubGlobal("fetch", async (path: string) => new Response(path.includes("oop") ? "AsAdKsKd" : "QcQdTcTd"));
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.exploitabilityAt = () => 5;
  const workers: ReturnType<typeof inProcessWorker>[] = [];
  const made: SolverClient[] = [];
  const factory = (threads: number) => {
    const c = new SolverClient(threads, {
      processors: 8,
      sharedMemory: true,
      createWorker: () => {
        workers.push(inProcessWorker(engine));
        return workers[workers.length - 1]!;
      },
    });
    made.push(c);
    return c;
  };
  let seen: ReturnType<typeof useHeadsUp> | null = null;
  function Probe() {
    seen = useHeadsUp(factory);
    return null;
  }
  render(<Probe />);
  await waitFor(() => expect(seen!.progress?.iteration ?? 0).toBeGreaterThan(0), { timeout: 10_000 });
  const s = seen!;
  expect(s.fromExample).toBe(true);
  expect(s.solvedDraft).toMatchObject({ board: "QsJd8h7h", maxIterations: 300 });
  expect(s.iterationTarget).toBe(300);
  expect(loadDraft()?.board).toBe("QsJd8h7h");
  const create = engine.sent.find((x) => x.op === 1)!;
  expect(JSON.parse(new TextDecoder().decode(create.payload))).toMatchObject({ board: "QsJd8h7h", ranges: ["AsAdKsKd", "QcQdTcTd"] });

  seen!.stop();
  await waitFor(() => expect(seen!.progress?.running).toBe(false));
  const stoppedAt = seen!.progress!.iteration;
  expect(stoppedAt).toBeLessThan(300);

  engine.lose.add(5);
  made[0]!.solve({ maxIterations: 300, targetPct: 0, pot: 54 });
  await waitFor(() => expect(seen!.setupError).toBe(CRASH_TEXT));
  await waitFor(() => expect(made).toHaveLength(2));
  expect(workers[0]!.terminated).toBe(1);
  expect(seen!.built).toBeNull();
  // The new client starts the engine again and solves nothing by itself.
  await waitFor(() => expect(made[1]!.engineThreads).toBe(7));
  expect(engine.ops().filter((op) => op === 0)).toHaveLength(2);
});

it("a Stop cut short by the engine's end leaves nothing behind: the next solve solves, and its own Stop says how far it is", async () => {
  localStorage.clear();
  vi.stubGlobal("fetch", async (path: string) => new Response(path.includes("oop") ? "AsAdKsKd" : "QcQdTcTd"));
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.exploitabilityAt = () => 50;
  // One iteration a run, so the solve is still running when it is stopped.
  engine.iterationMs = 60;
  const { made, workers, factory } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  function Probe() {
    s = useHeadsUp(factory);
    return null;
  }
  render(<Probe />);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
  expect(await s.solveExample()).toBe(true);
  await waitFor(() => expect(s.progress?.running && s.progress.iteration > 0).toBe(true), { timeout: 10_000 });
  // The worker is held in the engine's iteration and never hears the Stop; the engine is then killed, so no
  // last record of that solve ever comes.
  workers[0]!.postMessage = () => setTimeout(() => {}, 0);
  s.stop();
  await waitFor(() => expect(s.stopping).not.toBeNull());
  made[0]!.onCrash!(CRASH_TEXT);
  await waitFor(() => expect(made[1]?.engineThreads).toBe(7));
  expect(s.stopping).toBeNull();

  expect(await s.solveExample()).toBe(true);
  await waitFor(() => expect(s.progress?.running && s.progress.iteration > 0 && (s.progress.notes ?? 0) > 0).toBe(true), { timeout: 10_000 });
  expect(s.stopping).toBeNull();
  runningNotes.add(s.progress!.notes!);
  const hears = workers[1]!.postMessage;
  workers[1]!.postMessage = () => setTimeout(() => {}, 0);
  s.stop();
  await waitFor(() => expect(s.stopping).toEqual({ on: "iteration", done: 3, total: 4 }));
  // The iteration ends: the worker hears the Stop, and the solve stops.
  workers[1]!.postMessage = hears;
  s.stop();
  await waitFor(() => expect(s.progress?.running).toBe(false));
  expect(s.stopping).toBeNull();
});

it("while a long iteration runs and the worker says nothing, the bar's figures come from the engine's notes and move", async () => {
  localStorage.clear();
  vi.stubGlobal("fetch", async (path: string) => new Response(path.includes("oop") ? "AsAdKsKd" : "QcQdTcTd"));
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.exploitabilityAt = () => 50;
  engine.iterationMs = 60;
  const { made, workers, factory } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  function Probe() {
    s = useHeadsUp(factory);
    return null;
  }
  render(<Probe />);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
  expect(await s.solveExample()).toBe(true);
  await waitFor(() => expect(s.progress?.running && s.progress.iteration > 0 && (s.progress.notes ?? 0) > 0).toBe(true), { timeout: 10_000 });
  // From here the worker is held in one iteration: none of its records reach the page.
  const client = workers[0]!;
  const hears = client.onmessage!;
  const held: MessageEvent<FromWorker>[] = [];
  client.onmessage = (e) => held.push(e);
  const at = { iteration: s.progress!.iteration, elapsedMs: s.progress!.elapsedMs };
  movingNotes.ids.add(s.progress!.notes!);
  const seen: Working[] = [];
  await waitFor(() => {
    if (s.working && seen.at(-1) !== s.working) seen.push(s.working);
    expect(seen.length).toBeGreaterThanOrEqual(3);
    expect(seen.at(-1)!.done).toBeGreaterThan(seen[0]!.done);
  }, { timeout: 10_000, interval: 20 });
  // Each note is of the iteration after the last one counted; its share never goes back, and the solving time
  // moves with every record, between two looks too.
  for (const w of seen) expect(w).toMatchObject({ on: "iteration", iteration: at.iteration, total: 1000 });
  for (let i = 1; i < seen.length; i++) {
    expect(seen[i]!.done).toBeGreaterThanOrEqual(seen[i - 1]!.done);
    expect(seen[i]!.solvingMs).toBeGreaterThan(seen[i - 1]!.solvingMs);
  }
  expect(seen.at(-1)!.done).toBeGreaterThan(seen[0]!.done);
  expect(seen[0]!.solvingMs).toBeGreaterThanOrEqual(at.elapsedMs);
  // The iteration's request ends and the check the worker makes next has said nothing yet: the bar names the
  // check, with its own time moving, and the solving time stands.
  movingNotes.ids.clear();
  const checking: Working[] = [];
  await waitFor(() => {
    const w = s.working;
    if (w?.on === "check" && checking.at(-1) !== w) checking.push(w);
    expect(checking.length).toBeGreaterThanOrEqual(2);
    expect(checking.at(-1)!.checkMs!).toBeGreaterThan(checking[0]!.checkMs!);
  }, { timeout: 10_000, interval: 20 });
  for (const w of checking) expect(w).toMatchObject({ iteration: at.iteration, total: 0, solvingMs: checking[0]!.solvingMs });
  expect(checking[0]!.solvingMs).toBeGreaterThanOrEqual(seen.at(-1)!.solvingMs);
  // The worker's records come again, the last one of a solve that stopped, which ends the watch.
  client.onmessage = hears;
  s.stop();
  for (const e of held) hears(e);
  await waitFor(() => expect(s.progress?.running).toBe(false));
  expect(s.working).toBeNull();
});
