import { act, render, waitFor } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { defaultDraft, storeDraft } from "../../core/spot";
import { FakeEngine, fakeClients } from "../../solver/fakeEngine";
import type { NodeRecord } from "../../solver/protocol";
import { readMeta } from "../node";
import { useHeadsUp, type HeadsUp } from "../useHeadsUp";
import { readLockState } from "./lockRules";
import { lockScope, noLockReason, profileDecision, readProfiles } from "./locking";

describe("the workspace's lock changes", () => {
  it("store the answered count, solve on, show refusals, and a new build starts unlocked", async () => {
    localStorage.clear();
    const spot = { ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"], maxIterations: 50 };
    storeDraft(spot);
    const engine = new FakeEngine();
    engine.hands = [1, 1];
    engine.exploitabilityAt = () => 0;
    const { made, factory } = fakeClients(engine);
    let s = null as unknown as HeadsUp;
    function Probe() {
      s = useHeadsUp(factory);
      return null;
    }
    render(<Probe />);
    await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
    await act(async () => {
      await s.buildAndSolve(s.draft!);
    });
    await waitFor(() => expect(s.progress?.running).toBe(false));
    const ranUntil = s.progress!.iteration;

    const viewsBefore = engine.ops().filter((op) => op === 9).length;
    await act(async () => {
      await s.changeLocks((c) => c.lock([], [1, 0]));
    });
    expect(s.locks).toBe(2);
    expect(s.stepError).toBeNull();
    // The lock is sent as operation 11, the node asked for again, and the solve goes on for another run.
    expect(engine.ops()).toContain(11);
    await waitFor(() => expect(engine.ops().filter((op) => op === 9).length).toBeGreaterThan(viewsBefore));
    await waitFor(() => expect(s.progress?.iteration).toBeGreaterThan(ranUntil));
    await waitFor(() => expect(s.progress?.running).toBe(false));

    const maniac = { fold: 0.7, raise: 2, bet: 1.6, betMin: 0.3, raiseMin: 0.1 };
    await act(async () => {
      await s.changeLocks((c) => c.profile(1, maniac), () => s.setProfiles([null, maniac]));
    });
    expect(s.profiles).toEqual([null, maniac]);

    // A refusal: the sentence after the workspace's own words, and the count and profiles as they were.
    engine.refuse.add(14);
    await act(async () => {
      await s.changeLocks((c) => c.unlock(null), () => s.setProfiles([]));
    });
    expect(s.stepError).toBe("The lock could not be changed: The game refused.");
    expect(s.profiles).toEqual([null, maniac]);
    engine.refuse.delete(14);
    await waitFor(() => expect(s.progress?.running).toBe(false));

    await act(async () => {
      await s.buildAndSolve(s.draft!);
    });
    expect([s.locks, s.profiles]).toEqual([0, []]);
  });
});

/** A decision record of one player with `hands` hands and two actions; scores and locks per hand as given. */
function record(scores: number[], locked: number[], play: number[][]): NodeRecord {
  const n = scores.length;
  const f = (x = 1) => new Float32Array(n).fill(x);
  return {
    path: [],
    meta: { kind: "decision", player: 0, board: [0, 5, 10], actions: [{ kind: "check" }, { kind: "bet", amount: 100 }] },
    reach: [f(), f()],
    mass: [f(), f()],
    ev: [f(0), f(0)],
    score: [Uint32Array.from(scores), Uint32Array.from(scores)],
    strategy: Float32Array.from([...(play[0] ?? []), ...(play[1] ?? [])]),
    actionEv: new Float32Array(2 * n),
    lockedHands: Uint8Array.from(locked),
  };
}

describe("lockScope", () => {
  const node = record([5, 0, 7, 9], [0, 0, 1, 0], [[1, 1, 0.5, 0], [0, 0, 0.5, 1]]);
  const meta = readMeta(node.meta);
  const hands = new Uint8Array(16);
  // The test passes the hands at offsets 0, 4 and 8: hand 1 has score 0 and is left out by the board.
  const test = (_h: ArrayLike<number>, offset: number) => offset <= 8;
  it("takes the matching hands the board allows, their play, and how many are locked", () => {
    const scope = lockScope(node, meta, hands, test, ["Sets"], " ds ");
    expect(scope).toEqual({ hands: [0, 2], frequencies: [0.75, 0.25], locked: 1, label: 'Sets, filter "ds"' });
  });
  it("offers nothing without a test, and says nothing without picks or filter", () => {
    expect(lockScope(node, meta, hands, null, [], "")).toBeNull();
    expect(lockScope(node, meta, hands, test, [], "")?.label).toBe("");
  });
});

describe("reasons", () => {
  it.each([
    [{ threePlayers: true, boardCards: 4, resumable: false, measuring: true }, "In three-way spots only decisions on the flop can be locked"],
    [{ threePlayers: true, boardCards: 3, resumable: false, measuring: true }, "This solve was saved without the solver's state"],
    [{ threePlayers: false, boardCards: 5, resumable: true, measuring: true }, "Wait for the measurement to finish"],
    [{ threePlayers: false, boardCards: 5, resumable: true, measuring: false }, null],
  ])("%j", (o, start) => {
    const r = noLockReason(o);
    if (start === null) expect(r).toBeNull();
    else expect(r?.startsWith(start)).toBe(true);
  });

  const state = (meta: Record<string, unknown>) => readLockState(meta);
  it.each([
    [{ locked: true, aimable: true }, 0, false, 3, "note", "This decision is locked by hand"],
    [{ aimable: true }, 2, false, 3, "note", "This decision is locked by hand"],
    [{ aim: [0.5, 0.5], aimable: true }, 0, false, 3, "note", "This decision is locked by hand"],
    [{ aim: [0.5, 0.5], profiled: true, aimable: true, aimBase: [0.9, 0.1] }, 0, false, 3, "frequencies", [0.9, 0.1]],
    [{}, 0, true, 4, "note", "On the turn and river hands are grouped"],
    [{}, 0, true, 3, "frequencies", [0.3, 0.7]],
    [{}, 0, false, 4, "note", "Here hands share their play"],
    [{ aimable: true }, 0, false, 4, "frequencies", [0.3, 0.7]],
  ])("profile at %j, %d locked hands, three %s, %d cards", (meta, lockedHands, three, cards, kind, what) => {
    const d = profileDecision({ state: state(meta), lockedHands, threePlayers: three, boardCards: cards, range: [0.3, 0.7] });
    expect(d.kind).toBe(kind);
    if (d.kind === "frequencies") expect(d.frequencies).toEqual(what);
    else expect(d.text.startsWith(what as string)).toBe(true);
  });

  it("reads the engine's profiles, anything unreadable as none", () => {
    const nit = { fold: 1.4, raise: 0.6, bet: 0.7, betMin: 0, raiseMin: 0 };
    expect(readProfiles([null, nit, { ...nit, bet: "x" }, 3])).toEqual([null, nit, null, null]);
    expect(readProfiles(undefined)).toEqual([]);
  });
});
