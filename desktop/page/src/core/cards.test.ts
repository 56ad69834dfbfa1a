import { describe, expect, it } from "vitest";
import { cardName, cardsText, combosText, cardText, handCategory, parseCards, playerNames, postflopOrder, twoDecimals } from "./cards";

describe("parseCards", () => {
  it.each([
    ["Qs Jd, 8h", [43, 37, 26]],
    ["QsJd8h7h", [43, 37, 26, 22]],
    ["qSjD", [43, 37]],
    ["2c As", [0, 51]],
    ["", []],
    ["  ,, ", []],
    ["QsQs", null],
    ["Qs J", null],
    ["Qx", null],
    ["1s", null],
    ["QsJd8h7h4s3c", [43, 37, 26, 22, 11, 4]],
  ])("%j", (text, codes) => {
    expect(parseCards(text)).toEqual(codes);
  });
});

it.each([
  [43, "Qs", "Queen of spades"],
  [0, "2c", "Two of clubs"],
  [50, "Ah", "Ace of hearts"],
  [33, "Td", "Ten of diamonds"],
])("card %i is %s, %s", (code, text, name) => {
  expect(cardText(code)).toBe(text);
  expect(cardName(code)).toBe(name);
});

it("cardsText runs the texts together", () => {
  expect(cardsText([43, 37, 26])).toBe("QsJd8h");
});

describe("playerNames", () => {
  it.each([
    [["  A very long player name!  ", ""], ["A very long ", "IP"]],
    [[], ["OOP", "IP"]],
    [["Hero"], ["Hero", "IP"]],
    [["", "", ""], ["OOP", "MP", "IP"]],
    [["a", "b", "c", "d"], ["a", "b", "c"]],
    [[7, null], ["OOP", "IP"]],
  ])("%j gives %j", (names, out) => {
    expect(playerNames(names)).toEqual(out);
  });
});

it.each([
  [2, [1, 0]],
  [3, [1, 2, 0]],
  [6, [4, 5, 0, 1, 2, 3]],
])("postflop order of %i players", (n, order) => {
  expect(postflopOrder(n)).toEqual(order);
});

it.each([
  [(4 << 20) | 9, 4],
  [0, 0],
  [(8 << 20) | 12, 8],
])("category of score %i is %i", (score, category) => {
  expect(handCategory(score)).toBe(category);
});

it.each([
  [1.005, "1"],
  [2.5, "2.5"],
  [3.14159, "3.14"],
  [10, "10"],
  [32383.934, "32,383.93"],
  [1234567, "1,234,567"],
])("%f to two decimals is %s", (value, text) => {
  expect(twoDecimals(value)).toBe(text);
});

it.each(["7", "A", "Q\u0000"])("a half card %j is no card", (text) => {
  expect(parseCards(text)).toBeNull();
});

it.each([
  [11466.5, "11,466.5"],
  [20627.754, "20,627.75"],
  [0, "0"],
])("combos %f read %s", (value, text) => {
  expect(combosText(value)).toBe(text);
});
