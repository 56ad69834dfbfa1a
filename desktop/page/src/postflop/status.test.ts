import { describe, expect, it } from "vitest";
import { blankProgress, type Progress } from "../solver/protocol";
import { detailText, deviationText, deviationTitle, exploitabilityPct, flopMovedTitle, groupingText, keepSolvingItems, measuredAtText, pctText, statusWord, stoppingText, unknownFigureText, type SolveFacts } from "./status";

const facts = (p: Partial<Progress>, over: Partial<SolveFacts> = {}): SolveFacts => ({
  progress: blankProgress(p),
  pot: 54,
  targetPct: 0.1,
  iterationTarget: 300,
  abstracted: false,
  ...over,
});

describe("status bar", () => {
  // A figure older than the count beside it says when it was measured, whatever kind of solve it is.
  it.each([
    [{ iteration: 9, exploitability: 27.4, measuredAt: 1 }, " at 1 iteration"],
    [{ iteration: 12_000, exploitability: 0.3, measuredAt: 11_500 }, " at 11,500 iterations"],
    [{ iteration: 9, exploitability: 4.3, measuredAt: 9 }, ""],
    [{ iteration: 9, exploitability: null, measuredAt: null }, ""],
  ] as [Partial<Progress>, string][])("%o tells its figure's iteration as %j", (p, text) => {
    expect(measuredAtText(blankProgress(p))).toBe(text);
  });

  it.each([
    [{ running: true }, "measuring…"],
    [{ measuring: true }, "measuring…"],
    [{ iteration: 1 }, "not measured"],
    [{ iteration: 1, failure: "the measurement failed: out of memory" }, "not measured"],
  ] as [Partial<Progress>, string][])("an unknown figure with %o reads %s", (p, text) => {
    expect(unknownFigureText(blankProgress(p))).toBe(text);
  });

  it.each([
    [{ measuring: true, running: true }, "Measuring"],
    [{ running: true, exploitability: 0.01 }, "Solving"],
    [{ exploitability: 0.054 }, "Solved"],
    [{ exploitability: 0.054, offTarget: 1.5 }, "Stopped"],
    [{ iteration: 300, exploitability: 1 }, "Finished"],
    [{ iteration: 12, exploitability: 1 }, "Stopped"],
  ] as [Partial<Progress>, string][])("%o reads %s", (p, word) => {
    expect(statusWord(facts(p))).toBe(word);
  });

  it.each([
    [0.004, "<0.01%"],
    [0.01, "0.01%"],
    [1.2345, "1.23%"],
  ])("exploitability %f %% reads %s", (pct, text) => expect(pctText(pct)).toBe(text));

  it.each([
    [{ iteration: 10, elapsedMs: 20_000, running: true }, "10 iterations · 20.0 s · at most 10 min left"],
    [{ iteration: 150, elapsedMs: 15_000, running: true }, "150 iterations · 15.0 s · at most 15 s left"],
    [{ iteration: 299, elapsedMs: 100, running: true }, "299 iterations · 0.1 s · at most 1 s left"],
    [{ iteration: 1200, elapsedMs: 61_250, running: false }, "1,200 iterations · 61.3 s"],
    [{ iteration: 0, elapsedMs: 0, running: true }, "0 iterations · 0.0 s"],
    [{ iteration: 1, elapsedMs: 40, running: false }, "1 iteration · 0.0 s"],
  ] as [Partial<Progress>, string][])("detail of %o", (p, text) => expect(detailText(facts(p))).toBe(text));
});

describe("status figures of the workspace", () => {
  it.each([
    [{ iteration: 300, elapsedMs: 30_000, running: true }, "300 iterations · 30.0 s · at most 70 s left"],
    [{ iteration: 250, elapsedMs: 30_000, running: true }, "250 iterations · 30.0 s · at most 2 min left"],
  ] as [Partial<Progress>, string][])("time left of %o", (p, text) => expect(detailText(facts(p, { iterationTarget: 1000 }))).toBe(text));

  it("exploitability 0.0027 on a pot of 54", () => {
    expect(pctText(exploitabilityPct(facts({ exploitability: 0.0027 }))!)).toBe("<0.01%");
  });

  it.each([
    [0.2, false, true, ["Standard: to 0.05%", "Precise: to 0.01%", "1,000 more iterations"]],
    [0.5, false, true, ["Quick: to 0.3%", "Standard: to 0.05%", "Precise: to 0.01%", "1,000 more iterations"]],
    [0.005, false, true, null],
    [0.2, true, true, null],
    [0.2, false, false, null],
    [null, false, true, null],
  ] as [number | null, boolean, boolean, string[] | null][])("keep solving at %s%% (abstracted %s, resumable %s)", (pct, abstracted, resumable, titles) => {
    const items = keepSolvingItems(pct, 1000, abstracted, resumable);
    expect(items?.map((i) => i.title) ?? null).toEqual(titles);
    if (items) expect(items.map((i) => i.targetPct)).toEqual([...items.slice(0, -1).map((i) => Number(i.title.match(/to ([0-9.]+)%/)![1])), 0]);
  });
});

describe("flopMovedTitle", () => {
  it("names the iterations, the turn when measured, and when to stop", () => {
    const flop = flopMovedTitle({ since: 700, iteration: 1000, turnChange: null });
    expect(flop).toMatch(/^How much the flop play changed between iterations 700 and 1000 \(/);
    expect(flop).toMatch(/450 to 900 iterations.*2% to 3\.5%/);
    expect(flop).toMatch(/Measure shows\.$/);
    expect(flopMovedTitle({ since: 7, iteration: 10, turnChange: 0.01 })).toContain("and 10, and of the turn play,");
  });
});

describe("stopping text", () => {
  it.each([
    [{ on: null, done: 0, total: 0 }, "Stopping…"],
    [{ on: "iteration", done: 0, total: 0 }, "Stopping after this iteration…"],
    [{ on: "iteration", done: 201, total: 504 }, "Stopping after this iteration: 39 %"],
    [{ on: "iteration", done: 0, total: 480 }, "Stopping after this iteration: 0 %"],
    // The engine's last word is the whole; the bar never says 100 % of something it still waits for.
    [{ on: "iteration", done: 480, total: 480 }, "Stopping after this iteration: 99 %"],
    [{ on: "check", done: 3, total: 4 }, "Measuring the solve before it stops: 75 %"],
    [{ on: "check", done: 0, total: 0 }, "Measuring the solve before it stops…"],
    [{ on: "check", done: 960, total: 960 }, "Measuring the solve before it stops: 99 %"],
  ] as const)("%o reads %s", (seen, text) => {
    expect(stoppingText(seen)).toBe(text);
  });
});

describe("the footer's grouping of a solve", () => {
  it.each([
    // Three players take strength levels from the bucket count, whatever the texture or the exact-turn option.
    [{ buckets: 30, texture: "medium", turnExact: false }, 3, true, "Three players, 28 strength levels on the turn and 60 on the river"],
    [{ buckets: 30, texture: "perfect", turnExact: true }, 3, true, "Three players, 28 strength levels on the turn and 60 on the river, every river apart"],
    [{ buckets: 20, texture: "large", turnExact: false }, 3, false, "Three players, 20 strength levels on the turn and 40 on the river"],
    [{ buckets: 200, texture: "none", turnExact: false }, 3, true, "Three players, 28 strength levels on the turn and 127 on the river"],
    [{ buckets: 30, texture: "medium", turnExact: false }, 2, true, "30 buckets, medium texture"],
    [{ buckets: 30, texture: "medium", turnExact: true }, 2, true, "30 buckets, medium texture, exact turn"],
    [{ buckets: 30, texture: "medium", turnExact: true }, 2, false, null],
  ] as const)("%j with %i players, abstracted %s: %s", (draft, players, abstracted, text) => {
    expect(groupingText(draft, players, abstracted)).toBe(text);
  });
});

describe("three-player measure", () => {
  const names = ["OOP", "MP", "IP"];
  const seats = (...s: [number, number | null][]) => s.map(([gain, error]) => ({ gain, error }));
  it.each([
    // seats' gain and error in chips, seconds, at, running, current iteration; the bar's words (pot 77)
    [seats([13.22, 0.02], [0.01, 0], [0.18, 0]), 60, 460, false, 460,
      "gains from deviating: OOP at least 17.1% · MP at least 0.01% · IP at least 0.23%"],
    [seats([11.55, 0.12], [0.01, 0.01], [0, null]), 12.4, 460, true, 460,
      "searching for gains from deviating, 12 s: OOP at least 14.7% · MP none found · IP none found"],
    [seats([7.6, 0.05], [0.2, 0.1], [0.3, 0.2]), 60, 460, false, 1400,
      "gains from deviating: OOP at least 9.74% · MP none found · IP none found at 460 iterations"],
  ])("%j over %f s", (s, seconds, at, running, iteration, words) => {
    expect(deviationText({ seats: s, seconds, at, running }, names, 77, iteration)).toBe(words);
  });

  it("its title gives each seat's gain and error, the time, and calls the figure a floor", () => {
    const title = deviationTitle({ seats: seats([1.5, 0.25], [0, null], [2, 0]), seconds: 59.6, at: 10, running: false }, names, (x) => x.toFixed(2));
    expect(title).toContain("OOP 1.50 ±0.25, MP 0.00 –, IP 2.00 ±0.00, in 60 s of searching");
    expect(title).toContain("a floor of what a player could win by deviating while the other two keep to the solution");
  });
});
