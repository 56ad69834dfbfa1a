import { beforeAll, describe, expect, it } from "vitest";
import { CLASSES, HANDS, classTable } from "./classTable";
import { readMonkerSave } from "./readSave";
import { type PreflopSolution, combos, endCheck, moveShares, rangeText, reach, spotFromLine, spotFromLineUpToThree } from "./solution";
import { type FileTree, countingInput, inflateForTests, writeSave } from "./testSaves";

beforeAll(inflateForTests);

const rowReach = (entries: [number, number][]) => {
  const r = new Float64Array(CLASSES);
  for (const [row, w] of entries) r[row] = w;
  return r;
};

describe("rangeText", () => {
  const { cards, rows } = classTable();
  const firstHandOf = (row: number) => rows.indexOf(row);
  const handText = (h: number) =>
    Array.from(cards.subarray(h * 4, h * 4 + 4), (c) => "23456789TJQKA"[c >> 2] + "shdc"[c & 3]).join("");

  it.each([
    [[[0, 0.5]], "2s2h2d2c@50"],
    [[[0, 0.000004]], ""],
    [[[0, 0.123456]], "2s2h2d2c@12.346"],
    [[[0, 1]], "2s2h2d2c@100"],
  ] as [[number, number][], string][])("%j gives %j", (entries, text) => {
    expect(rangeText(rowReach(entries))).toBe(text);
  });

  it("writes every hand of a class, in the table's order", () => {
    const row = rows[12_345] ?? 0;
    const text = rangeText(rowReach([[row, 0.25]]));
    const hands = text.split(",");
    expect(hands.length).toBe(classTable().sizes[row]);
    expect(hands[0]).toBe(`${handText(firstHandOf(row))}@25`);
    expect(combos(rowReach([[row, 0.25]]))).toBe(hands.length * 0.25);
  });
});

// Heads-up 50/100 with 10,000 stacks: the button folds, limps (the big blind
// checks or raises 50%, and the button folds or calls) or raises 50%.
const TREE: FileTree = {
  kids: [
    [0, { after: 1 }],
    [1, { kids: [[1, { after: 2 }], [40050, { kids: [[0, { after: 1 }], [1, { after: 3 }]] }]] }],
    [40050, { kids: [[0, { after: 1 }], [1, { after: 2 }], [3, { kids: [[0, { after: 1 }], [1, { after: 1 }]] }]] }],
  ],
};

describe("lines", () => {
  let s: PreflopSolution;
  beforeAll(async () => {
    const weights = (d: number, row: number, m: number) => (row % 3 === m ? 3 : 1) + d;
    const bytes = writeSave({ layout: "newer", blinds: [50, 100], stacks: [10_000, 10_000], tree: TREE, weights, rakePercent: 0.05, rakeCap: 100 });
    s = await readMonkerSave(countingInput(bytes).input);
  });

  it("multiplies each seat's frequencies along the line", () => {
    // Limp, big blind raises, button calls.
    const line = [1, 0, 0];
    const [button, bigBlind] = reach(s, line);
    const root = s.root;
    const limp = root.moves[1]?.next;
    const raised = limp?.moves[0]?.next;
    if (!button || !bigBlind || !limp || !raised) throw new Error("missing");
    for (const row of [0, 1, 2, 999]) {
      expect(button[row]).toBeCloseTo(s.frequency(root, 1, row) * s.frequency(raised, 0, row), 12);
      expect(bigBlind[row]).toBe(s.frequency(limp, 0, row));
    }
  });

  it("gives move shares weighted by reach and class size, summing to 1", () => {
    const [button] = reach(s, []);
    if (!button) throw new Error("missing");
    const shares = moveShares(s, s.root, button);
    expect(shares.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 9);
    const { sizes } = classTable();
    let raise = 0;
    for (let row = 0; row < CLASSES; row++) raise += (sizes[row] ?? 0) * s.frequency(s.root, 0, row);
    expect(shares[0]).toBeCloseTo(raise / HANDS, 12);
    expect(moveShares(s, s.root, new Float64Array(CLASSES))).toEqual([0, 0, 0]);
  });

  it.each([
    [[2], "Everyone else folded, so there is no flop."],
    [[0, 0, 0], "The players are all in, so there is nothing left to play."],
    [[1, 1], null],
    [[0, 1], null],
  ] as [number[], string | null][])("end of %j: %s", (line, message) => {
    let node = s.root;
    for (const m of line) node = node.moves[m]?.next ?? node;
    expect(endCheck(node, s.stacks, 2)).toBe(message);
  });

  it("turns a limp and a check into a pot of 2 with 99 behind", async () => {
    const spot = await spotFromLine(s, [1, 1]);
    expect(spot).toMatchObject({ names: ["BB", "BTN"], pot: 2, stack: 99, bigBlind: 1, rakePct: 5, rakeCap: 1 });
    const [button, bigBlind] = reach(s, [1, 1]);
    expect(spot.ranges).toEqual([rangeText(bigBlind ?? new Float64Array()), rangeText(button ?? new Float64Array())]);
    const three = await spotFromLineUpToThree(s, [0, 1]);
    expect(three).toMatchObject({ names: ["BB", "BTN"], pot: 4, stack: 98 });
    expect(three.shares[1]).toBeCloseTo(combos(reach(s, [0, 1])[0] ?? new Float64Array()) / HANDS, 12);
  });

  it.each([
    [[2], "Everyone else folded, so there is no flop."],
    [[1], "This line stops before the preflop betting is over."],
    [[9], "This line is not in the solution."],
  ])("refuses a spot from %j", async (line, message) => {
    await expect(spotFromLine(s, line)).rejects.toThrow(message);
  });
});

describe("endCheck with more players", () => {
  const node = (live: boolean[], invested: number[], toFlop = true) => ({
    seat: -1, invested, live, moves: [], toFlop, id: 0, at: -1, size: 2,
  });
  it.each([
    [node([true, true, true, false], [2, 2, 2, 0]), 2, "3 players see this flop; spots here are for two players."],
    [node([true, true, true, true], [2, 2, 2, 2]), 3, "4 players see this flop; spots here are for up to 3."],
    [node([true, true, true, false], [2, 2, 2, 0]), 3, null],
    [node([true, true, false, false], [2, 100, 1, 0]), 3, "The players are all in, so there is nothing left to play."],
    [node([true, true, false, false], [2, 2, 1, 0], false), 3, "The players are all in, so there is nothing left to play."],
  ])("%#", (end, most, message) => {
    expect(endCheck(end, [100, 100, 100, 100], most)).toBe(message);
  });
});
