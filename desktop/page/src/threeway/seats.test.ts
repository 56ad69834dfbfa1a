import { describe, expect, it } from "vitest";
import { defaultDraft, type Draft } from "../core/spot";
import { seatNames } from "./seats";

describe("seat names", () => {
  const three = (names: string[], third: string): Draft => ({ ...defaultDraft(), names, players: 3, third: { name: third, range: "" } });
  it.each([
    // first, second, third name as typed; the names shown
    [["OOP", "IP"], "", ["OOP", "MP", "IP"]],
    [["", ""], "", ["OOP", "MP", "IP"]],
    [["SB", "BB"], "BTN", ["SB", "BB", "BTN"]],
    [["SB", "BTN"], "BTN", ["SB", "MP", "BTN"]],
    [["IP", "IP"], "IP", ["OOP", "MP", "IP"]],
    [["Hero", " IP "], "", ["Hero", "MP", "IP"]],
  ])("%j and %j read %j", (names, third, shown) => {
    expect(seatNames(three(names, third))).toEqual(shown);
  });

  it("two players keep their two names, even alike", () => {
    expect(seatNames({ ...defaultDraft(), names: ["IP", "IP"] })).toEqual(["IP", "IP"]);
  });
});
