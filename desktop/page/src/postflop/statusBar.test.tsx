// The status bar and the facts read from a stopped solve's progress: a figure
// tells when it was measured, and "measuring…" only while something measures.
import { render } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import type { Batch } from "../batch/useBatch";
import { defaultDraft } from "../core/spot";
import { blankProgress, type Progress } from "../solver/protocol";
import { Facts, SolveStatus } from "./PostflopPane";
import type { HeadsUp } from "./useHeadsUp";

const solveWith = (p: Partial<Progress>, abstracted = false) =>
  ({
    building: false,
    built: { info: { hands: [120, 140], abstracted, decisions: 9, memoryBytes: 2 ** 20, threads: 4 }, hands: [] },
    solvedDraft: { ...defaultDraft(), pot: 54, targetPct: 0.1 },
    progress: blankProgress(p),
    iterationTarget: 300,
    evUnit: "mchip",
    setEvUnit: () => {},
  }) as unknown as HeadsUp;

const idle = { status: null } as unknown as Batch;
const statusOf = (p: Partial<Progress>, abstracted = false) =>
  (render(<SolveStatus solve={solveWith(p, abstracted)} names={["OOP", "IP"]} batch={idle} />).container.textContent ?? "").replace(/\s+/g, " ");
/** Each seat's EV as shown, and the lines under them (which check they are of). */
const evsOf = (p: Partial<Progress>) => {
  const facts = [...render(<Facts solve={solveWith(p)} names={["OOP", "IP"]} />).container.querySelectorAll(".fact")]
    .filter((f) => f.querySelector("dt")?.textContent?.includes("EV"));
  return {
    values: facts.map((f) => f.querySelector("dd")?.textContent),
    notes: facts.flatMap((f) => [...f.querySelectorAll("dd.fact-note")].map((n) => n.textContent)),
  };
};

describe("status after a stop", () => {
  it.each([
    ["an exact solve's figure of an earlier iteration", { iteration: 9, exploitability: 27.42, measuredAt: 1 }, false, "50.78% exploitable at 1 iteration"],
    ["an exact solve's figure of this iteration", { iteration: 9, exploitability: 4.3, measuredAt: 9 }, false, "7.96% exploitable 9 iterations"],
    ["an abstracted solve's measured figure", { iteration: 900, exploitability: 1, measuredAt: 450 }, true, "1.85% exploitable at 450 iterations"],
  ] as [string, Partial<Progress>, boolean, string][])("%s reads %j", (_what, p, abstracted, want) => {
    expect(statusOf(p, abstracted)).toContain(want);
  });
});

describe("EV in the facts", () => {
  it.each([
    ["while the solve runs", { iteration: 1, running: true }, ["measuring…", "measuring…"], []],
    ["while a measure runs", { iteration: 1, measuring: true }, ["measuring…", "measuring…"], []],
    ["on a solve stopped before any check", { iteration: 1 }, ["not measured", "not measured"], []],
    ["once measured", { iteration: 1, ev: [1.5, -0.5] }, [expect.not.stringMatching(/measur/), expect.not.stringMatching(/measur/)], []],
    // A check's values stand until the next check: beside a later count they say, once for both, which iteration
    // they are of, on a line of its own so that each value keeps to one line.
    ["while solving, of an earlier check", { iteration: 9, running: true, ev: [60.045, -6.04], evAt: 1 },
      ["60,045 mchip · 3,002.3 bb/100", "−6,040 mchip · −302.0 bb/100"], ["EVs at 1 iteration"]],
    ["stopped, of an earlier check", { iteration: 900, ev: [1.5, -0.5], evAt: 450 },
      ["1,500 mchip · 75.0 bb/100", "−500 mchip · −25.0 bb/100"], ["EVs at 450 iterations"]],
    ["of this iteration's check", { iteration: 9, ev: [1.5, -0.5], evAt: 9 }, ["1,500 mchip · 75.0 bb/100", "−500 mchip · −25.0 bb/100"], []],
  ] as [string, Partial<Progress>, unknown[], string[]][])("%s", (_when, p, values, notes) => {
    expect(evsOf(p)).toEqual({ values, notes });
  });
});

describe("status while a Stop waits", () => {
  // The bar lets the words give way in a narrow window, never how far the engine is nor the exploitability: each
  // stands in its own element for that.
  it.each([
    [{ on: "check", done: 3, total: 4 }, "Measuring the solve before it stops", ": 75 %"],
    [{ on: "iteration", done: 0, total: 0 }, "Stopping after this iteration", "…"],
  ] as const)("%o", (stopping, what, far) => {
    const solve = { ...solveWith({ iteration: 9, running: true, exploitability: 27.42, measuredAt: 9 }), stopping } as unknown as HeadsUp;
    const bar = render(<SolveStatus solve={solve} names={["OOP", "IP"]} batch={idle} />).container;
    expect(bar.querySelector(".status-word .stopping-what")?.textContent).toBe(what);
    expect(bar.querySelector(".status-word .stopping-far")?.textContent).toBe(far);
    const parts = [...(bar.querySelector(".solve-status")?.children ?? [])].map((c) => c.textContent?.replace(/\s+/g, " ").trim());
    expect(parts.filter((t) => t?.startsWith("50.78% exploitable"))).toHaveLength(1);
    expect(bar.querySelector(".solve-status")?.getAttribute("title")).toMatch(new RegExp(`^${what}${far} · 50.78% exploitable`));
  });
});

describe("status while a measure runs", () => {
  // As with a Stop: the words may give way in a narrow bar, how many turn cards are done may not.
  it.each([
    [{ done: 3, of: 48 }, " 3 of 48 turn cards"],
    [undefined, null],
  ] as const)("%o", (measured, far) => {
    const bar = render(<SolveStatus solve={solveWith({ iteration: 900, measuring: true, measured }, true)} names={["OOP", "IP"]} batch={idle} />)
      .container;
    expect(bar.querySelector(".measure-progress .measure-words")?.textContent).toBe("every run-out, this takes minutes…");
    expect(bar.querySelector(".measure-progress .measure-far")?.textContent ?? null).toBe(far);
    expect(bar.querySelector(".solve-status")?.getAttribute("title")).toContain(`every run-out, this takes minutes…${far ?? ""}`);
  });
});

describe("status while a long iteration runs", () => {
  // The worker says nothing while the engine is on one request: the engine's notes say what runs and how far, one
  // thing at a time, and the solving time runs on with the iteration (never with the check, which is not solving).
  it.each([
    ["an iteration noted", { on: "iteration", done: 3, total: 4, iteration: 0, solvingMs: 12_340 }, {},
      "Solving iteration", " 1: 75 %", "0 iterations · 12.3 s"],
    ["the check after it", { on: "check", done: 1, total: 3, iteration: 4, solvingMs: 40_000 }, { iteration: 4, elapsedMs: 41_000 },
      "Measuring the solve", ": 33 %", "4 iterations · 41.0 s · at most 51 min left"],
    ["an iteration whose size is not noted yet", { on: "iteration", done: 0, total: 0, iteration: 1_499, solvingMs: 900 }, { iteration: 1_499 },
      "Solving iteration", " 1,500…", "1,499 iterations · 0.9 s"],
    ["a check that has not said its size", { on: "check", done: 0, total: 0, iteration: 3, solvingMs: 9_000, checkMs: 12_345 }, { iteration: 3, elapsedMs: 8_000 },
      "Measuring the solve", "… 12.3 s", "3 iterations · 9.0 s · at most 13 min left"],
    ["the same check once it says how far", { on: "check", done: 1, total: 4, iteration: 3, solvingMs: 9_000, checkMs: 14_000 }, { iteration: 3, elapsedMs: 8_000 },
      "Measuring the solve", ": 25 % · 14.0 s", "3 iterations · 9.0 s · at most 13 min left"],
  ] as const)("%s", (_what, working, p, what, far, detail) => {
    const solve = { ...solveWith({ running: true, ...p }), working } as unknown as HeadsUp;
    const bar = render(<SolveStatus solve={solve} names={["OOP", "IP"]} batch={idle} />).container;
    expect(bar.querySelector(".status-word .stopping-what")?.textContent).toBe(what);
    expect(bar.querySelector(".status-word .stopping-far")?.textContent).toBe(far);
    expect(bar.querySelector(".status-detail")?.textContent).toBe(detail);
    expect(bar.textContent).not.toContain("measuring…");
  });

  it.each([
    ["of an iteration already counted", { iteration: 1 }],
    ["after Stop", { stopping: { on: null, done: 0, total: 0 } }],
    ["while a full measure runs", { measuring: true }],
  ] as const)("a note %s is not shown", (_what, change) => {
    const working = { on: "iteration", done: 3, total: 4, iteration: 0, solvingMs: 99_000 };
    const { stopping, ...p } = { stopping: null, ...change };
    const solve = { ...solveWith({ running: true, ...p }), working, stopping } as unknown as HeadsUp;
    const text = (render(<SolveStatus solve={solve} names={["OOP", "IP"]} batch={idle} />).container.textContent ?? "").replace(/\s+/g, " ");
    expect(text).not.toContain("Solving iteration");
    expect(text).not.toContain("99.0 s");
  });
});
