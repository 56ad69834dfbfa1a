// Damaged reports: the reader gives a report or a sentence, and whatever it
// gives, the view's figures and the CSV are made without a fault.
import { expect, it } from "vitest";
import { mutateBytes } from "../mutateBytes";
import { seededRandom } from "../seededRandom";
import { sortRows } from "./BatchView";
import { report, row, summary } from "./fixtures";
import { GROUPINGS, texture } from "./flops";
import { averages, decisions, readReport, reportCsv, reportJson } from "./report";

const good = report([row("QsJd8h", summary(0.6, 0.25)), row("7s7d3c", summary(0.8, 0.5, [null, 9]))]);
const ODD: unknown[] = [null, 0, -1, 1e308, "", "QsJd8h", "<b>x</b>", [], [1, "a"], {}, true, { kind: "bet", amount: 5 }];

/** Replaces, removes or adds one value somewhere in the tree. */
function mutateTree(value: unknown, next: () => number): unknown {
  if (typeof value !== "object" || value === null) return ODD[Math.floor(next() * ODD.length)];
  const copy: Record<string, unknown> | unknown[] = Array.isArray(value) ? [...value] : { ...(value as Record<string, unknown>) };
  const keys = Object.keys(copy);
  if (keys.length === 0 || next() < 0.1) return ODD[Math.floor(next() * ODD.length)];
  const key = keys[Math.floor(next() * keys.length)]!;
  const at = copy as Record<string, unknown>;
  if (next() < 0.15) delete at[key];
  else at[key] = mutateTree(at[key], next);
  return copy;
}

function useReport(text: string) {
  const read = readReport(text);
  if ("error" in read) return read.error;
  const r = read.value;
  const list = decisions(r);
  for (const d of [undefined, ...list]) {
    averages(r.rows, d);
    for (const column of ["flop", "suits", "ev0", "ev1", "equity", "reached", "action0", "action1"]) sortRows(r.rows, { column, descending: true }, d);
  }
  for (const row of r.rows) GROUPINGS.forEach((g) => texture(row.board)[g.key]);
  return reportCsv(r, r.names);
}

it("a report with values changed anywhere reads or is refused", () => {
  const tree = JSON.parse(reportJson(good));
  for (let seed = 1; seed <= 3000; seed++) {
    const next = seededRandom(seed);
    let damaged = tree;
    for (let k = 1 + Math.floor(next() * 3); k > 0; k--) damaged = mutateTree(damaged, next);
    expect(() => useReport(JSON.stringify(damaged)), `seed ${seed}`).not.toThrow();
  }
});

it("a report with bytes changed reads or is refused", () => {
  const bytes = new TextEncoder().encode(reportJson(good));
  for (let seed = 1; seed <= 1000; seed++) {
    const text = new TextDecoder().decode(mutateBytes(bytes, seededRandom(seed), 200, 200));
    expect(() => useReport(text), `seed ${seed}`).not.toThrow();
  }
});
