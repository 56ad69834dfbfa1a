import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import type { ClassTable } from "./engine";
import { equityEdges, gridCells, handColumns, handShape, shapesOf, suitName } from "./views";

describe("hand shapes", () => {
  it.each([
    ["AsAhKsKh", "Aces", "ds"],
    ["5h4h3d2c", "Rundown", "ss"],
    ["Ah5d4c3s", "Rundown", "rb"],
    ["AhKdQcJs", "Broadway", "rb"],
    ["KsKhKdQc", "Trips", "rb"],
    ["KsKhJsJh", "Two pair", "ds"],
    ["TsTh8s2c", "High pair", "ss"],
    ["9s9h8d2c", "Low pair", "rb"],
    ["AsKs7s2s", "Ace-high", "3+"],
    ["Js9h6d2c", "Other", "rb"],
    ["Js9s8s7s", "Rundown", "3+"],
  ])("%s is %s, %s", (text, shape, suits) => {
    expect(handShape(parseCards(text)!)).toEqual({ shape, suits });
  });
  it("names a suit kind from its note", () => expect(suitName("3+")).toBe("Three or four cards of one suit"));
});

/** A fabricated table of three classes and a decision of two actions over it. */
const table: ClassTable = {
  count: 3,
  cards: Uint8Array.from([...parseCards("AsAhKsKh")!, ...parseCards("5h4h3d2c")!, ...parseCards("AhKdQcJs")!]),
  size: Uint8Array.from([12, 24, 24]),
};
const decision = (reach: number[], fold: number[]) => ({
  labels: ["Fold", "Call"],
  reach: Float32Array.from(reach),
  strategy: Float32Array.from([...fold, ...fold.map((f) => 1 - f)]),
  values: Float32Array.from([1, NaN, -1]),
  actionValues: null,
});

describe("hands columns", () => {
  it("lists no class below reach 0.005, and drops a class only from a column it plays under 0.005", () => {
    const cols = handColumns(decision([1, 0.004, 0.5], [0.004, 0.5, 0.5]), table, () => true, "frequency");
    expect(cols[0]!.rows).toEqual([2]);
    expect(cols[1]!.rows).toEqual([0, 2]);
    // Combos: class 0 weighs 12, class 2 weighs 12; the fold column takes 12 × 0.004 + 12 × 0.5.
    expect(cols[0]!.combos).toBeCloseTo(12 * 0.004 + 12 * 0.5, 4);
    expect(cols[0]!.frequency + cols[1]!.frequency).toBeCloseTo(1, 6);
  });
  it("sorts by EV with unknown values last, and by weight", () => {
    const d = decision([1, 1, 0.5], [0.2, 0.2, 0.9]);
    expect(handColumns(d, table, () => true, "ev")[0]!.rows).toEqual([0, 2, 1]);
    expect(handColumns(d, table, () => true, "weight")[0]!.rows).toEqual([2, 0, 1]);
    // Equal frequency to the thousandth: the higher reach first.
    expect(handColumns(decision([0.5, 1, 1], [0.2, 0.2, 0.9]), table, () => true, "frequency")[0]!.rows).toEqual([2, 1, 0]);
  });
  it("leaves out what the filter hides, with 0 frequency for an empty range", () => {
    const cols = handColumns(decision([1, 1, 1], [0.5, 0.5, 0.5]), table, () => false, "frequency");
    expect(cols.map((c) => [c.rows.length, c.frequency])).toEqual([[0, 0], [0, 0]]);
  });
});

it("grid cells count every class and share by weight", () => {
  const cells = gridCells(decision([1, 0, 0.5], [0.25, 0.5, 1]), table, shapesOf(table));
  const aces = cells[0]![0]!;
  expect([aces.shape, aces.suits, aces.all, aces.combos, aces.shares]).toEqual(["Aces", "ds", 12, 12, [0.25, 0.75]]);
  const rundown = cells[4]![1]!;
  expect([rundown.all, rundown.combos, rundown.shares]).toEqual([24, 0, [0, 0]]);
});

it("cuts the equity groups of three live seats at 20, 27, 30, 33, 37, 42 and 50%", () => {
  expect(equityEdges(3).map((e) => Math.round(e * 100))).toEqual([20, 27, 30, 33, 37, 42, 50]);
});
