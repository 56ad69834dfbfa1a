import { describe, expect, it } from "vitest";
import { defaultDraft, type Draft } from "../core/spot";
import type { SavedSpot } from "../core/library";
import { defaultSpotName, draftText, exportName, sameDraft, spotStatus, withSaved } from "./savedSpots";

const spot = (name: string, draft: Draft, savedAt = "2026-12-14T00:00:00.000Z"): SavedSpot => ({ name, draft, savedAt });

describe("default spot name", () => {
  it.each([
    [["BTN", "BB"], "QsJd8h", "BTN vs BB · QsJd8h"],
    [["  ", " IP2 "], "", "OOP vs IP2 · no board"],
    [[], "AhKd2c", "OOP vs IP · AhKd2c"],
  ])("%o %s", (names, board, want) => {
    expect(defaultSpotName({ names: names as string[], board })).toBe(want);
  });
});

describe("draft equality", () => {
  it("does not depend on key order or on keys left at their defaults", () => {
    const d = { ...defaultDraft(), board: "AsKsQs", situation: { table: "6max", pot: "srp", opener: "BTN", other: "BB", depth: 100 } };
    const reordered = Object.fromEntries(Object.entries(d).reverse());
    (reordered.situation as Record<string, unknown>) = { depth: 100, other: "BB", opener: "BTN", pot: "srp", table: "6max" };
    expect(sameDraft(d, reordered)).toBe(true);
    const { turnExact: _dropped, ...older } = d;
    expect(sameDraft(d, older)).toBe(true);
    expect(sameDraft(d, { ...d, pot: 55 })).toBe(false);
  });
  it("takes the default for a key of the wrong type", () => {
    expect(draftText({ ...defaultDraft(), pot: "54" })).toBe(draftText(defaultDraft()));
  });
});

describe("status line", () => {
  const a = { ...defaultDraft(), board: "AsKsQs" };
  const b = { ...defaultDraft(), board: "2c3c4c" };
  const list = [spot("A", a), spot("B", b)];
  it.each([
    ["equal to a saved spot", a, null, null, { equal: "A", changed: null, undo: false }],
    ["opened and changed", { ...a, pot: 1 }, "A", null, { equal: null, changed: "A", undo: false }],
    ["opened and equal to another", b, "A", null, { equal: "B", changed: null, undo: false }],
    ["undo under the equal spot", b, "B", { name: "B" }, { equal: "B", changed: null, undo: true }],
    ["imported equal: no undo", a, null, { name: null }, { equal: "A", changed: null, undo: false }],
    ["nothing to say", { ...a, pot: 2 }, null, null, null],
    ["opened spot no longer listed", { ...a, pot: 2 }, "gone", null, null],
  ])("%s", (_, draft, opened, undo, want) => {
    expect(spotStatus(list, draft, opened, undo)).toEqual(want);
  });

  it("finds the saved spot exactly when the whole draft texts are equal", () => {
    // The line compares ranges apart from the rest of the draft; the full texts are the oracle.
    const base = { ...defaultDraft(), board: "QsJd8h7h", ranges: ["AsKsQhJh,2c2d3c3d@50", "KKxx"] };
    const saved: unknown[] = [
      base,
      Object.fromEntries(Object.entries(base).reverse()),
      { ...base, ranges: ["AsKsQhJh,2c2d3c3d@50", "KKxx "] },
      { ...base, ranges: ["AsKsQhJh,2c2d3c3d@50"] },
      { ...base, ranges: ["AsKsQhJh,2c2d3c3d@50", "KKxx", ""] },
      { ...base, ranges: "AsKsQhJh" },
      { ...base, ranges: ["KKxx", "AsKsQhJh,2c2d3c3d@50"] },
      { ...base, pot: 55 },
      { ...base, third: { name: "BTN", range: "AAxx" } },
      { ...defaultDraft(), board: "QsJd8h7h" },
      "not a draft",
    ];
    const drafts: Draft[] = [base, { ...base, ranges: ["AsKsQhJh,2c2d3c3d@50"] }, { ...defaultDraft(), board: "QsJd8h7h" }, defaultDraft()];
    for (const draft of drafts) {
      for (const [i, other] of saved.entries()) {
        const listed = [spot("S", other as Draft)];
        expect(spotStatus(listed, draft, null, null)?.equal ?? null, `${i} ${JSON.stringify(draft.ranges)}`).toBe(sameDraft(draft, other) ? "S" : null);
      }
    }
  });

  it("puts a replaced spot first, once", () => {
    const next = withSaved(list, spot("B", a, "2026-12-14T01:00:00.000Z"));
    expect(next.map((s) => s.name)).toEqual(["B", "A"]);
  });

  it("exports under the equal spot, the opened one, else the default name", () => {
    expect(exportName(list, b, "A")).toBe("B");
    expect(exportName(list, { ...a, pot: 3 }, "A")).toBe("A");
    expect(exportName(list, { ...a, pot: 3, names: ["BTN", "BB"] }, null)).toBe("BTN vs BB · AsKsQs");
  });
});
