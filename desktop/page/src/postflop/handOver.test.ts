import { describe, expect, it } from "vitest";
import { buildSpot, defaultDraft } from "../core/spot";
import { threeWayConfig } from "../threeway/config";
import { seatNames } from "../threeway/seats";
import { handOverReach, handOverThree, handOverTwo } from "./handOver";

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

describe("hand-overs from a preflop line", () => {
  it("a heads-up limped pot fills the two-player setup", () => {
    const before = { ...defaultDraft(), players: 3, third: { name: "X", range: "AA" }, situation: { id: "s" } };
    const d = handOverTwo(before, { names: ["BB", "SB"], pot: 2, stack: 99, bigBlind: 1, rakePct: 5, rakeCap: 0.5, ranges: ["a", "b"] }, "AsKd7c");
    expect([d.names, d.pot, d.stack, d.bigBlind, d.rakePct, d.rakeCap, d.ranges, d.board, d.situation, d.players])
      .toEqual([["BB", "SB"], 2, 99, 1, 5, 0.5, ["a", "b"], "AsKd7c", null, 2]);
    expect("third" in d).toBe(false);
    // Sizes and the abstraction stay the user's.
    expect(d.sizes).toEqual(before.sizes);
  });

  it("three players: the third seat's name and range, amounts in big blinds", () => {
    const d = handOverThree(defaultDraft(), { names: ["SB", "BB", "BTN"], pot: 7.5, stack: 96.5, rakePct: 0, rakeCap: 0, ranges: ["a", "b", "c"] }, "");
    expect([d.players, d.names, d.third, d.ranges, d.pot, d.stack, d.bigBlind, d.board]).toEqual([3, ["SB", "BB"], { name: "BTN", range: "c" }, ["a", "b"], 7.5, 96.5, 1, ""]);
    expect(seatNames(d)).toEqual(["SB", "BB", "BTN"]);
    const config = threeWayConfig(buildSpot({ ...d, board: "AsKd7c" }));
    expect([config.pot, config.stack, config.ranges]).toEqual([750, 9650, ["a", "b", "c"]]);
  });
});

it.each([
  [[0.5, 0.01, 0.0099, 0.000004, 0, 1], [0.5, 0.01, 0, 0, 0, 1]],
  [[], []],
])("a hand-over keeps weights of at least 1%%: %j gives %j", (reach, want) => {
  expect([...handOverReach(reach)]).toEqual(want);
});
