import { describe, expect, it } from "vitest";
import { parseCards } from "./cards";
import { boardFacts, classList, drawClass, hasStraight, holdsNutCard, madeClass, NO_CLASS, straightOuts } from "./handClasses";

const cards = (text: string) => parseCards(text) ?? [];
const score = (category: number, low = 0) => (category << 20) | low;

describe("boardFacts", () => {
  it.each([
    ["KsKd7c", { high: 11, second: 5, paired: true, bestStraight: -1 }],
    ["QsJd8h7h", { high: 10, second: 9, paired: false, bestStraight: 10 }],
    ["As2d3h", { high: 12, second: 1, paired: false, bestStraight: 3 }],
    ["9s8d2c", { high: 7, second: 6, paired: false, bestStraight: -1 }],
    ["7s7d7h", { high: 5, second: -1, paired: true, bestStraight: -1 }],
  ])("%s", (board, expected) => {
    expect(boardFacts(cards(board))).toMatchObject(expected);
  });
});

describe("madeClass", () => {
  it.each([
    // board, hand, score, class
    ["KsKd7c", "AhAc9d4s", score(2), 12], // two pair on a paired board: the aces are an overpair
    ["KsKd7c", "Qh9c5d4s", score(1), 15], // only the board's pair
    ["KsKd7c", "Kh9c5d4s", score(3), 9], // trips
    ["2s5s9sKd", "AsTs4h3c", score(5), 3], // nut flush with the ace
    ["As5s9sKd", "KsTs4h3c", score(5), 3], // the ace on the board: the king is the nut card
    ["As5s9sKd", "QsTs4h3c", score(5), 4],
    ["QsJd8h7h", "Td9c2s2c", score(4, 10), 5], // the board's best straight is queen-high
    ["QsJd8h7h", "9c6d2s2c", score(4, 9), 6],
    ["QsJd8h", "QhQc2d3c", score(3), 7],
    ["QsJd8h", "JhJc2d3c", score(3), 8],
    ["QsJd8h", "QhJc2d3c", score(2), 10],
    ["QsJd8h", "Qh8c2d3c", score(2), 11],
    ["QsJd8h", "AhAc2d3c", score(1), 12],
    ["QsJd8h", "QhAcAd3c", score(1), 13], // top pair and a higher pocket pair: top pair is tested first
    ["QsJd8h", "8c2d3c4h", score(1), 14],
    ["QsJd8h", "5c5d3c4h", score(1), 14],
    ["QsJd8h", "Ac2d3c4h", score(0), 15],
    ["QsJd8h", "Ac2d3c4h", score(8), 0],
    ["QsJd8h", "Ac2d3c4h", score(7), 1],
    ["QsJd8h", "Ac2d3c4h", score(6), 2],
  ])("on %s, %s with score %i is class %i", (board, hand, s, cls) => {
    expect(madeClass(cards(hand), 0, s, boardFacts(cards(board)))).toBe(cls);
  });
});

describe("straight outs", () => {
  it.each([
    ["9s8d2c", "JhTc7d6s", 20, false],
    ["9s8d2c", "QhJc7d6s", 8, false],
    ["9s8d2c", "AhAc3d3s", 0, false],
    ["9s8d7c", "Th6c3d3s", 0, true],
    ["QsJd8h7h", "Td9c2s2c", 0, true],
  ])("on %s, %s has %i outs", (board, hand, outs, made) => {
    const f = boardFacts(cards(board));
    expect(hasStraight(cards(hand), 0, f)).toBe(made);
    if (!made) expect(straightOuts(cards(hand), 0, f)).toBe(outs);
  });
});

it("the nut card skips cards on the board", () => {
  const f = boardFacts(cards("AsKs2s"));
  expect(holdsNutCard(cards("QsJc3d4h"), 0, 3, f)).toBe(true);
  expect(holdsNutCard(cards("JsTc3d4h"), 0, 3, f)).toBe(false);
});

describe("drawClass", () => {
  it.each([
    // board, hand, score, class
    ["9s8d2c", "JhTc7d6s", score(0), 4], // twenty straight outs: a wrap
    ["9s8d2c", "QhJc7d6s", score(0), 5], // eight outs: open-ended
    ["9s8d2c", "Th6c4d3s", score(0), 6], // the seven only: a gutshot
    ["9s8d2c", "AhAc3d3s", score(1), 7],
    ["Jc8c2d", "AhJd5c4c", score(1), 3], // the ace of clubs is off the board and not held: not the nut draw
    ["Jc8c2d", "AcJd5c4h", score(1), 2],
    ["Jc8c2d", "KcQcTh9d", score(0), 1], // a flush draw with a wrap
    ["9s8d7c", "Th6c3d3s", score(4, 8), 0], // a straight already
    ["Jc8c2dQc", "Ac5c4h3h", score(5), 0],
    ["Jc8c2d", "AcKcJd4h", score(1), 2], // the ace of clubs: the nut flush draw
  ])("on %s, %s with score %i is draw class %i", (board, hand, s, cls) => {
    expect(drawClass(cards(hand), 0, s, boardFacts(cards(board)))).toBe(cls);
  });
});

describe("classList", () => {
  const hands = Uint8Array.from([...cards("AhJd5c4c"), ...cards("KhKc7d2s"), ...cards("QhQd3c3d")]);
  it.each([
    ["Jc8c2d", "made", [score(1), score(1), score(1)], [13, 12, 12]],
    ["Jc8c2d", "draw", [score(1), score(1), 0], [3, 7, NO_CLASS]],
    // The river has no draws: made classes whatever was asked.
    ["Jc8c2d9h3s", "draw", [score(1), score(1), 0], [13, 12, NO_CLASS]],
  ] as const)("on %s grouped by %s", (board, grouping, scores, expected) => {
    expect(Array.from(classList(hands, cards(board), Uint32Array.from(scores), grouping))).toEqual(expected);
  });
});
