import { describe, expect, it } from "vitest";
import { parseCards } from "./cards";
import { compileFilter, rangeFromFilter } from "./filter";

const cards = (text: string) => parseCards(text) ?? [];

/** Whether a filter passes a hand (with an optional board, score and nut score). */
function passes(filter: string, hand: string, board = "", score = 0, nuts = 0): boolean {
  const { test, error } = compileFilter(filter);
  if (!test) throw new Error(`no test for ${filter}: ${error}`);
  return test(cards(hand), 0, score, nuts, cards(board));
}

describe("faults", () => {
  it.each([
    ["", null],
    ["   ", null],
    [",AA", "Something is missing around a comma"],
    ["AA,,KK", "Something is missing around a comma"],
    ["(AA", "A bracket is not closed"],
    ["AA)", "A bracket closes too early"],
    [")", "A bracket closes too early"],
    ["AA:", '":" needs something after it'],
    ["AA:,KK", '":" needs something after it'],
    [":AA", '":" needs something before it'],
    ["!", '"!" needs something to exclude'],
    ["AA !", '"!" needs something to exclude'],
    ["AAAAA", '"AAAAA" asks for more than four cards'],
    ["*****", '"*****" asks for more than four cards'],
    ["*s*s*s*s*s", '"*s*s*s*s*s" asks for more than four cards'],
    ["xxyyz", '"xxyyz" asks for more than four cards'],
    ["AA:KKQ", "A hand has only four cards"],
    ["Ap", '"Ap" is not a filter term'],
    ["tp+", '"tp+" is not a filter term'],
    ["[]x", '"[]x" is not a filter term'],
    ["[AP]", '"[AP]" is not a filter term'],
    ["[AK", '"[AK" is not a filter term'],
    ["()", "A bracket holds nothing"],
  ])("%j gives %j", (text, error) => {
    const compiled = compileFilter(text);
    expect(compiled.error).toBe(error);
    expect(compiled.test).toBeNull();
  });

  it.each(["AA,", "AA , ", "(AA,)", "DS", "$ds", "2p+", "A&K", "!(AA,KK) ds"])("%j compiles", (text) => {
    expect(compileFilter(text).error).toBeNull();
  });
});

describe("card patterns and shapes", () => {
  it.each([
    ["AA", "AsAhKdQc", true],
    ["AA", "AsKhKdQc", false],
    ["AxKx", "AsKs2d3c", true],
    ["AxKx", "AsKh2d3c", false],
    ["AxKy", "AsKh2d3c", true],
    ["AxKy", "AsKs2d3c", false],
    ["xxyy", "AsKs2d3d", true],
    ["xxyy", "AsKs2d3c", false],
    ["A:s", "As2h3d4c", true],
    ["A:s", "Ah2h3d4c", false],
    // "*" with a suit part asks for the suit only, like the suit alone.
    ["A:*s", "AsKdQhJc", true],
    ["A:*s", "AhKdQhJc", false],
    ["*****s", "AsKdQhJc", true],
    ["****s", "AhKdQhJc", false],
    ["****", "AhKdQhJc", true],
    ["As", "As2h3d4c", true],
    ["Ax Kx", "AsKh2s3h", true], // the halves are matched each on their own
    ["AxKx", "AsKh2s3h", false],
    ["[AKQ]x[AKQ]x", "AsQs2d3c", true],
    ["[AKQ]x[AKQ]x", "AsQd2d3c", false],
    ["[T-8]", "9s2d3c4h", true],
    ["[8-T]", "Js2d3c4h", false],
    ["[T+]", "Qs2d3c4h", true],
    ["T+", "Qs2d3c4h", true],
    ["T+", "9s2d3c4h", false],
    ["9-", "9s2d3c4h", true],
    ["9-", "TsJdQcKh", false],
    ["*", "2s3d4c5h", true],
    ["x", "2s3d4c5h", true],
    ["xxx", "2s3s4c5s", true],
    ["xxx", "2s3s4c5h", false],
    ["AAd", "AsAd2c3h", true],
    ["ds", "AsKs2d3d", true],
    ["ds", "AsKs2d3c", false],
    ["ss", "AsKs2d3c", true],
    ["ss", "AsKsQs3c", true],
    ["ss", "AsKs2s3s", false],
    ["rb", "AsKh2d3c", true],
    ["mono", "AsKs2s3s", true],
    ["pp", "AsAh2d3c", true],
    ["dp", "AsAh2d2c", true],
    ["dp", "AsAhAd2c", false],
    ["np", "AsKh2d3c", true],
    ["np", "AsAh2d3c", false],
    ["!AA", "AsKh2d3c", true],
    ["AA,KK", "KsKh2d3c", true],
    ["AA KK", "AsAhKdKc", true],
    ["AA KK", "AsAhKdQc", false],
    ["(AA,KK) ds", "KsKh2s3h", true],
    ["(AA,KK) ds", "KsKh2s3c", false],
    ["AA:ds", "AsAh2s3h", true],
  ])("%j on %s: %s", (filter, hand, result) => {
    expect(passes(filter, hand)).toBe(result);
  });
});

describe("made hands and draws", () => {
  const score = (category: number, low = 0) => (category << 20) | low;
  it.each([
    // filter, hand, board, score, nuts, passes
    ["tp", "QhAcAd3c", "QsJd8h", score(1), score(9), true],
    ["tp", "QhAcAd3c", "", score(1), score(9), false],
    ["tp", "QhAcAd3c", "QsJd8h", 0, score(9), false],
    ["op", "AhAc2d3c", "QsJd8h", score(1), score(9), true],
    ["t2p", "QhJc2d3c", "QsJd8h", score(2), score(9), true],
    ["topset", "QhQc2d3c", "QsJd8h", score(3), score(9), true],
    ["set", "JhJc2d3c", "QsJd8h", score(3), score(9), true],
    ["set", "JhJc2d3c", "QsJd8h", 0, 0, false],
    ["2p+", "JhJc2d3c", "QsJd8h", score(3), score(9), true],
    ["2p+", "AhAc2d3c", "QsJd8h", score(1), score(9), false],
    ["pair", "AhAc2d3c", "QsJd8h", score(1), score(9), true],
    ["air", "Ah2c3d4c", "QsJd8h", score(0, 5), score(9), true],
    ["nuts", "Td9c2s2c", "QsJd8h7h", score(4, 10), score(4, 10), true],
    ["nuts", "Td9c2s2c", "QsJd8h7h", 0, 0, false],
    ["nstr", "Td9c2s2c", "QsJd8h7h", score(4, 10), score(4, 10), true],
    ["fd", "Ah2h3c4d", "QsJd8h7h", 0, 0, true],
    ["nfd", "Ah2h3c4d", "QsJd8h7h", 0, 0, true],
    ["nfd", "Kh2h3c4d", "QsJd8h7h", 0, 0, false],
    ["fd", "Ah2h3c4d", "QsJd8h7h2c", 0, 0, false],
    ["bdfd", "AsKs3c4d", "QsJd8h", 0, 0, true],
    ["bdfd", "AsKs3c4d", "QsJd8h7h", 0, 0, false],
    ["wrap", "JhTc7d6s", "9s8d2c", 0, 0, true],
    ["oesd", "QhJc7d6s", "9s8d2c", 0, 0, true],
    ["gs", "QhTc3d3s", "9s8d2c", 0, 0, true],
    ["sd", "Th6c3d3s", "9s8d7c", 0, 0, false], // already a straight
    ["sd", "JhTc7d6s", "9s8d2c5h6d", 0, 0, false], // no draws on the river
  ])("%j: %s on %s", (filter, hand, board, s, nuts, result) => {
    expect(passes(filter, hand, board, s, nuts)).toBe(result);
  });
});

describe("rangeFromFilter", () => {
  it.each([
    ["AA", 250, 6_961, "@100"],
    ["ds", 50, 36_504, "@50"],
    ["rb", 0, 28_561, "@1"],
    ["AxKx", 33.4, 4_894, "@33"],
  ])("%s at weight %f: %i hands", (filter, weight, count, suffix) => {
    const r = rangeFromFilter(filter, [], weight);
    expect(r.error).toBeNull();
    expect(r.count).toBe(count);
    const entries = r.text.split(",");
    expect(entries.length).toBe(count);
    expect(entries.every((e) => e.endsWith(suffix))).toBe(true);
  });

  it("writes hands highest card first, in order; dead cards are left out", () => {
    const r = rangeFromFilter("AsAhAdKs", cards("2c"), 100);
    expect(r.text).toBe("AsAhAdKs@100");
    // Two aces left: AdAc with any two of the other 48 live cards.
    expect(rangeFromFilter("AA", cards("AsAh"), 1).count).toBe(1128);
  });

  it("with the flop dead, fd lists the hands holding two of the two-tone suit", () => {
    const flop = cards("QsJs8h");
    const r = rangeFromFilter("fd", flop, 100);
    const spades = r.text.split(",").map((e) => e.slice(0, 8));
    expect(spades.every((h) => (h.match(/s/g) ?? []).length >= 2)).toBe(true);
    // 11 spades left: hands with at least two of them among 49 live cards.
    const c = (n: number, k: number): number => (k === 0 ? 1 : (c(n - 1, k - 1) * n) / k);
    expect(r.count).toBe(c(11, 2) * c(38, 2) + c(11, 3) * 38 + c(11, 4));
  });

  it.each([
    ["", "Type a pattern first, such as AA or AxKx ds."],
    ["set", "No hands match. Words for made hands, such as set, tp or nuts, only work in the strategy filter."],
    ["(AA", "A bracket is not closed"],
  ])("%j fails with %s", (text, error) => {
    expect(rangeFromFilter(text, [], 100)).toEqual({ text: "", count: 0, error });
  });
});
