import { act, render, waitFor } from "@testing-library/preact";
import { expect, it } from "vitest";
import { defaultDraft, storeDraft } from "../core/spot";
import { storedKey } from "../core/storage";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { useHeadsUp, type HeadsUp } from "./useHeadsUp";

it("the workspace keeps a solve through a bad draft and a refused spot, drops it for a spot that needs its room, falls back from a failed step and restarts on a thread change", async () => {
  localStorage.clear();
  const spot = { ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"] };
  storeDraft(spot);
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.exploitabilityAt = () => 0;
  const { workers, made, factory } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  function Probe() {
    s = useHeadsUp(factory);
    return null;
  }
  render(<Probe />);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
  // A stored draft: nothing is solved by itself.
  expect(engine.ops()).not.toContain(1);

  await act(async () => {
    await s.buildAndSolve(s.draft!);
  });
  await waitFor(() => expect(s.settled && s.node?.meta.kind).toBe("decision"));
  act(() => s.play(1));
  await waitFor(() => expect(s.settled && s.node?.path).toEqual([1]));
  expect(s.nav.trail).toMatchObject([{ player: 0 }]);

  // A step the engine cannot show: the message, and back to the last good path.
  engine.refuse.add(9);
  act(() => s.play(0));
  await waitFor(() => expect(s.viewError).toBe("That step could not be shown: The game refused."));
  expect(s.nav.path).toEqual([1]);
  expect(s.nav.trail).toHaveLength(1);
  engine.refuse.delete(9);

  // A draft buildSpot refuses: its message, the setup open, the solve and the draft as they were.
  const built = s.built;
  await act(async () => {
    await s.buildAndSolve({ ...spot, board: "AsKs" });
  });
  expect([s.setupError, s.setupOpen, s.built === built, s.draft?.board]).toEqual(["Pick three, four or five board cards.", true, true, "QsJd8h7h4s"]);

  // A spot the engine refuses is built beside the solve on screen: its message, and that solve, its session,
  // its count and the step on screen as they were; the draft is the refused one, for the player to mend.
  // The lock solves on for another run: wait for that run's end, not the last one's figures, which stand until
  // the worker's first word of the new run (late on a busy machine).
  const before = s.progress?.iteration ?? 0;
  await act(async () => {
    await s.changeLocks((c) => c.lock([], [1, 0]));
  });
  await waitFor(() => expect([s.progress?.running, (s.progress?.iteration ?? 0) > before]).toEqual([false, true]));
  expect(s.locks).toBe(2);
  const count = s.progress?.iteration;
  const sessions = engine.sessions.size;
  engine.refuseSpot = () => "first-to-act range: 'AsAsKdQd' uses the same card twice";
  await act(async () => {
    await s.buildAndSolve({ ...spot, ranges: ["AsAsKdQd", ""] });
  });
  expect([s.setupError, s.setupOpen, s.built === built, s.solvedDraft?.pot, s.progress?.iteration, s.locks, s.nav.path, s.draft?.ranges[0]])
    .toEqual(["OOP range: 'AsAsKdQd' uses the same card twice", true, true, spot.pot, count, 2, [1], "AsAsKdQd"]);
  expect(engine.sessions.size).toBe(sessions);
  // A spot that takes the setup's place (a preflop line handed over, a batch flop) starts without the refusal
  // of the spot before it.
  act(() => s.replaceDraft({ ...spot, board: "AhKd7c2s" }));
  expect([s.setupError, s.draft?.board]).toEqual([null, "AhKd7c2s"]);
  act(() => s.editDraft(spot));
  engine.refuse.clear();
  act(() => s.play(0));
  await waitFor(() => expect(s.settled && s.node?.path).toEqual([1, 0]));

  // When the new spot does not fit beside it, the solve on screen makes room first: a refusal then leaves none.
  engine.refuseSpot = () => "This spot needs about 9.0 GB, more than the 8.0 GB available. Use fewer bet sizes.";
  await act(async () => {
    await s.buildAndSolve({ ...spot, pot: 60 });
  });
  expect([s.setupError?.startsWith("This spot needs about 9.0 GB"), s.built, s.node, s.nav.path, engine.sessions.size])
    .toEqual([true, null, null, [], sessions - 1]);
  engine.refuseSpot = () => null;

  // A thread change makes a new client with that count; the old one is gone.
  await act(async () => {
    await s.buildAndSolve(spot);
  });
  act(() => s.setThreads(3));
  await waitFor(() => expect(made).toHaveLength(2));
  expect([made[1]!.threadsAsked, workers[0]!.terminated, localStorage.getItem(storedKey("threads.v1")), s.built]).toEqual([3, 1, "3", null]);
  act(() => s.setThreads(0));
  await waitFor(() => expect(made).toHaveLength(3));
  expect(localStorage.getItem(storedKey("threads.v1"))).toBeNull();
});
