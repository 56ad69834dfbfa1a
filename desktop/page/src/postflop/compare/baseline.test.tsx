// The workspace's baseline steps over a scripted client: keeping, rounding,
// failing, and the exact-turn pair's two ways of comparing.
import { act, render, waitFor } from "@testing-library/preact";
import { beforeEach, expect, it, vi } from "vitest";
import { parseCards } from "../../core/cards";
import { defaultDraft, storeDraft, type Draft } from "../../core/spot";
import type { SolverClient } from "../../solver/client";
import type { Built, NodeRecord, Path } from "../../solver/protocol";
import { useHeadsUp, type HeadsUp } from "../useHeadsUp";

const cards = (t: string) => parseCards(t) ?? [];
const TURN = cards("2c")[0]!;
const hands = [Uint8Array.from([...cards("AsAdKsKd"), ...cards("9c9d5c5d")]), Uint8Array.from(cards("QcQdTcTd"))];

function record(path: Path): NodeRecord {
  const dealt = path.some((s) => s < 0);
  const meta = dealt
    ? { kind: "decision", player: 0, board: cards("QsJd8h2c"), pot: 20, commit: [5, 5], streetCommit: [0, 0], stack: 100, actions: [{ kind: "check" }, { kind: "bet", amount: 1000 }] }
    : path.length === 1
      ? { kind: "chance", player: 0, board: cards("QsJd8h"), pot: 20, commit: [5, 5], streetCommit: [5, 5], stack: 100, actions: [], dealable: [TURN] }
      : { kind: "decision", player: 0, board: cards("QsJd8h"), pot: 10, commit: [0, 0], streetCommit: [0, 0], stack: 100, actions: [{ kind: "check" }, { kind: "bet", amount: 500 }] };
  return {
    path,
    meta,
    reach: [Float32Array.from([1, 0.5]), Float32Array.from([1])],
    mass: [Float32Array.from([1, 1]), Float32Array.from([1])],
    ev: [Float32Array.from([1, 2]), Float32Array.from([0])],
    score: [Uint32Array.from([5, 6]), Uint32Array.from([7])],
    // Check 0.8 / 0.3, bet 0.2 / 0.7.
    strategy: Float32Array.from([0.8, 0.3, 0.2, 0.7]),
    actionEv: new Float32Array(4),
    lockedHands: new Uint8Array(2),
  };
}

const built = (iteration = 0): Built => ({ info: { hands: [2, 1], memoryBytes: 1, threads: 1, abstracted: true, iteration }, hands });

function stubClient() {
  return {
    processors: 8,
    onStarted: () => {},
    onProgress: (_p: unknown) => {},
    onCrash: (_m: string) => {},
    build: vi.fn(async () => built()),
    load: vi.fn(async () => built()),
    solve: vi.fn(),
    stop: vi.fn(),
    measure: vi.fn(),
    resetAverage: vi.fn(),
    dispose: vi.fn(),
    view: vi.fn(async (path: Path) => record(path)),
    // Kept files of the desktop program: 1 for a study-only snapshot, 2 for a full one.
    saveTo: vi.fn(async (compact: boolean, _to: unknown, _transfer?: number) => (compact ? 1 : 2)),
    keepBaseline: vi.fn(async () => built(40)),
    baselineFromSave: vi.fn(async () => built(77)),
    baselineView: vi.fn(),
    clearBaseline: vi.fn(),
    lock: vi.fn(async () => 1),
    lockHands: vi.fn(async () => 3),
    equity: vi.fn(),
  };
}

let client: ReturnType<typeof stubClient>;
let seen: HeadsUp | null = null;
const draft: Draft = { ...defaultDraft(), board: "QsJd8h", ranges: ["AsAdKsKd,9c9d5c5d", "QcQdTcTd"], pot: 10, stack: 100 };

function Probe() {
  seen = useHeadsUp(() => client as unknown as SolverClient);
  return null;
}

const ws = (): HeadsUp => {
  if (!seen) throw new Error("not rendered");
  return seen;
};

async function solved(start = draft) {
  render(<Probe />);
  await act(async () => void (await ws().buildAndSolve(start)));
  await waitFor(() => expect(ws().settled).toBe(true));
}

beforeEach(() => {
  localStorage.clear();
  storeDraft(draft);
  client = stubClient();
});

it("keeps the solve as the baseline under its iteration and time, and says why it could not", async () => {
  await solved();
  await act(async () => void (await ws().keepBaseline()));
  expect(ws().baseline).toMatchObject({ board: "QsJd8h", against: "QsJd8h", hands });
  expect(ws().baseline?.label).toMatch(/^this solve at 0 iterations, kept at \d\d:\d\d$/);
  client.keepBaseline.mockRejectedValueOnce(new Error("Not enough memory."));
  await act(async () => void (await ws().keepBaseline()));
  expect([ws().baseline, ws().baselineError, ws().baselineBusy]).toEqual([null, "The baseline could not be kept. Not enough memory.", null]);
  act(() => ws().clearBaseline());
  expect(client.clearBaseline).toHaveBeenCalled();
  expect(ws().baselineError).toBeNull();
});

it("rounds the play here: keeps the baseline, locks each group with fix, counts the locks and solves on", async () => {
  await solved();
  const solves = client.solve.mock.calls.length;
  await act(async () => ws().roundHere(1));
  expect(client.keepBaseline).toHaveBeenCalledTimes(1);
  // One action per hand: AA checks (0.8), 9955 bets (0.7).
  expect(client.lockHands.mock.calls).toEqual([
    [[], [0], [1, 0], true],
    [[], [1], [0, 1], true],
  ]);
  expect(ws().locks).toBe(3);
  expect(client.solve.mock.calls.length).toBe(solves + 1);
  await act(async () => void (await ws().keepBaseline()));
  expect(ws().baseline?.label).toContain(", 3 decisions locked, kept at ");
  client.lockHands.mockRejectedValueOnce(new Error("The game refused."));
  await act(async () => ws().roundHere(4));
  expect(ws().baselineError).toBe("The play here could not be rounded: The game refused.");
});

it("sets the exact turn and its flop solve beside each other both ways, each with its link", async () => {
  await solved();
  act(() => ws().play(0));
  await waitFor(() => expect(ws().settled).toBe(true));
  act(() => ws().deal(TURN));
  await waitFor(() => expect(ws().settled).toBe(true));
  await act(async () => ws().solveTurnExactly());
  expect(ws().turnPair).toMatchObject({ turnPath: [0, -(TURN + 1)], line: "OOP Check · Turn 2♣" });
  expect(ws().solvedDraft?.board).toBe("QsJd8h2c");
  const turnConfig = ws().solvedConfig;

  await act(async () => ws().compareWithFlop());
  const [flopConfig, flopSnapshot, link] = client.baselineFromSave.mock.calls[0] as unknown as [{ board: string }, unknown, unknown];
  expect(flopConfig.board).toBe("QsJd8h");
  // The flop solve was kept by the desktop program, never in the page.
  expect(client.saveTo.mock.calls[0]?.slice(0, 2)).toEqual([false, { kind: "kept" }]);
  expect(flopSnapshot).toEqual({ kind: "kept", id: 2 });
  expect(link).toEqual({ from: [], to: [0, -(TURN + 1)], outside: "" });
  expect(ws().baseline).toMatchObject({ label: "the flop solve of QsJd8h at 77 iterations, after OOP Check · Turn 2♣", board: "QsJd8h", against: "QsJd8h2c" });

  const asked = ws().compareAsked;
  await act(async () => ws().backToFlop(true));
  expect(client.saveTo.mock.lastCall?.slice(0, 2)).toEqual([true, { kind: "kept" }]);
  expect((client.load.mock.lastCall as unknown[] | undefined)?.[1]).toEqual({ kind: "kept", id: 2 });
  expect(ws().turnPair).toBeNull();
  expect(ws().solvedDraft?.board).toBe("QsJd8h");
  expect(ws().compareAsked).toBe(asked + 1);
  const last = client.baselineFromSave.mock.calls[1] as unknown as [unknown, unknown, unknown];
  expect(last[0]).toBe(turnConfig);
  expect(last[1]).toEqual({ kind: "kept", id: 1 });
  expect(last[2]).toEqual({
    from: [0, -(TURN + 1)],
    to: [],
    outside: "The exact solve covers only the turn after OOP Check · Turn 2♣. Go to that turn, or a point after it, to compare.",
  });
  expect(ws().baseline).toMatchObject({ board: "QsJd8h2c", against: "QsJd8h" });
  expect(ws().baseline?.label).toMatch(/^the exact solve of QsJd8h2c at \d+ iterations, after OOP Check · Turn 2♣$/);
});

async function onTheTurn(start = draft) {
  await solved(start);
  act(() => ws().play(0));
  await waitFor(() => expect(ws().settled).toBe(true));
  act(() => ws().deal(TURN));
  await waitFor(() => expect(ws().settled).toBe(true));
}

it("a build keeps the turn pair only on the pair's own turn board", async () => {
  await onTheTurn();
  await act(async () => ws().solveTurnExactly());
  const cases: [string, number, boolean][] = [
    // board built, pot, pair kept (another pot on the same turn keeps it, for Compare to say why it cannot)
    ["JdQs8h2c", 30, true],
    ["QsJd8hAs", 20, false],
  ];
  for (const [board, pot, kept] of cases) {
    await act(async () => void (await ws().buildAndSolve({ ...ws().draft!, board, pot })));
    expect([board, ws().solvedDraft?.board, ws().turnPair !== null]).toEqual([board, board, kept]);
  }
});

it.each([
  // how the turn's build fails, the step error
  ["the engine refuses it", { targetPct: 0.05 }, "The turn could not be solved exactly: Not enough memory."],
  ["the setup refuses it", { targetPct: Number.NaN }, 'The turn could not be solved exactly: "Stop at exploitability" takes a number, 0 or more (% of pot).'],
])("a turn whose build fails says so when %s", async (_how, change, message) => {
  // A flop solve needs no target; the turn's exact solve does.
  await onTheTurn({ ...draft, ...change });
  client.build.mockRejectedValueOnce(new Error("Not enough memory."));
  await act(async () => ws().solveTurnExactly());
  expect([ws().stepError, ws().pairBusy]).toEqual([message, null]);
});

it("asks the engine for the turn's node once before it keeps the flop solve, so the keep waits behind no second view", async () => {
  await solved();
  act(() => ws().play(0));
  await waitFor(() => expect(ws().settled).toBe(true));
  act(() => ws().deal(TURN));
  await waitFor(() => expect(ws().settled).toBe(true));
  // Requests in the order the engine would take them; a view answers a moment later, as the engine's do, so the
  // page draws (and could ask again) before the answer.
  const asked: string[] = [];
  client.view.mockImplementation(async (path: Path) => {
    asked.push(`view ${path.join(",")}`);
    await new Promise((r) => setTimeout(r, 20));
    return record(path);
  });
  client.saveTo.mockImplementation(async (compact: boolean) => {
    asked.push("keep");
    return compact ? 1 : 2;
  });
  const done = ws().solveTurnExactly();
  await waitFor(() => expect(asked).toContain("keep"));
  await act(async () => done);
  expect(asked.slice(0, asked.indexOf("keep") + 1)).toEqual([`view 0,${-(TURN + 1)}`, "keep"]);
  expect(ws().turnPair?.turnPath).toEqual([0, -(TURN + 1)]);
});

it("reports a failed flop solve beside the turn in the baseline error", async () => {
  await solved();
  act(() => ws().play(0));
  await waitFor(() => expect(ws().settled).toBe(true));
  act(() => ws().deal(TURN));
  await waitFor(() => expect(ws().settled).toBe(true));
  await act(async () => ws().solveTurnExactly());
  client.baselineFromSave.mockRejectedValueOnce(new Error("Not enough memory."));
  await act(async () => ws().compareWithFlop());
  expect(ws().baselineError).toBe("The flop solve could not be set beside this turn. Not enough memory.");
});

it("keeps a saved solve under its file name and refuses what cannot be set beside the spot", async () => {
  const { buildSpot } = await import("../../core/spot");
  const { solveHeaderBytes } = await import("../files");
  await solved();
  const config = buildSpot(draft);
  const header = solveHeaderBytes({ config, draft, compact: true, iteration: 250, elapsedMs: 9, savedAt: "x" });
  const asked = ws().compareAsked;
  await act(async () => void (await ws().baselineFromFile("b.plosolve", config, 250, { kind: "location", path: "/b.plosolve", offset: header.length })));
  expect(ws().compareAsked).toBe(asked + 1);
  expect(ws().baseline).toMatchObject({ label: "b.plosolve (250 iterations)", board: "QsJd8h", against: "QsJd8h" });
  // The body is handed to the engine from the file by the desktop program: the page passes only where it lies.
  expect((client.baselineFromSave.mock.calls[0] as unknown[] | undefined)?.[1]).toEqual({ kind: "path", path: "/b.plosolve", offset: header.length });

  await act(async () => void (await ws().baselineFromFile("c.plosolve", { ...config, third: { range: "AA" } }, 1, { kind: "location", path: "/c.plosolve", offset: 40 })));
  expect(ws().baselineError).toBe("c.plosolve could not be kept as the baseline. It is a solve for three players; a two-player spot can only be set beside another two-player one.");
  client.baselineFromSave.mockRejectedValueOnce(new Error("The saved solve is damaged."));
  await act(async () => void (await ws().baselineFromFile("d.plosolve", config, 1, { kind: "location", path: "/d.plosolve", offset: 40 })));
  expect(ws().baselineError).toMatch(/^d\.plosolve could not be kept as the baseline\. /);
});
