import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import type { NodeRecord } from "../solver/protocol";
import { actionInfos, readMeta } from "./node";
import { lineText, markdownTables, shareFilter, shareRecord, shareText, textTable, type ShareRecord } from "./share";

const record: ShareRecord = {
  title: "QsJd8h7h · pot 54",
  line: "OOP Check · IP to act",
  actions: [
    { label: "Check", short: "Check", color: "#35c98a", frequency: 0.375, combos: 150 },
    { label: "Bet 75% (40.5)", short: "Bet 75%", color: "#ee4c5e", frequency: 0.625, combos: 250 },
  ],
  classes: [
    { label: "Nut straight", share: 0.75, frequency: [0.2, 0.8] },
    { label: "Top set", share: 0.25, frequency: [1, 0] },
  ],
  filter: null,
};

describe("share text", () => {
  it("the text table pads every column", () => {
    expect(textTable(record)).toBe([
      "Action            Freq    Combos",
      "Check            37.5%       150",
      "Bet 75% (40.5)   62.5%       250",
      "",
      "Made hand       Range  Check  Bet 75%",
      "Nut straight    75.0%    20%      80%",
      "Top set         25.0%   100%       0%",
    ].join("\n"));
  });

  it("a table of 120 and 80 combos: the width follows the longest label, small counts keep a decimal", () => {
    const two: ShareRecord = {
      ...record,
      classes: [],
      actions: [
        { label: "Check", short: "Check", color: "#35c98a", frequency: 0.6, combos: 120 },
        { label: "Bet 75% (40)", short: "Bet 75%", color: "#ee4c5e", frequency: 0.4, combos: 80 },
      ],
    };
    expect(textTable(two).split("\n")).toEqual(["Action          Freq    Combos", "Check          60.0%       120", "Bet 75% (40)   40.0%      80.0"]);
  });

  it("without a class holding 1% there is no class part", () => {
    expect(textTable({ ...record, classes: [] }).split("\n")).toHaveLength(3);
    expect(markdownTables({ ...record, classes: [] }).split("\n")).toHaveLength(4);
  });

  it("the Markdown tables", () => {
    expect(markdownTables(record)).toBe([
      "| Action | Frequency | Combos |", "|:--|--:|--:|", "| Check | 37.5% | 150 |", "| Bet 75% (40.5) | 62.5% | 250 |", "",
      "| Made hand | Range | Check | Bet 75% |", "|:--|--:|--:|--:|", "| Nut straight | 75.0% | 20% | 80% |", "| Top set | 25.0% | 100% | 0% |",
    ].join("\n"));
  });

  it.each([
    ["twoplustwo", null, ["[b]QsJd8h7h · pot 54[/b]", "OOP Check · IP to act", "[code]"], ["[/code]", "Solved with Quorvanta, https://q.example"]],
    ["twoplustwo", "AA", ["[b]QsJd8h7h · pot 54[/b]", "OOP Check · IP to act", "Hands matching: AA", "[code]"], ["[/code]", "Solved with Quorvanta, https://q.example"]],
    ["discord", null, ["**QsJd8h7h · pot 54**", "OOP Check · IP to act", "```"], ["```", "Solved with Quorvanta, https://q.example"]],
    ["reddit", "AA", ["**QsJd8h7h · pot 54**", "", "OOP Check · IP to act  ", "Hands matching: AA", "", "| Action | Frequency | Combos |"],
      ["| Top set | 25.0% | 100% | 0% |", "", "*Solved with Quorvanta, https://q.example*"]],
  ] as const)("%s with the filter %j", (layout, filter, head, tail) => {
    const lines = shareText({ ...record, filter }, layout, "https://q.example").split("\n");
    expect(lines.slice(0, head.length)).toEqual(head);
    expect(lines.slice(-tail.length)).toEqual(tail);
  });
});

describe("share record", () => {
  it("labels carry their size, classes of the tested hands hold their share and play, the line names the actor", () => {
    const cards = (t: string) => parseCards(t) ?? [];
    const meta = readMeta({ kind: "decision", player: 1, board: cards("Qs8d7c4h3s"), pot: 30, commit: [0, 0], streetCommit: [0, 0], stack: 100,
      actions: [{ kind: "check" }, { kind: "bet", amount: 2250 }] });
    const node = {
      path: [], meta: {}, reach: [new Float32Array(0), Float32Array.from([1, 3, 5])], mass: [new Float32Array(0), new Float32Array(3)],
      ev: [new Float32Array(0), new Float32Array(3)], score: [new Uint32Array(0), Uint32Array.from([3 << 20, 1 << 20, 0])],
      strategy: Float32Array.from([1, 0.5, 0, 0, 0.5, 1]), actionEv: new Float32Array(6), lockedHands: new Uint8Array(3),
    } as unknown as NodeRecord;
    const hands = Uint8Array.from([...cards("QhQc2d5c"), ...cards("Qd9c5d6c"), ...cards("AhKc5s6h")]);
    const r = shareRecord(node, meta, hands, actionInfos(meta), Uint8Array.from([1, 1, 0]), "OOP Check", "IP", "  ");
    expect(r.title).toBe("Qs8d7c4h3s · pot 30");
    expect(r.line).toBe("OOP Check · IP to act");
    expect(r.actions.map((a) => [a.label, a.short, a.frequency])).toEqual([["Check", "Check", 0.625], ["Bet 75% (22.5)", "Bet 75%", 0.375]]);
    expect(r.classes).toEqual([{ label: "Top set", share: 0.25, frequency: [1, 0] }, { label: "Top pair", share: 0.75, frequency: [0.5, 0.5] }]);
    expect(r.filter).toBeNull();
  });

  it.each([
    [[], "", "", ""],
    [[{ text: "Check", player: 0 }, { text: "Turn K♠" }, { text: "Bet 75%", player: 1 }], "AA", "equity 50 to 75%", "OOP Check · Turn K♠ · IP Bet 75%"],
  ])("line text and share filter", (trail, filter, picks, line) => {
    expect(lineText(trail, ["OOP", "IP"])).toBe(line);
    expect(shareFilter(filter, picks)).toBe([filter, picks].filter((t) => t !== "").join(", "));
  });
});
