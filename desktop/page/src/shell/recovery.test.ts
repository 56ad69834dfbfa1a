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
  it.each([
    ["crashed", "stopped unexpectedly"],
    ["memory", "ran out of memory"],
  ] as const)("%s: says why, what came back and what did not", (why, cause) => {
    const text = recoveryText(why);
    expect(text).toContain(cause);
    // Only the Postflop setup's spot is stored; the Preflop setup on screen starts from its defaults.
    expect(text).toMatch(/Back as they were: the spot in your Postflop setup, .*saved spots.*settings\./);
    expect(text).toMatch(/Not back: the solves it held, and the Preflop setup on screen/);
  });
});
