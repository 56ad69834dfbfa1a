import { describe, expect, it } from "vitest";
import { memoryNeedLine, solveCapBytes, spareForSolve } from "./memoryLine";
import { budgetMb } from "../solver/protocol";

const GB = 1e9;
const MIB = 1_048_576;

describe("what the machine can spare for a solve", () => {
  // One machine at one moment: 25.3 GB installed, 23.4 GB available.
  it.each([
    { case: "more available than the cap: the cap", installed: 25.3 * GB, free: 23.4 * GB, replaced: 0, line: "Needs 115 MB of 20.2 GB." },
    { case: "a held solve counts as freed, up to the cap", installed: 25.3 * GB, free: 19 * GB, replaced: 1 * GB, line: "Needs 115 MB of 20.0 GB." },
    { case: "little available: what is available", installed: 25.3 * GB, free: 1.5 * GB, replaced: 0, line: "Needs 115 MB of 1.5 GB." },
    { case: "available unknown: the cap alone", installed: 16 * GB, free: 0, replaced: 0.5 * GB, line: "Needs 115 MB of 12.8 GB." },
    { case: "nothing known: the need alone", installed: 0, free: 0, replaced: 0, line: "Needs 115 MB." },
    { case: "installed unknown: what is available", installed: 0, free: 3 * GB, replaced: 1 * GB, line: "Needs 115 MB of 4.0 GB." },
  ])("$case", ({ installed, free, replaced, line }) => {
    expect(memoryNeedLine(115e6, spareForSolve(solveCapBytes(installed), free, replaced))).toBe(line);
  });

  it("caps a solve where the heads-up engine's budget does", () => {
    for (const installed of [0, 1 * GB, 16 * GB, 25.3 * GB, 64 * 1024 * MIB + 3])
      expect([installed, solveCapBytes(installed)]).toEqual([installed, budgetMb(installed) * MIB]);
  });
});
