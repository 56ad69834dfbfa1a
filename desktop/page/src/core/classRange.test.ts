import { describe, expect, it } from "vitest";
import { seededRandom } from "../seededRandom";
import { pptRangeBytes, rangeTextFromTable } from "./classRange";

// A small combination table: four hands (ascending codes) in classes 0, 1, 2, 1.
function table(rows: [number[], number][]): Uint8Array {
  const out = new Uint8Array(rows.length * 6);
  const view = new DataView(out.buffer);
  rows.forEach(([cards, cls], i) => {
    out.set(cards, i * 6);
    view.setUint16(i * 6 + 4, cls, true);
  });
  return out;
}
const fixture = table([
  [[48, 49, 50, 51], 0], // AcAdAhAs
  [[0, 4, 8, 12], 1], // 2c3c4c5c
  [[44, 45, 46, 47], 2], // KcKdKhKs
  [[1, 5, 9, 13], 1], // 2d3d4d5d
]);

describe("rangeTextFromTable", () => {
  it.each([
    ["ppt", [1, 0.5, 0], null, 0, "AsAhAdAc@100,5c4c3c2c@50,5d4d3d2d@50"],
    ["ppt", [0.1234, 0.000004, 0.333333], null, 3, "AsAhAdAc@12.34,KsKhKdKc@33.333"],
    ["ppt", [0.004, 0, 0], null, 0, ""],
    ["ppt", [0.005, 0, 0], null, 0, "AsAhAdAc@1"],
    ["csv", [1, 0.00004, 0.123456], null, 0, "AsAhAdAc,1\nKsKhKdKc,0.1235\n"],
    ["csv", [0.5, 0.25, 0], [1.5, Number.NaN, 3], 0, "AsAhAdAc,0.5,1.5000\n5c4c3c2c,0.25\n5d4d3d2d,0.25\n"],
  ] as const)("%s %j", (format, weights, values, decimals, text) => {
    expect(rangeTextFromTable(fixture, format, weights, values, decimals)).toBe(text);
  });
});

describe("pptRangeBytes", () => {
  it("writes the very text of rangeTextFromTable's ppt form, on random tables and weights", () => {
    const random = seededRandom(7);
    const decoder = new TextDecoder();
    for (let round = 0; round < 40; round++) {
      const classes = 1 + Math.floor(random() * 50);
      // Enough rows, now and then, for the writer to outgrow its first buffer.
      const rows = round % 10 === 0 ? 80_000 : Math.floor(random() * 300);
      const made = table(Array.from({ length: rows }, () => [
        Array.from({ length: 4 }, () => Math.floor(random() * 52)).sort((a, b) => a - b),
        Math.floor(random() * classes),
      ] as [number[], number]));
      // Weights of every kind: none, below the rounding, tiny, whole, long fractions.
      const weights = Array.from({ length: classes }, () => {
        const r = random();
        return r < 0.2 ? 0 : r < 0.3 ? 1e-7 : r < 0.4 ? 1 : r < 0.5 ? 1e-5 : random();
      });
      for (const decimals of [0, 1, 3]) {
        expect(decoder.decode(pptRangeBytes(made, weights, decimals))).toBe(rangeTextFromTable(made, "ppt", weights, null, decimals));
      }
    }
    expect(decoder.decode(pptRangeBytes(fixture, [0, 0, 0], 3))).toBe("");
  });
});
