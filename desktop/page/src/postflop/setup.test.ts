import { beforeEach, describe, expect, it } from "vitest";
import { applyRakePreset, defaultDraft, followBigBlind, RAKE_PRESETS } from "../core/spot";
import { storedKey } from "../core/storage";
import {
  BUILT_IN_PRESETS,
  boardHint,
  matchingPreset,
  rakeEntryText,
  rakeExplanation,
  readPresets,
  rebuildSizeText,
  savePreset,
  withSeatNames,
  sizeStreets,
  threadChoices,
  writePresets,
} from "./setup";

beforeEach(() => localStorage.clear());

describe("setup texts", () => {
  it.each([
    [2_345_678_901, "2.3 GB"],
    [1_000_000_000, "1.0 GB"],
    [987_654_321, "988 MB"],
    // A small river spot's store: never "0 MB".
    [412_345, "0.4 MB"],
    [1_000_000, "1 MB"],
    [99_999, "under 0.1 MB"],
  ])("memory of %d bytes reads %s", (bytes, text) => expect(rebuildSizeText(bytes)).toBe(text));

  it("thread choices on 8 logical cores", () => {
    expect(threadChoices(8).map((c) => c.label)).toEqual(["Automatic (7)", "1, no threads", "2", "3", "4", "5", "6", "7", "8"]);
    expect(threadChoices(1).map((c) => c.label)).toEqual(["Automatic (1)", "1, no threads"]);
  });

  it.each([
    ["AsKs", "Pick at least three cards", [0, 1, 2]],
    ["QsJd8h", "Flop · solving from the flop", [0, 1, 2]],
    ["QsJd8h7h", "Turn · solving from the turn", [1, 2]],
    ["QsJd8h7h4s", "River · solving from the river", [2]],
    ["Qs Jd 8h nonsense", "Pick at least three cards", [0, 1, 2]],
  ])("board %s: %s", (board, hint, streets) => {
    expect(boardHint(board)).toBe(hint);
    const n = board === "AsKs" || board.includes("nonsense") ? 0 : board.length / 2;
    expect(sizeStreets(n)).toEqual(streets);
  });

  it("rake presets follow the big blind; a custom rake stays", () => {
    const low = RAKE_PRESETS.find((p) => p.id === "low")!;
    expect(rakeEntryText(low, 2)).toBe("Low stakes, 6-max (PLO50 to PLO200): 5%, cap 2 bb = 4 chips");
    const atTwo = applyRakePreset(defaultDraft(), "low");
    const cases: [number, number][] = [[1, 2], [5, 10]];
    for (const [bb, cap] of cases) expect(followBigBlind(atTwo, { ...atTwo, bigBlind: bb }).rakeCap).toBe(cap);
    const custom = { ...atTwo, rakeCap: 3 };
    expect(followBigBlind(custom, { ...custom, bigBlind: 5 }).rakeCap).toBe(3);
    expect(rakeExplanation({ rakePct: 5, rakeCap: 4, bigBlind: 2 })).toBe(
      "5% of the final pot, at most 4 chips = 2 bb at a big blind of 2 chips. Pot, stacks and cap are in chips; EVs while studying are in mchip, 1,000 to a chip.");
    expect(rakeExplanation({ rakePct: 5, rakeCap: 0, bigBlind: 1 })).toMatch(/^5% of the final pot, with no cap at a big blind of 1 chip\. /);
    expect(rakeExplanation({ rakePct: 0, rakeCap: 0, bigBlind: 2 })).toMatch(/^No rake: the two range values add up to the pot\. /);
  });
});

describe("size presets", () => {
  const sizes = (bet: string) => [0, 1].map(() => [0, 1, 2].map(() => ({ bet, raise: "100" })));

  it("match once blanks and trailing commas are gone; built-in presets first", () => {
    expect(matchingPreset(sizes("50,100,"), [])?.preset.name).toBe("Half pot and pot, pot raise");
    expect(matchingPreset(sizes(" 33 , 75"), [])?.preset.name).toBe("Third and three quarters, pot raise");
    expect(matchingPreset(sizes("25"), [])).toBeNull();
    const mine = savePreset([], "Small", sizes("25"));
    expect(matchingPreset(sizes("25"), mine)).toEqual({ preset: mine[0], own: true });
    const again = savePreset(savePreset(mine, "Other", sizes("40")), "Small", sizes("30"));
    expect(again.map((p) => [p.name, p.sizes[0]![0]!.bet])).toEqual([["Other", "40"], ["Small", "30"]]);
    expect(BUILT_IN_PRESETS).toHaveLength(4);
  });

  it.each([
    ["not JSON", "{"],
    ["not a list", '{"name":"x"}'],
    ["a list of nothing usable", '[{"name":3,"sizes":[]},{"name":"one player","sizes":[[{"bet":"1","raise":"1"},{"bet":"1","raise":"1"},{"bet":"1","raise":"1"}]]}]'],
  ])("stored presets that are %s read as none", (_, text) => {
    localStorage.setItem(storedKey("presets.v1"), text);
    expect(readPresets()).toEqual([]);
  });

  it("are written on change and an empty list removes the key", () => {
    const list = savePreset([], "Mine", sizes("40"));
    writePresets(list);
    expect(readPresets()).toEqual(list);
    writePresets([]);
    expect(localStorage.getItem(storedKey("presets.v1"))).toBeNull();
  });
});

describe("withSeatNames", () => {
  it.each([
    ["first-to-act range: 'AsAsKdKc' uses the same card twice", "BB range: 'AsAsKdKc' uses the same card twice"],
    ["The second-to-act range has no hands that fit this board.", "The BTN range has no hands that fit this board."],
    ["This spot needs about 3 GB, more than the 2 GB available.", "This spot needs about 3 GB, more than the 2 GB available."],
  ])("%s", (engine, page) => {
    expect(withSeatNames(engine, ["BB", "BTN"])).toBe(page);
  });
});
