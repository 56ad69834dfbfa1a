import { describe, expect, it } from "vitest";
import { chipsText, combosFormat, evFormatter, fixedText, mchipText, percentText, pointsText, signedFixedText, winRateText } from "./formats";

describe("number formats on screen", () => {
  it.each([
    ["chips", chipsText(12.5), "12.5"],
    ["chips, hundredths", chipsText(3.14159), "3.14"],
    ["chips, negative", chipsText(-2.5), "\u22122.5"],
    ["chips, a negative that rounds to zero", chipsText(-0.001), "0"],
    ["per cent", percentText(0.374), "37.4%"],
    ["per cent, negative", percentText(-0.05), "\u22125.0%"],
    ["combos from 100", combosFormat(1284.4), "1,284"],
    ["combos below 100", combosFormat(12.46), "12.5"],
    ["mchip", mchipText(2.14), "2,140"],
    ["mchip, five figures", mchipText(32.204), "32,204"],
    ["mchip, below a thousand", mchipText(0.362), "362"],
    ["mchip, negative", mchipText(-2.14), "\u22122,140"],
    ["mchip, no value", mchipText(NaN), "–"],
    ["mchip, a half rounds up", mchipText(-0.0025), "\u22122"],
    ["win rate", winRateText(2.14, 40), "2,140 mchip · 5.4 bb/100"],
    ["win rate, negative", winRateText(-2.2, 40), "\u22122,200 mchip · \u22125.5 bb/100"],
    ["a negative half rounds up", winRateText(-2.14, 40), "\u22122,140 mchip · \u22125.3 bb/100"],
    ["points up", pointsText(0.04), "+4"],
    ["points down", pointsText(-0.03), "\u22123"],
    ["points none", pointsText(0.001), "0"],
    ["signed, up", signedFixedText(0.424, 2), "+0.42"],
    ["signed, down", signedFixedText(-1.236, 2), "\u22121.24"],
    ["signed, a loss that rounds to nothing", signedFixedText(-0.001, 2), "0.00"],
    ["signed, zero", signedFixedText(0, 2), "0.00"],
    ["fixed, a loss that rounds to nothing", fixedText(-0.004, 2), "0.00"],
    ["fixed, thousands", fixedText(-32383.934, 2), "\u221232,383.93"],
    ["win rate of a large value", winRateText(60.045, 2), "60,045 mchip · 3,002.3 bb/100"],
  ])("%s", (_, got, want) => expect(got).toBe(want));

  it.each([
    ["pot", 54, 2.7, "5.0%", "% of pot", 100 / 54],
    ["pot", 54, -2.7, "\u22125.0%", "% of pot", 100 / 54],
    ["pot", 0, 2.7, "2,700", "mchip", 1000],
    ["mchip", 54, 2.7, "2,700", "mchip", 1000],
  ] as const)("EV unit %s at pot %d: %d reads %s", (unit, pot, x, text, label, scale) => {
    const f = evFormatter(unit, pot);
    expect([f.format(x), f.label, f.scale]).toEqual([text, label, scale]);
    expect(f.format(NaN)).toBe("–");
  });

  it("ticks", () => {
    expect(evFormatter("mchip", 54).tick(12.3456)).toBe("12,346");
    expect(evFormatter("pot", 50).tick(-10)).toBe("\u221220%");
  });
});
