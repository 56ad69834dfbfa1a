import { beforeAll, describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import { describeAction } from "./actions";
import { compareAt, ENDS_EARLIER, mismatchText, playedDifferently } from "./compare";
import type { ClassTable } from "./engine";
import { importedSource } from "./imported";
import { readMonkerSave } from "./monker/readSave";
import { countingInput, inflateForTests, writeSave, type FileTree } from "./monker/testSaves";
import { readSavedSolve } from "./savedSolve";
import { end, memoryFile, writeSave as writeSavedSolve } from "./savedSolveFixtures";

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

  it("never counts one of its raises twice: two raises on screen against its one leave the farther without play", async () => {
    const solution = await other();
    const own = await compareAt(solution, [], ["Fold", "Call", "Raise 2", "Raise 100"], table);
    // On screen a raise to 2.5 and an all-in; the other tree's raise to 2 goes to the nearer, its all-in to the all-in.
    const got = await compareAt(solution, [], ["Fold", "Call", "Raise 2.5", "Raise 100"], table);
    if (typeof got === "string" || typeof own === "string") throw new Error("no comparison");
    expect(got.overall.map((x) => x.toFixed(6))).toEqual(own.overall.map((x) => x.toFixed(6)));
    // Without an all-in on screen its all-in is named as left out, with its share of its range.
    const fewer = await compareAt(solution, [], ["Fold", "Call", "Raise 3"], table);
    if (typeof fewer === "string") throw new Error(fewer);
    expect(fewer.labels).toEqual([null, null, "Raise 2"]);
    expect(fewer.overall.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 5);
    expect(fewer.unmatched.map((u) => u.text)).toEqual(["All-in"]);
    expect(fewer.unmatched[0]!.share).toBeCloseTo(own.overall[3]!, 5);
    expect(own.unmatched).toEqual([]);
  });

  it.each([
    [{ players: 2, seat: "SB" }, "SB", null],
    [{ players: 2, seat: "BB" }, "SB", "Not the same seat: SB acts here in the compared solve, BB in this one."],
    [{ players: 6, seat: "SB" }, "SB", "Not the same game: the compared solve is heads-up and this one 6-max."],
    [{ players: 6, seat: "UTG" }, "SB", "Not the same game: the compared solve is heads-up and this one 6-max, and SB acts there where UTG acts here."],
  ])("on screen %j, with %s acting in the compared heads-up solve: %s", async (here, seat, text) => {
    expect(mismatchText(here, 2, seat)).toBe(text);
    const got = await compareAt(await other(), [], ["Fold", "Call"], table, here);
    if (typeof got === "string") throw new Error(got);
    expect(got.mismatch).toBe(text);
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

describe("comparing with the engine's own save of a game with an ante", () => {
  // The book counts a raise from nothing, the ante included (hundredths of a big blind); the engine's labels
  // count it from the ante. Root: fold, call, two raises and the all-in, each class playing them 10/20/30/25/15%.
  const SHARES = [0.1, 0.2, 0.3, 0.25, 0.15];
  const saved = (stack: number, ante: number, raises: number[]) => {
    const commit = [50 + ante, 100 + ante];
    const bytes = writeSavedSolve({
      header: { iteration: 5, seconds: 1, saved: 0, config: { stack, ante } },
      root: {
        at: 0,
        commit,
        moves: [
          { amount: 0, kind: "fold", next: end(commit, false) },
          { amount: 50, kind: "call", next: end([100 + ante, 100 + ante], true) },
          ...raises.map((r) => ({ amount: r, kind: "raise", next: end([r, 100 + ante], true) })),
          { amount: stack, kind: "allin", next: end([stack, 100 + ante], true) },
        ],
        seat: 0,
      },
      moves: [5],
      values: [(_, a) => Math.round(SHARES[a]! * 65535)],
    });
    return readSavedSolve(memoryFile(bytes));
  };
  it.each([
    // 100 bb, ante 2, opens of half pot and pot: on screen raises to 4 and 7, in the book 6 and 9.
    { stack: 10_000, ante: 200, raises: [600, 900], labels: ["Fold", "Call", "Raise 4", "Raise 7", "Raise 98"] },
    // 20 bb, ante 1: raises to 5 and 17 on screen, 6 and 18 in the book.
    { stack: 2_000, ante: 100, raises: [600, 1800], labels: ["Fold", "Call", "Raise 5", "Raise 17", "Raise 19"] },
    { stack: 2_000, ante: 0, raises: [250, 400], labels: ["Fold", "Call", "Raise 2.5", "Raise 4", "Raise 20"] },
  ])("at $stack with ante $ante the same game matches itself action for action", async ({ stack, ante, raises, labels }) => {
    const other = await saved(stack, ante, raises);
    const got = await compareAt(other, [], labels, table);
    if (typeof got === "string") throw new Error(got);
    expect(got.labels).toEqual(labels.map(() => null));
    expect(got.unmatched).toEqual([]);
    got.overall.forEach((x, a) => expect(x).toBeCloseTo(SHARES[a]!, 4));
    // Our own play is its play: nothing is played differently.
    const ours = Float32Array.from(got.strategy);
    expect(playedDifferently([1, 1, 1], table.size, ours, got.strategy, labels.length)).toBe(0);
    // The save read as a decision source labels its moves as the engine does, the all-in as an all-in.
    const source = importedSource(other, table, "C");
    const root = await source.decision([]);
    expect(root.labels).toEqual(labels);
    expect(describeAction(labels[4]!, source.stack, source.ante).text).toBe("All-in");
    // Left out on screen, its all-in is named as one.
    const fewer = await compareAt(other, [], labels.slice(0, 4), table);
    if (typeof fewer === "string") throw new Error(fewer);
    expect(fewer.unmatched.map((u) => u.text)).toEqual(["All-in"]);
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
