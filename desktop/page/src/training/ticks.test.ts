import { describe, expect, it } from "vitest";
import { shareTicks, tickText } from "./ticks";

describe("shareTicks", () => {
  it.each([
    { top: 0.037, step: 0.01, ticks: [0, 0.01, 0.02, 0.03, 0.04] },
    { top: 0, step: 0.0025, ticks: [0, 0.0025, 0.005, 0.0075, 0.01] },
    { top: 0.2, step: 0.05, ticks: [0, 0.05, 0.1, 0.15, 0.2] },
    { top: 0.09, step: 0.025, ticks: [0, 0.025, 0.05, 0.075, 0.1] },
    { top: 0.3, step: 0.1, ticks: [0, 0.1, 0.2, 0.3] },
  ])("top $top steps by $step", ({ top, step, ticks }) => {
    const t = shareTicks(top);
    expect(t.step).toBeCloseTo(step, 12);
    expect(t.ticks).toEqual(ticks);
  });

  it("labels ticks in per cent with up to two decimals", () => {
    expect([0, 0.0025, 0.01, 0.125].map(tickText)).toEqual(["0%", "0.25%", "1%", "12.5%"]);
  });
});
