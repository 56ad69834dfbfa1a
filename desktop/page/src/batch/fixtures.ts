// A small report as the engine's summaries make one, for the batch tests.
import type { BatchReport, ReportRow, Summary } from "./report";

/** BB first to act: check or bet 75% (pot 10); after a check CO checks or bets 5. */
export function summary(checkFreq: number, betAfterCheck: number, ev: (number | null)[] = [1.25, 8.75]): Summary {
  return {
    ev,
    equity: [0.45, 0.55],
    lines: [
      { path: [], player: 0, pot: 10, streetCommit: [0, 0], actions: [{ kind: "check" }, { kind: "bet", amount: 750 }],
        frequency: [checkFreq, 1 - checkFreq], reached: 1 },
      { path: [0], player: 1, pot: 10, streetCommit: [0, 0], actions: [{ kind: "check" }, { kind: "bet", amount: 500 }],
        frequency: [1 - betAfterCheck, betAfterCheck], reached: checkFreq },
    ],
  };
}

export const row = (board: string, s: Summary, seconds = 2.5): ReportRow => ({ board, hands: [1200, 900], iterations: 70, seconds, summary: s });

export function report(rows: ReportRow[]): BatchReport {
  return {
    app: "Quorvanta",
    kind: "batch",
    version: 1,
    config: { board: "", pot: 10, stack: 95, ranges: ["", ""] },
    names: ["BB", "CO"],
    id: "1765700000000",
    rows,
  };
}
