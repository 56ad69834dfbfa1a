import { describe, expect, it } from "vitest";
import { cardsText } from "../core/cards";
import { seededRandom } from "./methods";
import {
  BOARD_ERROR,
  DEAD_ERROR,
  DEAD_ON_BOARD,
  notFourCards,
  PATTERN_EMPTY,
  RANGE_EMPTY,
  readInputs,
  sharesCard,
  TOO_MANY_DEAD,
  type PlayerReading,
} from "./inputs";

const hands = (p: PlayerReading | undefined) => {
  if (p?.kind !== "hands") throw new Error(`not hands: ${JSON.stringify(p)}`);
  return p;
};
const errorOf = (p: PlayerReading | undefined) => (p?.kind === "error" ? p.text : null);

describe("board and dead cards", () => {
  it.each([
    ["", "", null, null],
    ["Qh 7s, 2d", "", null, null],
    ["qh7s2d3c", "", null, null],
    ["Qh7s", "", BOARD_ERROR, null],
    ["Qh7s2d3c4c5c", "", BOARD_ERROR, null],
    ["QhQh2d", "", BOARD_ERROR, null],
    ["Qx7s2d", "", BOARD_ERROR, null],
    ["Qh7s2d", "2c3d", null, null],
    ["Qh7s2d", "2c2c", null, DEAD_ERROR],
    ["Qh7s2d", "2", null, DEAD_ERROR],
    ["Qh7s2d", "2d", null, DEAD_ON_BOARD],
    ["", "2c3c4c5c6c7c8c9cTcJcQcKcAc", null, TOO_MANY_DEAD],
  ])("board %j dead %j", (board, dead, boardError, deadError) => {
    const r = readInputs(board, dead, ["AsAhKsKh", "JdTd9c8c"]);
    expect([r.boardError, r.deadError]).toEqual([boardError, deadError]);
    expect(r.job === null).toBe(boardError !== null || deadError !== null);
  });
});

describe("players", () => {
  it("reads one hand and labels it by its cards", () => {
    const r = readInputs("Qh7s2d", "", ["as ah ks kh", "JdTd9c8c"]);
    const p = hands(r.players[0]);
    expect(p.label).toBe("AsAhKsKh");
    expect(Array.from(p.weights)).toEqual([1]);
    expect(r.exact).toBe(true);
    expect(r.job?.board).toEqual(r.board);
  });

  it("marks the second of two boxes with the same hand, and hands on the board or dead", () => {
    expect(errorOf(readInputs("", "", ["AsAhKsKh", "AsAhKsKh"]).players[1])).toBe(sharesCard("AsAhKsKh"));
    expect(errorOf(readInputs("", "", ["AsAhKsKh", "AsAhKsKh"]).players[0])).toBeNull();
    expect(errorOf(readInputs("Qh7s2d", "", ["AsAhKsQh", "JdTd9c8c"]).players[0])).toBe(sharesCard("AsAhKsQh"));
    expect(errorOf(readInputs("", "Jd", ["AsAhKsKh", "JdTd9c8c"]).players[1])).toBe(sharesCard("JdTd9c8c"));
  });

  it("gives an empty box every hand of four cards not known", () => {
    const r = readInputs("Qh7s2d", "", ["AsAhKsKh", ""]);
    const p = hands(r.players[1]);
    // 52 − 3 board − 4 of the other hand = 45 cards: C(45, 4).
    expect(p.weights.length).toBe(148_995);
    expect(p.label).toBe("any hand");
    // First card slowest over ascending codes; each hand written highest code first.
    expect(cardsText(Array.from(p.cards.subarray(0, 8)))).toBe("3c2s2h2c" + "3d2s2h2c");
    const last = p.cards.length - 4;
    expect(cardsText(Array.from(p.cards.subarray(last)))).toBe("AdAcKdKc");
    expect(r.exact).toBe(false);
  });

  it.each([
    ["AsKsQcJh@50, 7c7d8h8d:0.25 2c3c4c5c", ["AsKsQcJh", "7c7d8h8d", "2c3c4c5c"], [0.5, 0.25, 1], "3 hands"],
    ["AsKsQcJh@0 7c7d8h8d", ["7c7d8h8d"], [1], "1 hand"],
    // A hand with a card of the board or of another player's hand is left out.
    ["Qh7c8h9c 7c7d8h8d@150", ["7c7d8h8d"], [1.5], "1 hand"],
    ["JdTd9c8c:.5 KcKd3c3d", ["KcKd3c3d"], [1], "1 hand"],
  ])("weighted list %j", (text, expected, weights, label) => {
    const r = readInputs("Qh7s2d", "", [text, "JdTd9c8c"]);
    const p = hands(r.players[0]);
    const listed = [];
    for (let h = 0; h < p.weights.length; h++) listed.push(cardsText(Array.from(p.cards.subarray(4 * h, 4 * h + 4))));
    expect(listed).toEqual(expected);
    expect(Array.from(p.weights)).toEqual(weights);
    expect(p.label).toBe(label);
  });

  it.each([
    ["AsAsKhJh 7c7d8c8d", notFourCards("AsAsKhJh")],
    ["Qh7c8c9c Jd2c3c4c", RANGE_EMPTY],
    ["AsKsQcJh@-5", RANGE_EMPTY],
    ["set", PATTERN_EMPTY],
    ["!", null],
    ["((", null],
  ])("player text %j", (text, message) => {
    const r = readInputs("Qh7s2d", "", [text, "JdTd9c8c"]);
    const error = errorOf(r.players[0]);
    expect(error).not.toBeNull();
    if (message) expect(error).toBe(message);
    expect(r.job).toBeNull();
  });

  it("reads a pattern over the hands left, with no board", () => {
    const r = readInputs("Qh7s2d", "", ["AA ds", "JdTd9c8c"]);
    const p = hands(r.players[0]);
    expect(p.weights.length).toBeGreaterThan(0);
    for (let h = 0; h < p.weights.length; h++) {
      const four = Array.from(p.cards.subarray(4 * h, 4 * h + 4));
      expect(four.filter((c) => c >> 2 === 12).length).toBeGreaterThanOrEqual(2);
    }
    expect(p.label).toBe(`${p.weights.length.toLocaleString("en-US")} hands`);
  });

  it("reads a box of white space as any hand", () => {
    expect(hands(readInputs("", "", ["  \n ", "JdTd9c8c"]).players[0]).label).toBe("any hand");
  });
});

describe("any text", () => {
  it("reads without throwing, and a job means every box read", () => {
    const random = seededRandom([7, 7, 7, 7]);
    const alphabet = ["As", "Kd", "7c", "2h", "x", "@", ":", "50", "0.5", ",", " ", "AA", "ds", "!", "(", ")", "set", "Q", "h", "-", "."];
    const text = () => Array.from({ length: Math.floor(random() * 8) }, () => alphabet[Math.floor(random() * alphabet.length)]).join("");
    // Most texts read as patterns or any hand, each a pass over the whole deck: few rounds keep this quick.
    for (let n = 0; n < 40; n++) {
      const r = readInputs(text(), text(), [text(), text(), text()].slice(0, 2 + (n % 2)));
      const allRead = r.boardError === null && r.deadError === null && r.players.every((p) => p.kind === "hands");
      expect(r.job !== null).toBe(allRead);
      for (const p of r.players) if (p.kind === "hands") expect(p.cards.length).toBe(4 * p.weights.length);
    }
  });
});
