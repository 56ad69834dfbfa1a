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
const evsOf = (p: Partial<Progress>) =>
  [...render(<Facts solve={solveWith(p)} names={["OOP", "IP"]} />).container.querySelectorAll(".fact")]
    .filter((f) => f.querySelector("dt")?.textContent?.includes("EV"))
    .map((f) => f.querySelector("dd")?.textContent);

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
    ["while the solve runs", { iteration: 1, running: true }, ["measuring…", "measuring…"]],
    ["while a measure runs", { iteration: 1, measuring: true }, ["measuring…", "measuring…"]],
    ["on a solve stopped before any check", { iteration: 1 }, ["not measured", "not measured"]],
    ["once measured", { iteration: 1, ev: [1.5, -0.5] }, [expect.not.stringMatching(/measur/), expect.not.stringMatching(/measur/)]],
    // A check's values stand until the next check: beside a later count they say which iteration they are of.
    ["while solving, of an earlier check", { iteration: 9, running: true, ev: [60.045, -6.04], evAt: 1 },
      ["60,045 mchip · 3,002.3 bb/100 at 1 iteration", "−6,040 mchip · −302.0 bb/100 at 1 iteration"]],
    ["stopped, of an earlier check", { iteration: 900, ev: [1.5, -0.5], evAt: 450 },
      ["1,500 mchip · 75.0 bb/100 at 450 iterations", "−500 mchip · −25.0 bb/100 at 450 iterations"]],
    ["of this iteration's check", { iteration: 9, ev: [1.5, -0.5], evAt: 9 }, ["1,500 mchip · 75.0 bb/100", "−500 mchip · −25.0 bb/100"]],
  ] as [string, Partial<Progress>, unknown[]][])("%s", (_when, p, want) => {
    expect(evsOf(p)).toEqual(want);
  });
});
