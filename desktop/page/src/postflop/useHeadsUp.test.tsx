import { render, waitFor } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import { loadDraft } from "../core/spot";
import { SolverClient } from "../solver/client";
import { FakeEngine, inProcessWorker } from "../solver/fakeEngine";
import { CRASH_TEXT } from "../solver/protocol";
import { useHeadsUp } from "./useHeadsUp";

afterEach(() => vi.unstubAllGlobals());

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
