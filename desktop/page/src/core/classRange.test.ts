import { describe, expect, it } from "vitest";
import { rangeTextFromTable } from "./classRange";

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
