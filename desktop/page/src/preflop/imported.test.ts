import { beforeAll, describe, expect, it } from "vitest";
import type { ClassTable } from "./engine";
import { importedSource } from "./imported";
import { readMonkerSave } from "./monker/readSave";
import { countingInput, inflateForTests, writeSave, type FileTree } from "./monker/testSaves";
import { parseCards } from "../core/cards";

beforeAll(inflateForTests);

// Heads-up, blinds 50/100, stacks 10,000, in file order: fold, limp, raise 50% of the pot, all-in.
const HEADS_UP: FileTree = {
  kids: [
    [0, { after: 1 }],
    [1, { kids: [[1, { after: 4 }]] }],
    [40050, { kids: [[0, { after: 1 }], [1, { after: 6 }]] }],
    [3, { kids: [[0, { after: 1 }], [1, { after: 1 }]] }],
  ],
};

/** A small engine class table: three classes, highest card first. */
const hands = ["AsAhKsKh", "5h4h3d2c", "AhKdQcJs"].map((t) => parseCards(t)!.sort((a, b) => b - a));
const table: ClassTable = { count: 3, cards: Uint8Array.from(hands.flat()), size: Uint8Array.from([12, 24, 24]) };

async function source() {
  const save = writeSave({ layout: "newer", blinds: [50, 100], stacks: [10_000, 10_000], tree: HEADS_UP, iterations: 1000 });
  return importedSource(await readMonkerSave(countingInput(save).input), table, "test.mkr");
}

describe("a MonkerSolver save as a decision source", () => {
  it("names itself and shows the root in the engine's move order", async () => {
    const s = await source();
    expect([s.kind, s.title, s.players, s.stack, s.ante]).toEqual(["imported", "test.mkr, heads-up 100 bb", 2, 10_000, 0]);
    const d = await s.decision([]);
    expect(d.player).toBe(0);
    expect(d.labels).toEqual(["Fold", "Call", "Raise 2", "Raise 100"]);
    expect(d.children).toEqual(["fold", "decision", "decision", "decision"]);
    expect(d.commit).toEqual([50, 100]);
    expect([...d.reach]).toEqual([1, 1, 1]);
    expect(d.actionValues).toBeNull();
    expect([...d.values].every(Number.isNaN)).toBe(true);
    // Each class's play adds up to 1, and so do the overall shares.
    for (let c = 0; c < 3; c++) expect(d.labels.reduce((sum, _, a) => sum + d.strategy[a * 3 + c]!, 0)).toBeCloseTo(1, 5);
    expect(d.overall.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 5);
    expect(d.combos).toBeCloseTo(60, 5);
  });

  it("follows a raise to the big blind, whose reach is the small blind's play that got there", async () => {
    const s = await source();
    const root = await s.decision([]);
    const d = await s.decision([2]);
    expect(d.player).toBe(1);
    expect(d.commit).toEqual([200, 100]);
    expect(d.labels[0]).toBe("Fold");
    expect(d.children[0]).toBe("fold");
    // The big blind has not acted: its own reach is whole.
    expect([...d.reach]).toEqual([1, 1, 1]);
    expect(root.strategy.length).toBe(12);
  });

  it.each([
    [[9], "There is no such line."],
    [[0], "That line does not end at a preflop decision."],
    [[0, 0], "There is no such line."],
  ])("refuses the line %j", async (line, text) => {
    await expect((await source()).decision(line)).rejects.toThrow(text);
  });

  it("ends a line that closes the betting as the engine does, so the flop panel reads it", async () => {
    const s = await source();
    const root = await s.decision([]);
    const limp = await s.decision([1]);
    const end = await s.line([1, 0]);
    expect([end.kind, end.live, end.commit]).toEqual(["flop", [0, 1], [100, 100]]);
    // Each seat's reach is its own play along the line: the small blind's limp, then the big blind's check.
    for (let c = 0; c < 3; c++) {
      expect(end.reach[0]![c]).toBeCloseTo(root.strategy[1 * 3 + c]!, 6);
      expect(end.reach[1]![c]).toBeCloseTo(limp.strategy[c]!, 6);
    }
    expect((await s.line([0])).kind).toBe("fold");
    expect((await s.line([3, 1])).kind).toBe("allin");
  });

  it.each([
    [[], "That line has not closed the betting yet."],
    [[2], "That line has not closed the betting yet."],
    [[9], "There is no such line."],
    [[0, 0], "There is no such line."],
  ])("refuses to end the line %j", async (line, text) => {
    await expect((await source()).line(line)).rejects.toThrow(text);
  });
});
