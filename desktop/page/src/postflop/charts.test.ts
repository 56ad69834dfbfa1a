import { describe, expect, it } from "vitest";
import { endNamesFit } from "./charts";

describe("names at the curves' ends", () => {
  it.each([
    { ends: [null, null], fit: false },
    { ends: [120, null], fit: true },
    { ends: [100, 115], fit: true },
    { ends: [100, 110], fit: false },
    // Three seats: the first two far apart, the last two on top of each other.
    { ends: [60, 200, 205], fit: false },
    { ends: [60, 200, 230], fit: true },
    { ends: [200, 60, 195], fit: false },
  ])("$ends → $fit", ({ ends, fit }) => {
    expect(endNamesFit(ends)).toBe(fit);
  });
});
