import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { parseCards } from "./cards";
import { NO_HANDS, rangeHands, rangeStats } from "./rangeStats";

describe("rangeStats", () => {
  it.each([
    ["AsKsQsJs 0.5", { hands: 1, combos: 0.5 }],
    ["AsKsQsJs 50", { hands: 1, combos: 0.5 }],
    ["AsKsQsJs 0.5, AhKhQhJh 50", { hands: 2, combos: 0.005 + 0.5 }],
    ["As Ks Qs Js", { hands: 1, combos: 1 }],
    ["AsKsQsJs@50,AhKhQhJh:0.25", { hands: 2, combos: 0.75 }],
    ["AsKsQsJs@50%", { hands: 1, combos: 0.5 }],
    ["AsKsQsJs=1", { hands: 1, combos: 1 }],
    ["AsKsQsJs@150", { hands: 1, combos: 1 }],
    ["AsKsQsJs@0", { hands: 0, combos: 0 }],
    ["AsKsQsJs,KsAsJsQs@30", { hands: 1, combos: 1, repeats: 1 }],
    ["asksqsjs;AHKHQHJH|2c2d2h2s", { hands: 3, combos: 3 }],
    ["", { hands: 0, combos: 0, error: null }],
  ])("%j", (text, expected) => {
    const s = rangeStats(text);
    expect(s).toMatchObject({ ...expected, combos: expect.closeTo(expected.combos, 9) });
  });

  it.each([
    // A hand the solver refuses is no hand of the range: the box counts what it takes.
    ["AsAsKsQs", "'AsAsKsQs' uses the same card twice", 0],
    ["AsKsQsJs, AsAsKsQs@50, 2c3c4c5c", "'AsAsKsQs' uses the same card twice", 2],
    ["AsKsQsJs@abc", "'AsKsQsJs@abc' has an invalid weight", 0],
    ["AsKsQsJs@", "'AsKsQsJs@' has an invalid weight", 0],
    ["AsKsQsJs@-1", "'AsKsQsJs@-1' has an invalid weight", 0],
    ["AsKsQsJs nan", "'nan' is not a valid weight", 0],
    ["AsKsQsJs Infinity, 2c3c4c5c", "'Infinity' is not a valid weight", 1],
    ["AsKsQsJs 1e999", "'1e999' has an invalid weight", 0],
    ["AsKsQsJs@x, AsAsKsQs", "'AsKsQsJs@x' has an invalid weight", 0],
    ["AsKsQsJs@x, AhKhQhJh, 2c3c4c5c", "'AsKsQsJs@x' has an invalid weight", 2],
    // No hand in the text at all is the engine's refusal too; a blank text is every hand.
    ["QQJJ", NO_HANDS, 0],
    ["AA@50, KsKd", NO_HANDS, 0],
    ["AsKhQcXd", NO_HANDS, 0],
    [" \n ", null, 0],
    // Cut as the solver cuts: a byte-order mark joins its word, NEL parts two hands.
    ["\uFEFFAsKhQcTd", NO_HANDS, 0],
    ["\uFEFFAsKhQcTd,AdKcJhTc", null, 1],
    ["AsKhQcTd\u0085AdKcJhTc", null, 2],
    ["AsKsQsJs@0", null, 0],
  ])("%j reports %s", (text, error, hands) => {
    const s = rangeStats(text);
    expect(s.error).toBe(error);
    expect(s.hands).toBe(hands);
  });

  it("counts skipped pieces and keeps the first as the example", () => {
    const s = rangeStats("AA@50, KsKd, AsKsQsJsTs9s8s7s6s5s4s3s, x@1");
    expect(s.skipped).toBe(4);
    expect(s.skippedExample).toBe("AA@50");
    expect(rangeStats("AsKsQsJsTs9s8s7s6s5s4s3s2s").skippedExample).toBe("AsKsQsJsTs9s8s7s6s5s4s3s…");
    expect(rangeStats("hello world 7").skipped).toBe(0);
  });

  it("counts hands that hold a dead card", () => {
    const s = rangeStats("AsKsQsJs@50,AhKhQhJh,2c3c4c5c@25", parseCards("Qs7h") ?? []);
    expect(s).toMatchObject({ hands: 3, blocked: 1, blockedCombos: 0.5 });
    expect(s.share).toBeCloseTo(1.75 / 270_725, 12);
  });

  it("never throws", () => {
    for (const text of ["@@@", "::::", "AsKsQsJs@@", "½", "\u0000", "AsKsQsJs" + "@9".repeat(1000), null as unknown as string])
      expect(() => rangeStats(text)).not.toThrow();
  });
});

describe("the example ranges", () => {
  const board = parseCards("QsJd8h7h") ?? [];
  it.each([
    ["example-oop.txt", 14_728],
    ["example-ip.txt", 27_089],
  ])("%s holds %i distinct live hands, weights above 0 and at most 100", (file, count) => {
    const text = readFileSync(`public/samples/${file}`, "utf8");
    expect(rangeStats(text, board)).toMatchObject({ hands: count, blocked: 0, repeats: 0, skipped: 0, error: null });
    const entries = text.trim().split(",");
    expect(entries.length).toBe(count);
    const malformed = entries.filter((entry) => {
      const [cards, weight] = entry.split("@");
      return !/^([2-9TJQKA][cdhs]){4}$/.test(cards ?? "") || !(Number(weight) > 0 && Number(weight) <= 100);
    });
    expect(malformed).toEqual([]);
  });
});

it("a large range written twice keeps each hand once, at its larger weight", () => {
  const text = readFileSync("public/samples/example-ip.txt", "utf8");
  const halved = text.split(",").map((e) => e.replace(/@(\d+)$/, (_, w: string) => `@${Number(w) / 2}`)).reverse().join(" ; ");
  const once = rangeStats(text);
  expect(rangeStats(`${halved}\n${text}`)).toMatchObject({ hands: 27_089, repeats: 27_089, combos: expect.closeTo(once.combos, 6) });
  const hands = rangeHands(`${text},${halved}`);
  expect(hands.cards).toEqual(rangeHands(text).cards);
  expect(hands.weights).toEqual(rangeHands(text).weights);
});

it("rangeHands lists each distinct hand once, highest card first, with its weight", () => {
  const { cards, weights } = rangeHands("2c3c4c5c@50, AsKsQsJs, 5c4c3c2c@80");
  expect([...cards]).toEqual([12, 8, 4, 0, 51, 47, 43, 39]);
  expect([...weights]).toEqual([0.800000011920929, 1]);
});
