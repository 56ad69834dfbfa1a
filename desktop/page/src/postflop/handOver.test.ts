import { describe, expect, it } from "vitest";
import { defaultDraft } from "../core/spot";
import { handOverThree, handOverTwo } from "./handOver";

describe("spots handed over from preflop", () => {
  const before = { ...defaultDraft(), players: 3, third: { name: "X", range: "AA" }, situation: { table: "6max" }, buckets: 44 };

  it("two players take names, amounts, rake and ranges; the third player goes", () => {
    const d = handOverTwo(before, { names: ["BB", "BTN"], pot: 7.5, stack: 96.5, rakePct: 5, rakeCap: 2, ranges: ["r0", "r1"] }, "");
    expect(d).toMatchObject({ names: ["BB", "BTN"], pot: 7.5, stack: 96.5, bigBlind: 1, rakePct: 5, rakeCap: 2, ranges: ["r0", "r1"],
      board: "", situation: null, players: 2, buckets: 44 });
    expect(d.third).toBeUndefined();
  });

  it("a malformed record keeps the draft's own values", () => {
    const d = handOverTwo(defaultDraft(), { names: "BB", pot: "7", ranges: [1, "x"] }, "QsJd8h");
    expect(d).toMatchObject({ names: ["OOP", "IP"], pot: 54, ranges: ["", "x"], board: "QsJd8h", bigBlind: 1 });
  });

  it("three players keep the third apart", () => {
    const d = handOverThree(defaultDraft(), { names: ["SB", "BB", "BTN"], ranges: ["a", "b", "c"], pot: 9, stack: 97 }, "");
    expect(d).toMatchObject({ players: 3, names: ["SB", "BB"], third: { name: "BTN", range: "c" }, ranges: ["a", "b"], pot: 9, stack: 97, bigBlind: 1 });
  });
});
