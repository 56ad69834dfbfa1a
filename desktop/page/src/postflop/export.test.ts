import { describe, expect, it } from "vitest";
import type { NodeRecord } from "../solver/protocol";
import { actionWeight, cleanName, exportName, nodeTable, rangeText } from "./export";
import { actionInfos, readMeta } from "./node";

// A♠K♥Q♣T♦ = 51,46,40,33; three hands, two actions (check, bet 75%).
const hands = new Uint8Array([51, 46, 40, 33, 51, 46, 40, 35, 50, 47, 41, 34]);
const node = {
  path: [],
  meta: {},
  reach: [new Float32Array([0.86, 1.5, 0.00009]), new Float32Array(0)],
  mass: [new Float32Array(3), new Float32Array(0)],
  ev: [new Float32Array([-0.0125, NaN, 1]), new Float32Array(0)],
  score: [new Uint32Array([5, 6, 7]), new Uint32Array(0)],
  strategy: new Float32Array([0.25, 1, 0, 0.75, 0, 1]),
  actionEv: new Float32Array([-0.5, 0.25, 0, 2, NaN, 0]),
  lockedHands: new Uint8Array(3),
} as unknown as NodeRecord;
const meta = readMeta({ kind: "decision", player: 0, pot: 40, commit: [0, 0], streetCommit: [0, 0], stack: 100,
  actions: [{ kind: "check" }, { kind: "bet", amount: 3000 }] });

describe("node table", () => {
  it("writes the player's range with ASCII minus, no quoting and no line feed after the last row", () => {
    expect(nodeTable(node, hands, 0, actionInfos(meta), true)).toBe(
      "Hand,Weight,EV mchip,Check %,Bet 75% %,Check EV mchip,Bet 75% EV mchip\n" +
      "AsKhQcTd,0.8600,-13,25.00,75.00,-500,2000\n" +
      "AsKhQcTs,1.5000,,100.00,0.00,250,");
  });

  it("a player who does not act has the three first columns", () => {
    expect(nodeTable(node, hands, 0, actionInfos(meta), false)).toBe("Hand,Weight,EV mchip\nAsKhQcTd,0.8600,-13\nAsKhQcTs,1.5000,");
  });
});

describe("range text", () => {
  it.each([
    ["weights by reach, above 1 written 100, below half a per cent left out", (h: number) => [0.86, 1.5, 0.004][h] ?? 0,
      "AsKhQcTd@86,AsKhQcTs@100"],
    ["an action's range: reach times its play", actionWeight(node, 0, 1), "AsKhQcTd@65"],
    ["nothing above 0", () => 0, ""],
  ])("%s", (_, weight, text) => expect(rangeText(hands, weight, 3)).toBe(text));
});

describe("file names", () => {
  it.each([
    ["OOP Bet 75%", "OOP-Bet-75"],
    [" Turn K♠", "Turn-Ks"],
    ["Q♠J♦8♥", "QsJd8h"],
    ["IP All-in 1.5", "IP-All-in-1.5"],
  ])("%s cleans to %s", (text, name) => expect(cleanName(text)).toBe(name));

  it("the export name is the board and the line's steps", () => {
    expect(exportName("QsJd8h", [{ text: "Check", player: 0 }, { text: "Bet 75%", player: 1 }, { text: "Turn K♠" }], ["OOP", "IP"]))
      .toBe("QsJd8h_OOP-Check_IP-Bet-75_Turn-Ks");
    expect(exportName(null, [], ["OOP", "IP"])).toBe("spot");
  });
});
