// Figures for the notes, not a check: decoding a decision answer over every
// class and recomputing the Hands and Grid views for it.
// Run with QUORVANTA_BENCH=1 npx vitest run views.bench
import { describe, it } from "vitest";
import { concatBytes, utf8 } from "../transport/frame";
import { classTable as monkerClasses } from "./monker/classTable";
import { decodeDecision, u32List, type ClassTable } from "./engine";
import { breakdownRows, cardBreakdowns, equityBreakdown, gridCells, handColumns, shapesOf } from "./views";
import { graphsData } from "./StudyCharts";

const run = process.env["QUORVANTA_BENCH"] === "1";
const C = 16_432;

/** Every class once, highest card first (the page's own table stands in for the engine's). */
function table(): ClassTable {
  const own = monkerClasses();
  const cards = new Uint8Array(4 * C);
  const size = new Uint8Array(C);
  const seen = new Uint8Array(C);
  for (let h = 0; h < own.rows.length; h++) {
    const row = own.rows[h] ?? 0;
    size[row] = own.sizes[row] ?? 0;
    if (seen[row]) continue;
    seen[row] = 1;
    cards.set(Array.from(own.cards.subarray(4 * h, 4 * h + 4)).reverse(), 4 * row);
  }
  return { count: C, cards, size };
}

function time(label: string, times: number, body: () => unknown) {
  body();
  const start = performance.now();
  for (let i = 0; i < times; i++) body();
  console.log(`${label}: ${((performance.now() - start) / times).toFixed(2)} ms`);
}

describe.skipIf(!run)("preflop study figures", () => {
  it("times decoding and the views for a 6-max decision", () => {
    const A = 6;
    const labels = ["Fold", "Call", "Raise 3", "Raise 5", "Raise 8", "Raise 100"];
    const floats = new Float32Array((2 * A + 2) * C).map((_, i) => (i % 97) / 97);
    const body = utf8(JSON.stringify({ player: 0, labels, commit: [0, 0, 0, 0, 50, 100], children: labels.map(() => "decision"), combos: 1, overall: labels.map(() => 1 / A), current: labels.map(() => 1 / A), actionValues: true }));
    const bytes = concatBytes([u32List([body.length]), body, new Uint8Array(floats.buffer)]);
    time("decode one decision answer (6 actions, 16,432 classes, action values)", 50, () => decodeDecision(bytes));
    const d = decodeDecision(bytes);
    const t = table();
    const shapes = shapesOf(t);
    time("class shapes, once per class table", 5, () => shapesOf(t));
    for (const sort of ["frequency", "weight", "ev"] as const) time(`Hands columns, sorted by ${sort}`, 20, () => handColumns(d, t, () => true, sort));
    time("Grid cells", 20, () => gridCells(d, t, shapes));
    // Graphs: the mix bins (100) and the three curves (201 points each when drawn); six live seats' equities.
    const equity = { key: "", seats: [0, 1, 2, 3, 4, 5], reach: Array.from({ length: 6 }, () => d.reach), equity: Array.from({ length: 6 }, () => d.values) };
    time("Graphs: curves and mix bins", 20, () => graphsData({ decision: d, table: t, shown: () => true, equity, equityError: null }, "ev"));
    const groupings = cardBreakdowns(t, shapes);
    time("Breakdown groupings, once per class table", 5, () => cardBreakdowns(t, shapes));
    time("Breakdown rows of every card with equity", 20, () =>
      [...groupings, equityBreakdown(d.values, 6)].map((b) => breakdownRows(b, d, t, () => true)));
  });
});
