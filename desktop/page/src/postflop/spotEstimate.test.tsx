import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { expect, it } from "vitest";
import { buildSpot, defaultDraft, storeDraft } from "../core/spot";
import { fromUtf8 } from "../transport/frame";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { SetupDrawer } from "./SetupDrawer";
import { estimateFor, estimateLine, iterationSecondsOf, KEYED_WHOLE_CHARS, spotKey, type IterationKind } from "./spotEstimate";
import { useHeadsUp, type HeadsUp } from "./useHeadsUp";
import { ThreeWayClient } from "../threeway/client";
import { makeThreeWayEngine } from "../threeway/engine";
import { fakeEndpoint, json } from "../threeway/testBytes";


it("the setup sizes the spot before a build: pending and held, the figure, too big and held, a refusal in words", async () => {
  localStorage.clear();
  const spot = { ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"] };
  storeDraft(spot);
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.sessionBytes = (s) => (s.pot === 99 ? 40e9 : 420e6);
  engine.refuseSpot = (s) => (s.ranges[0] === "2c3c4c5c" ? "This spot is one the engine refuses." : null);
  const { made, factory } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  let solves = 0;
  function Probe() {
    s = useHeadsUp(factory);
    return s.setupOpen && s.draft ? (
      <SetupDrawer draft={s.draft} onDraft={s.editDraft} onSolve={() => solves++} onClose={() => {}} busy={s.building}
        error={s.setupError} estimate={s.estimate} rebuildBytes={null} onRebuild={() => {}} info={null} threads={0}
        onThreads={() => {}} cores={8} threadsPossible solveOnScreen={false} threePlayersAllowed={false} presets={[]} onPresets={() => {}} />
    ) : null;
  }
  render(<Probe />);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
  expect(engine.ops()).not.toContain(25);
  act(() => s.setSetupOpen(true));
  const line = () => document.querySelector(".memory-line")?.textContent;
  const solve = () => screen.getByRole("button", { name: "Solve this spot" }) as HTMLButtonElement;
  // From the first frame: pending, and Solve held.
  expect(line()).toBe("Working out the memory…");
  expect(solve().disabled).toBe(true);
  fireEvent.click(solve());
  expect(solves).toBe(0);
  // The engine's figure against what a build could be given: the budget (80 % of 16 GiB), or the 8 GiB free when less.
  await waitFor(() => expect(line()).toBe("Needs 420 MB of 8.6 GB."));
  expect(solve().disabled).toBe(false);
  const asked = engine.sent.filter((x) => x.op === 25);
  expect(asked).toHaveLength(1);
  expect(JSON.parse(fromUtf8(asked[0]!.payload))).toMatchObject({ board: "QsJd8h7h4s", maxMemoryMb: Math.floor(0.8 * 16 * 1024) });
  expect(engine.ops()).not.toContain(1);


  // A change: pending again at once, then the new figure; too big keeps Solve off.
  act(() => s.editDraft({ ...s.draft!, pot: 99 }));
  expect(line()).toBe("Working out the memory…");
  expect(solve().disabled).toBe(true);
  await waitFor(() => expect(line()).toBe("Needs 40.0 GB of 8.6 GB. More than this PC can spare."));
  expect(solve().disabled).toBe(true);
  expect(document.querySelector(".memory-line")?.classList.contains("warning-line")).toBe(true);

  // A spot the engine refuses: its sentence, and Solve left to give the same answer.
  act(() => s.editDraft({ ...s.draft!, pot: 10, ranges: ["2c3c4c5c", "QcQdTcTd"] }));
  await waitFor(() => expect(line()).toBe("This spot is one the engine refuses."));
  expect(solve().disabled).toBe(false);
  // A range the page knows the engine will refuse keeps Solve off, whatever the estimate says.
  act(() => s.editDraft({ ...s.draft!, ranges: ["AsAsKdQd", "QcQdTcTd"] }));
  expect(solve().disabled).toBe(true);

  // A draft the page itself refuses is never sent.
  const before = engine.sent.filter((x) => x.op === 25).length;
  act(() => s.editDraft({ ...s.draft!, board: "AsKs", ranges: spot.ranges }));
  expect(line()).toBe("Pick three, four or five board cards.");
  await new Promise((r) => setTimeout(r, 400));
  expect(engine.sent.filter((x) => x.op === 25)).toHaveLength(before);

  // The engine ends under the open setup: the new engine sizes the spot again, and Solve comes back.
  act(() => s.editDraft({ ...s.draft!, board: "QsJd8h7h4s" }));
  await waitFor(() => expect(line()).toBe("Needs 420 MB of 8.6 GB."));
  const sized = engine.sent.filter((x) => x.op === 25).length;
  act(() => made[0]!.onCrash!("The solver stopped."));
  await waitFor(() => expect(made).toHaveLength(2));
  expect(line()).toBe("Working out the memory…");
  await waitFor(() => expect(line()).toBe("Needs 420 MB of 8.6 GB."));
  expect(solve().disabled).toBe(false);
  expect(engine.sent.filter((x) => x.op === 25)).toHaveLength(sized + 1);
});

it("an answer counts only for the spot it was asked for", () => {
  const value = { hands: [1, 1], decisions: 3, memoryBytes: 2e9, availableBytes: 1e9 };
  expect(estimateFor("a", null, null)).toEqual({ kind: "pending" });
  expect(estimateFor("b", null, { key: "a", value })).toEqual({ kind: "pending" });
  expect(estimateFor("a", null, { key: "a", value })).toEqual({ kind: "ready", memoryBytes: 2e9, availableBytes: 1e9, tooBig: true });
  expect(estimateFor("a", null, { key: "a", value: { ...value, memoryBytes: 1e9 } })).toMatchObject({ tooBig: false });
  expect(estimateFor("a", null, { key: "a", error: "No." })).toEqual({ kind: "refused", text: "No." });
  expect(estimateFor(null, "Bad board.", null)).toEqual({ kind: "refused", text: "Bad board." });
  expect(estimateLine({ kind: "ready", memoryBytes: 420e6, availableBytes: 12.3e9, tooBig: false })).toBe("Needs 420 MB of 12.3 GB.");
});

it("a three-player spot is sized by the three-way engine with the same line and Solve rule, the solve on screen counted as freed", async () => {
  localStorage.clear();
  const two = { ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"] };
  storeDraft(two);
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  const { made, factory } = fakeClients(engine);
  let free = 3e9;
  const endpoint = fakeEndpoint({
    22: () => json({ logicalCores: 8, freeMemoryBytes: free }),
    // The published figure and the larger one a build compares with what is available.
    70: (p) => json(JSON.parse(fromUtf8(p)).ranges[2] !== ""
      ? { decisions: [3, 10, 20], hands: [5, 6, 6], memoryBytes: 1.9e9, requiredBytes: 2.0e9 }
      : { decisions: [3, 10, 20], hands: [5, 6, 6], memoryBytes: 1.9e9, requiredBytes: 4.2e9 }),
    71: () => json({ decisions: [3, 10, 20], memoryBytes: 2.5e9, hands: [1, 1, 1] }),
  });
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  let s = null as unknown as HeadsUp;
  function Probe() {
    s = useHeadsUp(factory, threeWay);
    return s.setupOpen && s.draft ? (
      <SetupDrawer draft={s.draft} onDraft={s.editDraft} onSolve={() => {}} onClose={() => {}} busy={s.building}
        error={s.setupError} estimate={s.estimate} rebuildBytes={null} onRebuild={() => {}} info={null} threads={0}
        onThreads={() => {}} cores={8} threadsPossible solveOnScreen={false} threePlayersAllowed presets={[]} onPresets={() => {}} />
    ) : null;
  }
  render(<Probe />);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
  const three = { ...two, board: "2s3d7c", players: 3 as const, third: { name: "BTN", range: "" } };
  act(() => {
    s.editDraft(three);
    s.setSetupOpen(true);
  });
  const line = () => document.querySelector(".memory-line")?.textContent;
  const solve = () => screen.getByRole("button", { name: "Solve this spot" }) as HTMLButtonElement;
  expect(line()).toBe("Working out the memory…");
  expect(solve().disabled).toBe(true);
  // 4.2 GB needed of the 3 GB free: too big, and held.
  await waitFor(() => expect(line()).toBe("Needs 4.2 GB of 3.0 GB. More than this PC can spare."));
  expect(solve().disabled).toBe(true);
  expect(engine.ops()).not.toContain(25);
  act(() => s.editDraft({ ...s.draft!, third: { name: "BTN", range: "AhAcKhKc" } }));
  await waitFor(() => expect(line()).toBe("Needs 2.0 GB of 3.0 GB."));
  expect(solve().disabled).toBe(false);

  // With a three-player solve on screen, a build drops it first: its memory counts as available.
  await act(async () => {
    await s.buildAndSolve(s.draft!);
  });
  s.stop();
  free = 1e9;
  act(() => {
    s.editDraft({ ...s.draft!, third: { name: "BTN", range: "" } });
    s.setSetupOpen(true);
  });
  await waitFor(() => expect(line()).toBe("Needs 4.2 GB of 3.5 GB. More than this PC can spare."));
});

it("a line without the memory free says the need alone", () => {
  expect(estimateLine(estimateFor("a", null, { key: "a", value: { hands: [], decisions: 0, memoryBytes: 2e9, availableBytes: 0 } })))
    .toBe("Needs 2.0 GB.");
});

// One iteration as timed, against the estimate from the engine's figures of the spot (docs/benchmarks.md, "The
// setup's iteration estimate"): `solver_bench` on a quiet machine at 8 threads; `bench/iteration_estimate.py` at
// 7, its processor time over the threads on a busy machine (a flop's buckets keep their threads busy, so that is
// about what a quiet machine takes) or its wall time on a quiet one; and the exact turn a user timed in the window
// at load 3. Each estimate is
// within a factor 1.5 of its figure, either way.
it.each([
  ["exact river, full ranges", "exact", 0.059e9, [178_365, 178_365], 14, 8, 0.039],
  ["exact turn, 10,241 hands a side", "exact", 0.186e9, [10_241, 10_241], 44, 8, 0.112],
  ["exact turn, full ranges, one size", "exact", 3.527e9, [194_580, 194_580], 44, 8, 1.69],
  ["exact flop, 1,004 hands a side", "exact", 2.391e9, [1_004, 1_004], 144, 8, 1.325],
  ["exact turn handed over from a preflop line", "exact", 11.8e9, [259_523, 253_897], 44, 7, 10],
  ["flop in buckets, full ranges, one size", "flop, turn in buckets", 0.895e9, [211_876, 211_876], 144, 8, 5.85],
  ["flop in buckets, the page's sizes, 3,000 hands a side", "flop, turn in buckets", 0.042e9, [3_000, 3_000], 894, 7, 0.51],
  ["flop in buckets, the page's sizes, 30,000 hands a side", "flop, turn in buckets", 0.183e9, [30_000, 30_000], 894, 7, 5.56],
  ["flop in buckets, the page's sizes, full ranges", "flop, turn in buckets", 1.13e9, [211_876, 211_876], 894, 7, 47.66],
  ["flop with the turn exact, the page's sizes, 10,000 hands a side", "flop, turn exact", 0.786e9, [10_000, 10_000], 894, 7, 2.56],
  ["flop with the turn exact as a preflop line hands it over, 60,000 hands a side", "flop, turn exact", 2.768e9, [60_000, 60_000], 398, 7, 8.8],
  // Timed on a quiet machine (load 5-6): the two large spots a preflop line hands over, with full ranges.
  ["exact turn as a preflop line hands it over, full ranges", "exact", 8.099e9, [194_580, 194_580], 96, 7, 6.48],
  ["flop with the turn exact as a preflop line hands it over, full ranges", "flop, turn exact", 9.749e9, [211_876, 211_876], 398, 7, 28.58],
] as [string, IterationKind, number, number[], number, number, number][])("%s: about its measured time", (_spot, kind, memoryBytes, hands, decisions, threads, measuredS) => {
  const estimated = iterationSecondsOf({ memoryBytes, hands, decisions }, kind, threads);
  expect(estimated / measuredS).toBeGreaterThanOrEqual(1 / 1.5);
  expect(estimated / measuredS).toBeLessThanOrEqual(1.5);
});

it.each([
  // Told only when an iteration takes more than a few seconds, and from the engine's thread count.
  [11.8e9, "exact", 7, " One iteration may take about 8 s here: Stop then waits for the running one to end, and says how far it is."],
  [11.8e9, "exact", 2, " One iteration may take about 27 s here: Stop then waits for the running one to end, and says how far it is."],
  [2.85e9, "exact", 7, ""],
  [300e6, "flop, turn in buckets", 7, ""],
] as [number, IterationKind, number, string][])("a heads-up spot of %d bytes (%s, %d threads) is told its iteration time before Solve: %j", (bytes, kind, threads, said) => {
  const line = estimateLine(estimateFor("a", null, { key: "a", value: { hands: [1_000, 1_000], decisions: 10, memoryBytes: bytes, availableBytes: 20e9 } },
    { kind, threads }));
  expect(line).toBe(`Needs ${(bytes / 1e9 >= 1 ? `${(bytes / 1e9).toFixed(1)} GB` : `${Math.round(bytes / 1e6)} MB`)} of 20.0 GB.${said}`);
});

it("says nothing of the time of a spot that does not fit, or of a three-way spot", () => {
  const value = { hands: [], decisions: 0, memoryBytes: 30e9, availableBytes: 20e9 };
  expect(estimateLine(estimateFor("a", null, { key: "a", value }, { kind: "flop, turn exact", threads: 8 }))).toBe("Needs 30.0 GB of 20.0 GB. More than this PC can spare.");
  expect(estimateLine(estimateFor("a", null, { key: "a", value: { ...value, memoryBytes: 3e9 } }, null))).toBe("Needs 3.0 GB of 20.0 GB.");
});

it("a spot's key holds a long range as a short stand-in, and tells spots apart as its answers need", () => {
  const entries = (n: number, w: number) => Array.from({ length: n }, (_, i) => `AcKcQcJc@${(i * 7 + w) % 100}`).join(",");
  const long = entries(60_000, 0);
  const config = (ranges: string[], third?: string) => {
    const d = { ...defaultDraft(), board: "AsKh7c", ranges, ...(third === undefined ? {} : { players: 3, third: { name: "BTN", range: third } }) };
    return buildSpot(d);
  };
  const key = (ranges: string[], third?: string) => spotKey(config(ranges, third));
  expect(long.length).toBeGreaterThan(KEYED_WHOLE_CHARS);
  // Held small, and the same for an equal text made apart.
  expect(key([long, long]).length).toBeLessThan(2_000);
  expect(key([long, long])).toBe(key([entries(60_000, 0), long]));
  expect(key([long, long], long).length).toBeLessThan(2_000);
  // Short ranges are keyed whole, as before.
  expect(key(["AsAdKsKd", "QcQdTcTd"])).toBe(JSON.stringify(config(["AsAdKsKd", "QcQdTcTd"])));
  // Every character counts, an edit that keeps the length included.
  const middle = long.length >> 1;
  const oneWeight = long.slice(0, middle) + (long[middle] === "1" ? "2" : "1") + long.slice(middle + 1);
  const other = entries(60_000, 3);
  const pairs: [string, string, string][] = [
    ["an entry added", key([long + ",AhAd2c2d", long]), key([long, long])],
    ["an entry dropped", key([long.slice(0, long.lastIndexOf(",")), long]), key([long, long])],
    ["the first card changed", key(["K" + long.slice(1), long]), key([long, long])],
    ["the last weight changed", key([long.slice(0, -1) + "x", long]), key([long, long])],
    ["a character in the middle changed", key([oneWeight, long]), key([long, long])],
    ["the ranges swapped", key([long, other]), key([other, long])],
    ["another third range", key([long, long], long), key([long, long], other)],
  ];
  for (const [what, a, b] of pairs) expect(a, what).not.toBe(b);
});

it("names the seats as the boxes are labelled in the engine's refusal", () => {
  const error = "first-to-act range: 'AsAsKhQd' uses the same card twice";
  expect(estimateFor("a", null, { key: "a", error }, null, ["BB", "BTN"])).toEqual({ kind: "refused", text: "BB range: 'AsAsKhQd' uses the same card twice" });
  expect(estimateFor("a", null, { key: "a", error: "second-to-act range: empty" }, null, ["OOP", "IP"])).toEqual({ kind: "refused", text: "IP range: empty" });
});

it("reads the memory free anew each time the setup opens and at Solve, so memory freed since counts", async () => {
  localStorage.clear();
  storeDraft({ ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"] });
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.sessionBytes = () => 1.2e9;
  engine.freeMemoryBytes = 1e9;
  const { made, factory } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  let solves = 0;
  function Probe() {
    s = useHeadsUp(factory);
    return s.setupOpen && s.draft ? (
      <SetupDrawer draft={s.draft} onDraft={s.editDraft} onSolve={() => solves++} onClose={() => {}} busy={s.building}
        error={s.setupError} estimate={s.estimate} onRecheck={s.recheckEstimate} rebuildBytes={null} onRebuild={() => {}} info={null} threads={0}
        onThreads={() => {}} cores={8} threadsPossible solveOnScreen={false} threePlayersAllowed={false} presets={[]} onPresets={() => {}} />
    ) : null;
  }
  render(<Probe />);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
  const line = () => document.querySelector(".memory-line")?.textContent;
  const solve = () => screen.getByRole("button", { name: "Solve this spot" }) as HTMLButtonElement;
  const tooBig = "Needs 1.2 GB of 1.0 GB. More than this PC can spare.";
  act(() => s.setSetupOpen(true));
  await waitFor(() => expect(line()).toBe(tooBig));

  // Memory frees while the setup is closed: opening it again says so, with Solve on.
  act(() => s.setSetupOpen(false));
  engine.freeMemoryBytes = 6e9;
  act(() => s.setSetupOpen(true));
  expect(line()).toBe("Working out the memory…");
  await waitFor(() => expect(line()).toBe("Needs 1.2 GB of 6.0 GB."));
  expect(solve().disabled).toBe(false);

  // Memory taken again, then freed while the setup stays open: Solve reads it anew and solves.
  act(() => s.setSetupOpen(false));
  engine.freeMemoryBytes = 1e9;
  act(() => s.setSetupOpen(true));
  await waitFor(() => expect(line()).toBe(tooBig));
  expect(solve().disabled).toBe(false);
  fireEvent.click(solve());
  await waitFor(() => expect(line()).toBe(tooBig));
  await new Promise((r) => setTimeout(r, 400));
  expect(solves).toBe(0);
  engine.freeMemoryBytes = 6e9;
  fireEvent.click(solve());
  await waitFor(() => expect(solves).toBe(1));
  expect(line()).toBe("Needs 1.2 GB of 6.0 GB.");
});
