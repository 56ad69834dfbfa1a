import { describe, expect, it } from "vitest";
import { buildSpot, defaultDraft } from "../core/spot";
import { threeWayConfig } from "../threeway/config";
import { seatNames } from "../threeway/seats";
import { draftFromThree, draftFromTwo } from "./handover";

describe("hand-overs from a preflop line", () => {
  it("a heads-up limped pot fills the two-player setup", () => {
    const before = { ...defaultDraft(), players: 3, third: { name: "X", range: "AA" }, situation: { id: "s" } };
    const d = draftFromTwo(before, { names: ["BB", "SB"], pot: 2, stack: 99, bigBlind: 1, rakePct: 5, rakeCap: 0.5, ranges: ["a", "b"] }, "AsKd7c");
    expect([d.names, d.pot, d.stack, d.bigBlind, d.rakePct, d.rakeCap, d.ranges, d.board, d.situation, d.players])
      .toEqual([["BB", "SB"], 2, 99, 1, 5, 0.5, ["a", "b"], "AsKd7c", null, 2]);
    expect("third" in d).toBe(false);
    // Sizes and the abstraction stay the user's.
    expect(d.sizes).toEqual(before.sizes);
  });

  it("three players: the third seat's name and range, amounts in big blinds", () => {
    const d = draftFromThree(defaultDraft(), { names: ["SB", "BB", "BTN"], pot: 7.5, stack: 96.5, rakePct: 0, rakeCap: 0, ranges: ["a", "b", "c"] }, "");
    expect([d.players, d.names, d.third, d.ranges, d.pot, d.stack, d.bigBlind, d.board]).toEqual([3, ["SB", "BB"], { name: "BTN", range: "c" }, ["a", "b"], 7.5, 96.5, 1, ""]);
    expect(seatNames(d)).toEqual(["SB", "BB", "BTN"]);
    const config = threeWayConfig(buildSpot({ ...d, board: "AsKd7c" }));
    expect([config.pot, config.stack, config.ranges]).toEqual([750, 9650, ["a", "b", "c"]]);
  });
});
