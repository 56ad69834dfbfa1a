import { describe, expect, it } from "vitest";
import { seededRandom } from "../seededRandom";
import { cumulative, drawBySubtraction, drawCumulative } from "./draw";

describe("drawCumulative", () => {
  it.each([
    { x: 0, index: 1 },
    { x: 0.249, index: 1 },
    { x: 0.25, index: 3 },
    { x: 0.999, index: 3 },
  ])("x = $x picks $index, passing over weights of 0", ({ x, index }) => {
    expect(drawCumulative(cumulative([0, 1, 0, 3]), () => x)).toBe(index);
  });

  it("draws nothing from an empty or weightless list", () => {
    expect(drawCumulative(cumulative([]), () => 0.5)).toBe(-1);
    expect(drawCumulative(cumulative([0, 0]), () => 0.5)).toBe(-1);
  });

  it("follows the weights over many draws", () => {
    const random = seededRandom(7);
    const sums = cumulative([1, 2, 7]);
    const seen = [0, 0, 0];
    for (let i = 0; i < 20_000; i++) seen[drawCumulative(sums, random)]! += 1;
    expect(seen.map((n) => n / 20_000)).toEqual([expect.closeTo(0.1, 1), expect.closeTo(0.2, 1), expect.closeTo(0.7, 1)]);
  });
});

describe("drawBySubtraction", () => {
  it("takes the eligible hand where x runs out", () => {
    expect(drawBySubtraction([1, 1, 1, 1], (i) => i !== 1, () => 0.5)).toBe(2);
    expect(drawBySubtraction([1, 1], (i) => i === 5, () => 0.5)).toBe(-1);
  });

  it("takes the last eligible hand when rounding leaves x above 0", () => {
    // With x just under the sum, subtracting these in order leaves about 3e-18 over.
    const weights = [0.567, 0.953, 0.909, 0.003, 0, 0.5];
    expect(drawBySubtraction(weights, (i) => i !== 5, () => 1 - 2 ** -53)).toBe(3);
  });
});
