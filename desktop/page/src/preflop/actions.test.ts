import { describe, expect, it } from "vitest";
import { describeAction, matchMove, matchMoves, moveLabel, orderMoves, pageSeat, type MoveLike } from "./actions";

describe("action texts", () => {
  it.each([
    ["Fold", 10_000, 0, "Fold", "#5b8def"],
    ["Call", 10_000, 0, "Call", "#35c98a"],
    ["Check", 10_000, 0, "Check", "#35c98a"],
    ["Raise 100", 10_000, 0, "All-in", "#8b5cf6"],
    ["Raise 99.5", 10_000, 0, "Raise to 99.5", "#ee4c5e"],
    ["Raise 99.996", 10_000, 0, "All-in", "#8b5cf6"],
    // With a 1 bb ante the all-in's label drops the ante, the stack does not.
    ["Raise 99", 10_000, 100, "All-in", "#8b5cf6"],
    ["Raise 98", 10_000, 100, "Raise to 98", "#ee4c5e"],
    ["Raise 3", 2_000, 0, "Raise to 3", "#ee4c5e"],
  ])("%s with stack %d, ante %d", (label, stack, ante, text, color) => {
    expect(describeAction(label, stack, ante)).toEqual({ text, color });
  });
});

describe("moves", () => {
  const m = (kind: MoveLike["kind"], amount = 0) => ({ kind, amount });
  it("orders fold, call, raises by size, all-in", () => {
    const moves = [m("call"), m("fold"), m("raise", 20), m("raise", 7), m("allin", 100)];
    expect(orderMoves(moves).map(moveLabel)).toEqual(["Fold", "Call", "Raise 7", "Raise 20", "Raise 100"]);
  });
  it.each([
    ["Raise 3", [m("raise", 2.5), m("raise", 3.5)], 2.5],
    ["Raise 3.4", [m("raise", 2.5), m("raise", 3.5)], 3.5],
    ["Raise 100", [m("raise", 7), m("allin", 100)], 100],
  ])("matches %s", (label, moves, amount) => expect(matchMove(label, moves)?.amount).toBe(amount));
  it("matches kinds, and nothing without one", () => {
    expect(matchMove("Call", [m("fold"), m("call")])?.kind).toBe("call");
    expect(matchMove("Check", [m("fold"), m("call")])).toBeNull();
    expect(matchMove("Raise 3", [m("fold")])).toBeNull();
  });
  it("labels amounts to two decimals", () => expect(moveLabel(m("raise", 2.499))).toBe("Raise 2.5"));
  it.each([
    // Two raises on screen, one in the other tree: the nearer takes it, the other stays without.
    [["Fold", "Call", "Raise 2", "Raise 100"], [m("fold"), m("call"), m("raise", 3)], [0, 1, 2, -1]],
    [["Fold", "Call", "Raise 2.5", "Raise 100"], [m("fold"), m("call"), m("raise", 3)], [0, 1, 2, -1]],
    [["Raise 100", "Raise 2"], [m("raise", 3)], [-1, 0]],
    // Each raise finds its own, the all-in the all-in.
    [["Raise 2", "Raise 3", "Raise 100"], [m("raise", 3), m("raise", 2.5), m("allin", 100)], [1, 0, 2]],
    // Equally near: the first label takes the first move.
    [["Raise 3", "Raise 3"], [m("raise", 2.5), m("raise", 3.5)], [0, 1]],
    [["Check", "Call"], [m("call")], [-1, 0]],
    [["Fold", "Raise 3"], [], [-1, -1]],
  ])("matches %j one to one in %j", (labels, moves, want) => expect(matchMoves(labels, moves)).toEqual(want));
});

it.each([
  [6, [4, 5, 0, 1, 2, 3]],
  [3, [1, 2, 0]],
  [2, [0, 1]],
])("seats of a saved %i-player solution", (n, want) => {
  expect(Array.from({ length: n }, (_, k) => pageSeat(k, n))).toEqual(want);
});
