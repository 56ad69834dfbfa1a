import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import { rangeStats } from "../core/rangeStats";
import { assignFiles, namedPlayer, rangeHead, readBackLines, splitTwoRanges, tooManyFiles, withEntries } from "./rangeBoxes";

describe("whose range a file is", () => {
  it.each([
    ["BTN.txt", ["BB", "BTN"], 1],
    ["BB.txt", ["BB", "BTN"], 0],
    ["firsttoact.txt", ["BB", "BTN"], 0],
    ["my_IP-range.csv", ["OOP", "IP"], 1],
    ["oop ip.txt", ["OOP", "IP"], null],
    ["range.txt", ["OOP", "IP"], null],
    ["ip", ["OOP", "IP"], 1],
    ["btn.vs.bb.txt", ["BB", "BTN"], null],
    ["BTNopen.txt", ["BB", "BTN"], null],
  ])("%s with %o", (file, names, want) => {
    expect(namedPlayer(file, names)).toBe(want);
  });

  it.each([
    ["names by name", ["BTN.txt", "BB.txt"], null, [[0, 1, "going by its name"], [1, 0, "going by its name"]]],
    ["second names", ["a.txt", "IP.txt"], null, [[0, 0, "going by its name"], [1, 1, "going by its name"]]],
    ["by order", ["a.txt", "b.txt"], null, [[0, 0, "the first of the two files"], [1, 1, "the second of the two files"]]],
    ["both name the same", ["BB.txt", "oop.txt"], null, [[0, 0, "the first of the two files"], [1, 1, "the second of the two files"]]],
    ["one file given to a box", ["BTN.txt"], 0, [[0, 0, null]]],
    ["one file by name", ["BTN.txt"], null, [[0, 1, "going by its name"]]],
    ["one file by order", ["x.txt"], null, [[0, 0, "as its name does not say whose range it is"]]],
  ])("%s", (_, files, box, want) => {
    expect(assignFiles(files as string[], ["BB", "BTN"], box as 0 | 1 | null).map((a) => [a.file, a.player, a.how])).toEqual(want);
  });

  it("says when files were left out", () => {
    expect(tooManyFiles(3)).toBe("Only the first two of the 3 files were read, one for each player.");
    expect(tooManyFiles(2)).toBeNull();
  });
});

describe("two ranges in one box", () => {
  it.each([
    ["AsKsQsJs@50, 2c3c4c5c, AsKsQsJs, 6d7d8d9d", ["AsKsQsJs@50, 2c3c4c5c", "AsKsQsJs, 6d7d8d9d"]],
    [" ,|asksqsjs:0.5;\nASKSQSJS=1", [",|asksqsjs:0.5", "ASKSQSJS=1"]],
    ["AsKsQsJs,AsKsQsJs", ["AsKsQsJs", "AsKsQsJs"]],
    ["AsKsQsJs, AsKsQsJsTs", null],
    ["AsKsQsJs, xAsKsQsJs", null],
    ["AA, AsKsQsJs, AsKsQsJs", null],
    ["", null],
  ])("%s", (text, want) => {
    expect(splitTwoRanges(text)).toEqual(want);
  });
});

describe("built entries", () => {
  it.each([
    ["", "AsKsQsJs@100", "AsKsQsJs@100"],
    ["  2c3c4c5c@50,, ", "AsKsQsJs@100", "2c3c4c5c@50,AsKsQsJs@100"],
  ])("%o", (old, add, want) => expect(withEntries(old, add)).toBe(want));
});

describe("read-back lines", () => {
  const board = parseCards("QsJd8h") ?? [];
  const hands = (n: number, from = 0) =>
    Array.from({ length: n }, (_, i) => {
      const ranks = "23456789T";
      const r = ranks[(i + from) % 9] ?? "2";
      const s = ranks[Math.floor((i + from) / 9) % 9] ?? "2";
      return `${r}c${r}d${s}h${s === r ? "A" : s}s`;
    });
  const lines = (text: string, note: Parameters<typeof readBackLines>[2] = null) =>
    readBackLines(text, rangeStats(text, board), note).map((l) => l.kind + ": " + l.text + ("example" in l ? l.example : ""));

  it("offers to split a box holding one range twice", () => {
    const one = hands(30).join(",");
    const out = readBackLines(`${one}, ${one}`, rangeStats(`${one}, ${one}`, board), null);
    expect(out.map((l) => l.kind)).toEqual(["two"]);
    expect(out[0]?.text).toBe("This box seems to hold two ranges one after the other: 30 hands are listed twice.");
  });
  it("only notes repeats below twenty", () => {
    const one = hands(19).join(",");
    expect(lines(`${one}, ${one}`)).toEqual(["repeats: 19 hands are listed more than once; each keeps its larger weight."]);
    expect(lines("AcKcQcJc, AcKcQcJc@50")).toEqual(["repeats: 1 hand is listed more than once; each keeps its larger weight."]);
  });
  // One hand or one combo is said in the singular, whichever of the counts it is.
  it.each([
    ["QsAcKcTc, Jd2c3c4c@50, 2d3d4d5d", "2 hands use a board card (1.5 combos) and are left out of the solve; 1 remains."],
    ["QsAcKcTc, 2d3d4d5d, 6d7d9dTd", "1 hand uses a board card (1 combo) and is left out of the solve; 2 remain."],
    ["QsAcKcTc@50, 2d3d4d5d", "1 hand uses a board card (0.5 combos) and is left out of the solve; 1 remains."],
    ["QsAcKcTc, Jd2c3c4c, 2d3d4d5d@100", "2 hands use a board card (2 combos) and are left out of the solve; 1 remains."],
  ])("counts hands on board cards: %j", (text, line) => {
    expect(lines(text)).toEqual([`blocked: ${line}`]);
  });
  it.each([
    ["QQJJ", ["refused: The solver will refuse this range: No hands found. A hand looks like AsKhQcTd, optionally followed by a weight such as @86."]],
    ["AcKcQcJc@0", ["refused: The solver will refuse this range: it has no hands that fit this board."]],
    ["QsAcKcTc, Jd2c3c4c@50", [
      "blocked: 2 hands use a board card (1.5 combos) and are left out of the solve; 0 remain.",
      "refused: The solver will refuse this range: it has no hands that fit this board.",
    ]],
    [" \n\t", []],
  ])("foretells the refusal of a text that leaves no hand: %j", (text, expected) => {
    expect(lines(text)).toEqual(expected);
  });
  it("shows the loaded note only while the text is the loaded one", () => {
    const note = { file: "BB.txt", how: "going by its name", text: "AcKcQcJc" };
    expect(lines("AcKcQcJc", note)).toEqual(["loaded: Loaded from BB.txt, going by its name: 1 hand."]);
    expect(lines("AcKcQcJc", { ...note, how: null })).toEqual(["loaded: Loaded from BB.txt: 1 hand."]);
    expect(lines("AcKcQcJc@5", note)).toEqual([]);
  });
  it("foretells a refusal and names a skipped entry", () => {
    expect(lines("AcAcQcJc")).toEqual(["refused: The solver will refuse this range: 'AcAcQcJc' uses the same card twice."]);
    expect(lines("")).toEqual([]);
  });
});

describe("the count in a box's head", () => {
  // The head counts what the solver takes, as the line under the box does: a hand on a board card is left out.
  const board = parseCards("QsJd8h7h") ?? [];
  it.each([
    ["AsKhQcTd, QsKh2c3c", { kind: "counted", combos: "Combos 1 (0.0%)", hands: "1 hand" }],
    ["AsKhQcTd, 2c3c4c5c@50, QsKh2c3c@25", { kind: "counted", combos: "Combos 1.5 (0.0%)", hands: "2 hands" }],
    ["AsKhQcTd, 2c3c4c5c", { kind: "counted", combos: "Combos 2 (0.0%)", hands: "2 hands" }],
    ["QsKh2c3c, Jd2c3c4c", { kind: "none" }],
    ["AcAcKdQd", { kind: "none" }],
    [" \n", { kind: "every" }],
  ])("%j", (text, head) => {
    expect(rangeHead(text, rangeStats(text, board))).toEqual(head);
  });
});
