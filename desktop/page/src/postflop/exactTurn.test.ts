import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import { defaultDraft } from "../core/spot";
import { boardKey, firstDealt, isTurnOf, reachRange, reachWeight, turnDraft, turnLine } from "./exactTurn";
import type { NodeMeta } from "./node";

const hands = (...texts: string[]) => Uint8Array.from(texts.flatMap((t) => parseCards(t) ?? []));

describe("board key", () => {
  it.each([
    ["8hJdQs7c", "QsJd8h7c"],
    ["QsJd8h7c", "QsJd8h7c"],
    ["2c2dAs", "As2d2c"],
    ["8h Jd Qs 7c 2s", "QsJd8h7c2s"],
  ])("%s", (board, key) => expect(boardKey(board)).toBe(key));
});

describe("turn ranges", () => {
  it.each([
    [0.123456789, "12.3457"],
    [1, "100"],
    [1.5, "100"],
    [0.000001, "0.0001"],
    [0.5, "50"],
  ])("reach %f → @%s", (reach, want) => expect(reachWeight(reach)).toBe(want));

  it("keeps hands from one in a million, capped at 1", () => {
    const h = hands("AsKsQsJs", "2c3c4c5c", "6d7d8d9d", "TcTdThAh");
    expect(reachRange(h, [0.123456789, 0.0000009, 2, 0.000001])).toBe("AsKsQsJs@12.3457,6d7d8d9d@100,TcTdThAh@0.0001");
  });
});

describe("turn draft", () => {
  const meta = (over: Partial<NodeMeta> = {}): NodeMeta => ({
    kind: "decision", player: 0, board: parseCards("QsJd8h7c") ?? [], pot: 80.1234567, commit: [13, 13], stack: 100,
    actions: [], nuts: 0, ...over,
  } as NodeMeta);
  const h = hands("AsKsQsJs");
  const flop = { ...defaultDraft(), board: "QsJd8h", pot: 54, stack: 113, situation: { table: "hu" }, buckets: 40 };

  it("takes board, pot, stack and ranges from the node and keeps the rest", () => {
    const got = turnDraft(flop, meta(), [h, h], [[1], [0.5]]);
    expect(got.draft).toMatchObject({ board: "QsJd8h7c", pot: 80.123457, stack: 87, ranges: ["AsKsQsJs@100", "AsKsQsJs@50"], situation: null, buckets: 40 });
  });
  it.each([
    [{ board: parseCards("QsJd8h") ?? [] }, [[1], [1]], "This is not the start of a turn."],
    [{ kind: "chance" as const }, [[1], [1]], "Nobody acts on this turn: a player is all in."],
    [{}, [[1], [0]], "No hand of one of the players gets to this turn."],
  ])("refuses %#", (over, reach, message) => {
    expect(() => turnDraft(flop, meta(over), [h, h], reach as [number[], number[]])).toThrow(message);
  });
});

describe("paths and lines", () => {
  it("finds the turn card and writes the line to it", () => {
    expect(firstDealt([0, 1, -29, 2])).toBe(2);
    expect(firstDealt([0, 1])).toBe(-1);
    const trail = [{ text: "Check", player: 0 }, { text: "Bet 50%", player: 1 }, { text: "Call", player: 0 }, { text: "Turn 7♣" }, { text: "Check", player: 0 }];
    expect(turnLine(trail, 3, ["BB", "BTN"])).toBe("BB Check · BTN Bet 50% · BB Call · Turn 7♣");
  });
  it.each([
    // built board, the pair's turn board, kept
    ["JdQs8h7c", "QsJd8h7c", true],
    ["QsJd8h7c", "QsJd8h7c", true],
    ["QsJd8h2c", "QsJd8hAs", false],
    ["QsJd9h7c", "QsJd8h7c", false],
    ["QsJd8h", "QsJd8h7c", false],
    ["QsJd8h7c4s", "QsJd8h7c", false],
    ["QsJd8h7c", "QsJd8h", false],
  ])("the build on %s keeps the pair of the turn %s: %s", (board, turn, kept) => {
    expect(isTurnOf(board, turn)).toBe(kept);
  });
});
