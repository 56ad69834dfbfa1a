import { describe, expect, it } from "vitest";
import { recoveryOf, recoveryText } from "./recovery";

describe("recoveryOf", () => {
  it.each([
    ["?recovered=crashed", "crashed"],
    ["?recovered=memory", "memory"],
    ["", null],
    ["?recovered=other", null],
    ["?x=1&recovered=crashed", "crashed"],
  ])("%s gives %s", (search, want) => {
    expect(recoveryOf(search)).toBe(want);
  });
});

describe("recoveryText", () => {
  it("is one sentence that says what was lost and what was kept", () => {
    for (const why of ["crashed", "memory"] as const) {
      const text = recoveryText(why);
      expect(text.match(/\./g)).toHaveLength(1);
      expect(text).toMatch(/lost/);
      expect(text).toMatch(/kept\.$/);
    }
  });
});
