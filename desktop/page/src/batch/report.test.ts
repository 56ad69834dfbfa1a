import { describe, expect, it } from "vitest";
import { report, row, summary } from "./fixtures";
import {
  averages,
  csvField,
  decisions,
  NEWER_REPORT,
  NO_BOARDS,
  NOT_A_REPORT,
  readReport,
  readSummary,
  reportCsv,
  reportFileName,
  reportJson,
  UNREADABLE_SUMMARY,
} from "./report";

const good = report([row("QsJd8h", summary(0.6, 0.25)), row("7s7d3c", summary(0.8, 0.5, [null, 9]))]);
const edited = (change: (r: Record<string, any>) => void) => {
  const r = JSON.parse(reportJson(good));
  change(r);
  return JSON.stringify(r);
};

describe("report reader", () => {
  it("reads back what it wrote", () => {
    expect(readReport(reportJson(good))).toEqual({ value: good });
  });

  it("opens a report of the older name", () => {
    const read = readReport(edited((r) => (r.app = "Baltryquent")));
    expect("value" in read && read.value.rows.length).toBe(2);
  });

  it.each<[string, string]>([
    ["not JSON", "{"],
    ["a list", "[]"],
    ["another app", edited((r) => (r.app = "Other"))],
    ["a spot file", edited((r) => (r.kind = "spot"))],
    ["a pot as text", edited((r) => (r.config.pot = "10"))],
    ["rows not a list", edited((r) => (r.rows = {}))],
    ["a row without lines", edited((r) => delete r.rows[1].summary.lines)],
    ["a board as a number", edited((r) => (r.rows[0].board = 5))],
    ["a board that is no flop", edited((r) => (r.rows[0].board = "<img src=x>"))],
    ["a stack missing", edited((r) => delete r.config.stack)],
    ["names not text", edited((r) => (r.names = [1, 2]))],
    ["an id as a number", edited((r) => (r.id = 17))],
    ["seconds as text", edited((r) => (r.rows[0].seconds = "2"))],
    ["hands missing", edited((r) => delete r.rows[0].hands)],
    ["an EV as text", edited((r) => (r.rows[0].summary.ev[0] = "1"))],
    ["a path of text", edited((r) => (r.rows[0].summary.lines[1].path = ["0"]))],
    ["a third player", edited((r) => (r.rows[0].summary.lines[0].player = 2))],
    ["a bet's amount as text", edited((r) => (r.rows[0].summary.lines[0].actions[1].amount = "750"))],
    ["fewer frequencies than actions", edited((r) => r.rows[0].summary.lines[0].frequency.pop())],
    ["a frequency as text", edited((r) => (r.rows[0].summary.lines[0].frequency[0] = "0.5"))],
    ["reached as text", edited((r) => (r.rows[0].summary.lines[0].reached = "1"))],
  ])("%s is not a report", (_, text) => {
    expect(readReport(text)).toEqual({ error: NOT_A_REPORT });
  });

  it("tells a newer report and an empty one", () => {
    expect(readReport(edited((r) => (r.version = 2)))).toEqual({ error: NEWER_REPORT });
    expect(readReport(edited((r) => (r.rows = [])))).toEqual({ error: NO_BOARDS });
  });

  it("takes missing values as null", () => {
    const read = readReport(edited((r) => (r.rows[0].summary.lines[1].reached = null)));
    expect("value" in read && read.value.rows[0]!.summary.lines[1]!.reached).toBeNull();
  });

  it("refuses an engine summary it cannot read", () => {
    expect(() => readSummary({ ev: [1, 2], equity: [], lines: "none" })).toThrow(UNREADABLE_SUMMARY);
  });
});

describe("decisions", () => {
  it("labels each line by the steps that lead to it", () => {
    expect(decisions(good).map((d) => [d.label, d.title, d.csvName, d.actions.map((a) => a.label).join("/")])).toEqual([
      ["", "BB first to act", "BB first to act", "Check/Bet 75%"],
      ["BB Check", "BB Check · CO to act", "BB Check · CO", "Check/Bet 50%"],
    ]);
  });

  it("writes ? for a step it cannot name", () => {
    const r = report([row("QsJd8h", { ...summary(0.5, 0.5), lines: [{ ...summary(0.5, 0.5).lines[1]!, path: [3] }] })]);
    expect(decisions(r)[0]!.label).toBe("? ?");
  });

  it("averages every flop once, values over the finite ones", () => {
    const [root, after] = decisions(good);
    const a = averages(good.rows, root);
    expect(a.ev).toEqual([1.25, 8.875]);
    expect(a.frequency[0]).toBeCloseTo(0.7);
    expect(a.reached).toBe(1);
    expect(averages(good.rows, after).reached).toBeCloseTo(0.7);
    expect(averages([], after)).toEqual({ ev: [null, null], equity: [null, null], frequency: [0, 0], reached: 0 });
  });
});

describe("CSV", () => {
  it.each([
    ["plain", "plain"],
    ['say "hi"', '"say ""hi"""'],
    ["a,b", '"a,b"'],
    ["two\nlines", '"two\nlines"'],
  ])("%j is written %j", (text, field) => expect(csvField(text)).toBe(field));

  it("writes one row per flop with every decision", () => {
    const lines = reportCsv(good, ["BB", 'C,"O"']).split("\n");
    expect(lines[0]).toBe(
      'Board,Suits,Pairing,High card,Straights,BB EV mchip,"C,""O"" EV mchip",BB equity %,"C,""O"" equity %",BB hands,"C,""O"" hands",' +
        'Iterations,Seconds,BB first to act: Check %,BB first to act: Bet 75% %,"BB Check · C,""O"": reached %",' +
        '"BB Check · C,""O"": Check %","BB Check · C,""O"": Bet 50% %"',
    );
    expect(lines[1]).toBe("QsJd8h,Rainbow,Unpaired,Q high,Straight possible,1250,8750,45.00,55.00,1200,900,70,2.5,60.00,40.00,60.00,75.00,25.00");
    expect(lines[2]).toBe("7s7d3c,Rainbow,Paired,7 high,No straight,,9000,45.00,55.00,1200,900,70,2.5,80.00,20.00,80.00,50.00,50.00");
    expect(lines).toHaveLength(3);
  });

  it("names the files by pot, stack and flops", () => {
    expect(reportFileName(good, ".ploreport.json")).toBe("batch_pot10_stack95_2flops.ploreport.json");
  });
});
