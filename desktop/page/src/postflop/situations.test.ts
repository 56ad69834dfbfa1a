import { describe, expect, it } from "vitest";
import { defaultDraft } from "../core/spot";
import { applyRakePreset } from "../core/spot";
import {
  pickSituation,
  readSituationKey,
  situationFacts,
  situationKey,
  situationTitle,
  type Situation,
} from "./situations";

const s = (table: "6max" | "hu", pot: "srp" | "3bet", opener: string, other: string, depth: number): Situation => ({
  table, pot, opener, other, depth,
});

describe("situation facts", () => {
  it.each([
    [s("6max", "srp", "BTN", "BB", 100), 7.5, 96.5, ["BB", "BTN"], "BTN opens to 3.5, BB calls"],
    [s("6max", "3bet", "BTN", "BB", 100), 22.5, 89, ["BB", "BTN"], "BTN opens to 3.5, BB 3-bets to 11, BTN calls"],
    [s("hu", "srp", "BTN", "BB", 100), 6, 97, ["BB", "BTN"], "BTN opens to 3, BB calls"],
    [s("6max", "3bet", "CO", "SB", 50), 24, 38.5, ["SB", "CO"], "CO opens to 3.5, SB 3-bets to 11.5, CO calls"],
    [s("6max", "3bet", "BTN", "BB", 15), 22.5, 4, ["BB", "BTN"], "BTN opens to 3.5, BB 3-bets to 11, BTN calls"],
    [s("6max", "srp", "UTG", "HJ", 100), 8.5, 96.5, ["UTG", "HJ"], "UTG opens to 3.5, HJ calls"],
  ])("%o", (sit, pot, behind, names, story) => {
    expect(situationFacts(sit)).toMatchObject({ pot, behind, names, story });
  });

  it("gives the roles in acting order", () => {
    expect(situationFacts(s("6max", "3bet", "BTN", "BB", 100))).toMatchObject({
      roles: ["3-bet BTN's open", "opened and called the 3-bet"],
    });
    expect(situationFacts(s("6max", "srp", "CO", "BTN", 100))).toMatchObject({
      names: ["CO", "BTN"],
      roles: ["opened, BTN called", "called CO's open"],
    });
  });

  it.each([
    [s("6max", "3bet", "BTN", "BB", 10), "At 10 bb the stacks are all in before the flop."],
    [s("6max", "srp", "BB", "BTN", 100), "BTN cannot call BB's open at this table."],
    [s("6max", "3bet", "BTN", "CO", 100), "CO cannot 3-bet BTN's open at this table."],
    [s("hu", "srp", "BTN", "SB", 100), "SB cannot call BTN's open at this table."],
  ])("refuses %o", (sit, error) => {
    expect(situationFacts(sit)).toEqual({ error });
  });
});

describe("situation keys", () => {
  it("writes and reads back", () => {
    expect(situationKey(s("6max", "srp", "BTN", "BB", 100))).toBe("6max-srp-BTN-BB-100");
    expect(readSituationKey("6max-srp-BTN-BB-62.5")).toEqual(s("6max", "srp", "BTN", "BB", 62.5));
  });
  it.each(["6max-srp-BTN-BB", "6max-srp-BB-BTN-100", "9max-srp-BTN-BB-100", "6max-4bet-BTN-BB-100",
    "6max-srp-BTN-BB-0", "6max-srp-BTN-BB-", "6max-srp-BTN-BB-x", "6max-3bet-BTN-BB-10", "6max-srp-BTN-BB-100-1"])(
    "%s names no situation", (key) => {
      expect(readSituationKey(key)).toBeNull();
    });
  it("titles", () => {
    expect(situationTitle(s("hu", "3bet", "BTN", "BB", 62.5))).toBe("Heads-up, 3-bet, BTN vs BB, 62.5 bb");
  });
});

describe("picking a situation", () => {
  it("fills pot, stacks, big blind and names and keeps the rest", () => {
    const before = { ...defaultDraft(), ranges: ["AAxx", "KKxx"] };
    const r = pickSituation(before, { pot: "3bet" });
    if (!("draft" in r)) throw new Error(r.error);
    expect(r.draft).toMatchObject({ pot: 22.5, stack: 89, bigBlind: 1, names: ["BB", "BTN"], ranges: ["AAxx", "KKxx"] });
    expect(r.draft.situation).toEqual(s("6max", "3bet", "BTN", "BB", 100));
  });
  it("moves an opener or caller the table does not allow", () => {
    const from = pickSituation(defaultDraft(), { opener: "UTG", other: "HJ" });
    if (!("draft" in from)) throw new Error(from.error);
    const r = pickSituation(from.draft, { table: "hu" });
    if (!("draft" in r)) throw new Error(r.error);
    expect(r.draft.situation).toMatchObject({ table: "hu", opener: "BTN", other: "BB" });
    const sb = pickSituation(from.draft, { opener: "SB" });
    if (!("draft" in sb)) throw new Error(sb.error);
    expect(sb.draft.situation).toMatchObject({ opener: "SB", other: "BB" });
  });
  it("keeps a preset rake's cap in big blinds", () => {
    const before = applyRakePreset(defaultDraft(), "low"); // cap 2 bb at a big blind of 2 = 4 chips
    const r = pickSituation(before, {});
    if (!("draft" in r)) throw new Error(r.error);
    expect(r.draft.rakeCap).toBe(2);
  });
  it("refuses without touching the draft", () => {
    const before = defaultDraft();
    expect(pickSituation(before, { pot: "3bet", depth: 10 })).toEqual({ error: "At 10 bb the stacks are all in before the flop." });
    expect(before).toEqual(defaultDraft());
  });
});
