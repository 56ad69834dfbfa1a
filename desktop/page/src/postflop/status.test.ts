import { describe, expect, it } from "vitest";
import { blankProgress, type Progress } from "../solver/protocol";
import { detailText, pctText, statusWord, type SolveFacts } from "./status";

const facts = (p: Partial<Progress>, over: Partial<SolveFacts> = {}): SolveFacts => ({
  progress: blankProgress(p),
  pot: 54,
  targetPct: 0.1,
  iterationTarget: 300,
  abstracted: false,
  ...over,
});

describe("status bar", () => {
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
  ] as [Partial<Progress>, string][])("detail of %o", (p, text) => expect(detailText(facts(p))).toBe(text));
});
