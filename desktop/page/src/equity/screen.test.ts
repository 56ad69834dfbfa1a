import { describe, expect, it } from "vitest";
import type { CalculatorState } from "./calculator";
import type { Reading } from "./inputs";
import type { EquityResult } from "./methods";
import { statusLine } from "./screen";

const hands = { kind: "hands" as const, cards: new Uint8Array(4), weights: new Float64Array(1), label: "", single: null };
const reading: Reading = { board: [], dead: [], boardError: null, deadError: null, players: [hands, hands], job: null, exact: true };
const result = (trials: number, exact: boolean, done: boolean): EquityResult =>
  ({ trials, equity: [0.5, 0.5], win: [0.5, 0.5], tie: [0, 0], exact, done });
const state = (r: EquityResult, ending: CalculatorState["ending"] = "running"): CalculatorState => ({ result: r, error: null, ending });

describe("the equity status line", () => {
  it.each([
    [result(1, true, true), "Exact: 1 board dealt."],
    [result(1_712, true, true), "Exact: 1,712 boards dealt."],
    [result(1, true, false), "Dealing every board: 1 board so far."],
    [result(44, true, false), "Dealing every board: 44 boards so far."],
    [result(1, false, false), "Drawing: 1 deal drawn at random, within ±98.00 points 19 times in 20."],
    [result(10_000, false, false), "Drawing: 10,000 deals drawn at random, within ±0.98 points 19 times in 20."],
  ])("counts in the singular only for one (%#)", (r, line) => {
    expect(statusLine(reading, state(r))).toBe(line);
  });
});
