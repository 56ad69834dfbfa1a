import { describe, expect, it } from "vitest";
import type { ActionKind } from "../node";
import {
  PROFILE_PRESETS,
  checkEntries,
  lockButtonText,
  lockTitle,
  previewProfile,
  profileTexts,
  profilesText,
  readLockState,
  readProfile,
  styleName,
  tablePercent,
  totalText,
  wholePercents,
} from "./lockRules";

const preset = (name: string) => {
  const p = PROFILE_PRESETS.find((x) => x.name === name);
  if (!p) throw new Error(name);
  return p.profile;
};

describe("wholePercents", () => {
  it.each([
    [[0.333, 0.333, 0.334], [34, 33, 33]],
    [[0.5, 0.5], [50, 50]],
    [[0.004, 0.001, 0.995], [0, 0, 100]],
    [[0.125, 0.125, 0.75], [13, 13, 74]],
    [[0, 0, 0], [100, 0, 0]],
    [[0.2, 0.6, 0.2], [20, 60, 20]],
    [[0.166, 0.166, 0.166, 0.166, 0.336], [17, 17, 17, 17, 32]],
  ])("%j opens as %j", (input, out) => {
    const got = wholePercents(input);
    expect(got).toEqual(out);
    expect(got.reduce((a, b) => a + b, 0)).toBe(100);
  });
});

describe("checkEntries", () => {
  it.each([
    [["34", "33", "33"], true, "Total 100%"],
    [["50", "50", "0.004"], true, "Total 100%"],
    [["50", "50", "0.02"], false, "Total 100.02%: must add up to 100"],
    [["60", "30"], false, "Total 90%: must add up to 100"],
    [["110", "-10"], false, "Total 100%: must add up to 100"],
    [["100", ""], false, "Total 100%: must add up to 100"],
    [["abc", "100"], false, "Total 100%: must add up to 100"],
    [["Infinity", "0"], false, "Total 0%: must add up to 100"],
    [[" 25 ", "75"], true, "Total 100%"],
  ])("%j valid %s", (texts, valid, text) => {
    const c = checkEntries(texts);
    expect(c.valid).toBe(valid);
    expect(totalText(c)).toBe(text);
    expect(c.fractions === null).toBe(!valid);
  });
  it("sends fractions in action order", () => {
    expect(checkEntries(["100", "0"]).fractions).toEqual([1, 0]);
  });
});

describe("previewProfile", () => {
  const facing: ActionKind[] = ["fold", "call", "raise"];
  it.each([
    ["Maniac", facing, [0.8, 0.2, 0], [0.56, 0.34, 0.1]],
    ["Nit", facing, [0.9, 0, 0.1], [1.26 / 1.32, 0, 0.06 / 1.32]],
    ["Calling station", ["check", "bet", "bet"] as ActionKind[], [0.5, 0.3, 0.2], [0.6, 0.24, 0.16]],
    // No solver bet at all: the minimum is shared equally.
    ["Maniac", ["check", "bet", "bet"] as ActionKind[], [1, 0, 0], [0.7, 0.15, 0.15]],
    // Betting can not pass the whole range.
    ["Maniac", ["check", "bet"] as ActionKind[], [0.2, 0.8], [0, 1]],
    // A decision facing a bet with no raise left: no minimum raise.
    ["Maniac", ["fold", "call"] as ActionKind[], [0.5, 0.5], [0.35, 0.65]],
  ])("%s on %j", (name, kinds, solver, want) => {
    const got = previewProfile(kinds, solver, preset(name));
    got.forEach((v, i) => expect(v).toBeCloseTo(want[i] ?? NaN, 9));
  });
  it("leaves the play alone at 100% with no minimums", () => {
    const same = { fold: 1, raise: 1, bet: 1, betMin: 0, raiseMin: 0 };
    expect(previewProfile(facing, [0.3, 0.5, 0.2], same).map((x) => Math.round(x * 1e9) / 1e9)).toEqual([0.3, 0.5, 0.2]);
  });
});

describe("profiles", () => {
  it("names each preset and anything else Custom", () => {
    for (const p of PROFILE_PRESETS) expect(styleName(p.profile)).toBe(p.name);
    expect(styleName({ ...preset("Nit"), fold: 1.40009 })).toBe("Nit");
    expect(styleName({ ...preset("Nit"), fold: 1.4002 })).toBe("Custom");
  });
  it.each([
    [{ fold: "100", raise: "1000", bet: "0", betMin: "100", raiseMin: "0" }, true],
    [{ fold: "1000.5", raise: "100", bet: "100", betMin: "0", raiseMin: "0" }, false],
    [{ fold: "100", raise: "100", bet: "100", betMin: "101", raiseMin: "0" }, false],
    [{ fold: "-5", raise: "100", bet: "100", betMin: "0", raiseMin: "0" }, false],
    [{ fold: "", raise: "100", bet: "100", betMin: "0", raiseMin: "0" }, false],
    [{ fold: "NaN", raise: "100", bet: "100", betMin: "0", raiseMin: "0" }, false],
  ])("boxes %j valid %s", (texts, valid) => {
    expect(readProfile(texts) !== null).toBe(valid);
  });
  it("round-trips every preset through the boxes", () => {
    for (const p of PROFILE_PRESETS) {
      const texts = profileTexts(p.profile);
      const back = readProfile(texts);
      expect(back && styleName(back)).toBe(p.name);
    }
    expect(profileTexts(preset("Tight-aggressive regular")).fold).toBe("115");
  });
  it("lists profiled seats", () => {
    expect(profilesText([null, preset("Nit")], ["OOP", "IP"])).toBe("IP: Nit");
    expect(profilesText([preset("Maniac"), null, { ...preset("Nit"), bet: 0.5 }], ["SB", "BB", "BTN"])).toBe("SB: Maniac · BTN: Custom");
    expect(profilesText([null, null], ["OOP", "IP"])).toBe("");
  });
  it.each([
    [0, "0%"],
    [0.0004, "0.0%"],
    [0.0456, "4.6%"],
    [0.0999, "10.0%"],
    [0.1, "10%"],
    [0.555, "56%"],
  ])("table share %s reads %s", (share, text) => {
    expect(tablePercent(share)).toBe(text);
  });
});

describe("lock state", () => {
  const free = readLockState({});
  it("reads what the engine says, and nothing else", () => {
    expect(free).toEqual({ locked: false, aim: [], aimable: false, profiled: false, aimBase: [] });
    expect(readLockState({ locked: 3, aim: [0.5, 0.5], aimable: true, profiled: true, aimBase: [null, 1] })).toEqual({
      locked: true, aim: [0.5, 0.5], aimable: true, profiled: true, aimBase: [],
    });
    expect(readLockState({ locked: "yes", aim: "x" }).locked).toBe(false);
  });
  it.each([
    [{}, 0, "Lock", "Lock OOP's play here"],
    [{}, 1234, "1,234 locked", "1,234 of OOP's hands are locked here"],
    [{ locked: true }, 5, "Locked", "OOP's play here is locked"],
    [{ aim: [1, 0] }, 0, "Locked", "OOP's range here is held to set frequencies"],
    [{ aim: [1, 0], profiled: true }, 0, "Locked", "OOP's range here is held by their profile"],
  ])("%j with %d locked hands", (meta, hands, button, title) => {
    const s = readLockState(meta);
    expect(lockButtonText(s, hands)).toBe(button);
    expect(lockTitle(s, hands, "OOP")).toBe(title);
  });
});
