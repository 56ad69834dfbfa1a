import { beforeAll, describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import { compareAt, ENDS_EARLIER, playedDifferently } from "./compare";
import type { ClassTable } from "./engine";
import { readMonkerSave } from "./monker/readSave";
import { countingInput, inflateForTests, writeSave, type FileTree } from "./monker/testSaves";

beforeAll(inflateForTests);

// Heads-up, blinds 50/100, stacks 10,000: fold, limp, raise to 2, all-in.
const HEADS_UP: FileTree = {
  kids: [
    [0, { after: 1 }],
    [1, { kids: [[1, { after: 4 }]] }],
    [40050, { kids: [[0, { after: 1 }], [1, { after: 6 }]] }],
    [3, { kids: [[0, { after: 1 }], [1, { after: 1 }]] }],
  ],
};
const hands = ["AsAhKsKh", "5h4h3d2c", "AhKdQcJs"].map((t) => parseCards(t)!.sort((a, b) => b - a));
const table: ClassTable = { count: 3, cards: Uint8Array.from(hands.flat()), size: Uint8Array.from([12, 24, 24]) };
const other = () => readMonkerSave(countingInput(writeSave({ layout: "newer", blinds: [50, 100], stacks: [10_000, 10_000], tree: HEADS_UP, iterations: 10 })).input);

describe("comparing with another solution", () => {
  it("matches a raise to the nearest one and names its size", async () => {
    const got = await compareAt(await other(), [], ["Fold", "Call", "Raise 3", "Raise 100"], table);
    if (typeof got === "string") throw new Error(got);
    expect(got.labels).toEqual([null, null, "Raise 2", null]);
    expect(got.overall.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 5);
    for (let c = 0; c < 3; c++) expect([0, 1, 2, 3].reduce((s, a) => s + got.strategy[a * 3 + c]!, 0)).toBeCloseTo(1, 5);
  });

  it("gives an action without a match no play", async () => {
    const got = await compareAt(await other(), [], ["Fold", "Check"], table);
    if (typeof got === "string") throw new Error(got);
    expect([...got.strategy.subarray(3, 6)]).toEqual([0, 0, 0]);
    expect(got.overall[1]).toBe(0);
  });

  it.each([
    [["Fold"], ENDS_EARLIER],
    [["Check"], "The compared solve has no check on this line."],
    [["Raise 2", "Call"], ENDS_EARLIER],
  ])("at the line %j says %s", async (line, text) => {
    expect(await compareAt(await other(), line, ["Fold", "Call"], table)).toBe(text);
  });

  it("follows a matched raise to the other's big blind", async () => {
    const got = await compareAt(await other(), ["Raise 2.5"], ["Fold", "Call"], table);
    expect(typeof got).toBe("object");
  });
});

it.each([
  [[1, 1], [1, 0, 0, 1], [1, 0, 0, 1], 0],
  [[1, 1], [1, 0, 0, 1], [0, 1, 1, 0], 1],
  [[1, 0], [1, 0, 0, 1], [0.5, 1, 0.5, 0], 0.5],
  [[0, 0], [1, 0, 0, 1], [0, 1, 1, 0], 0],
])("reach %j plays %j against %j differently by %d", (reach, ours, theirs, want) => {
  expect(playedDifferently(reach, [1, 1], ours, theirs, 2)).toBeCloseTo(want, 6);
});
