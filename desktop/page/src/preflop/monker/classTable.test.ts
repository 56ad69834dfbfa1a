import { describe, expect, it } from "vitest";
import { CLASSES, HANDS, classTable } from "./classTable";

/** All 24 ways to relabel the four suits. */
function suitPermutations(): number[][] {
  const out: number[][] = [];
  for (let a = 0; a < 4; a++)
    for (let b = 0; b < 4; b++)
      for (let c = 0; c < 4; c++)
        for (let d = 0; d < 4; d++) if (new Set([a, b, c, d]).size === 4) out.push([a, b, c, d]);
  return out;
}

describe("classTable", () => {
  const table = classTable();

  it("has 270,725 hands in 16,432 classes of the known sizes", () => {
    expect(table.rows.length).toBe(HANDS);
    expect(table.sizes.length).toBe(CLASSES);
    const bySize = new Map<number, number>();
    for (const size of table.sizes) bySize.set(size, (bySize.get(size) ?? 0) + 1);
    expect(Object.fromEntries(bySize)).toEqual({ 1: 13, 4: 871, 6: 156, 12: 8593, 24: 6799 });
    // Each row's size is the number of hands that fall in it.
    const counted = new Uint32Array(CLASSES);
    for (const row of table.rows) counted[row] = (counted[row] ?? 0) + 1;
    expect(Array.from(counted)).toEqual(Array.from(table.sizes));
  });

  it("starts with 2s2h2d2c alone in row 0, hands in ascending card order", () => {
    expect(Array.from(table.cards.subarray(0, 8))).toEqual([0, 1, 2, 3, 0, 1, 2, 4]);
    expect(table.lookup([0, 1, 2, 3])).toEqual({ row: 0, size: 1 });
    expect(table.lookup([51, 50, 49, 48])).toEqual({ row: table.rows[HANDS - 1], size: 1 });
  });

  it("gives the same row under all 24 suit relabellings", () => {
    const perms = suitPermutations();
    for (let h = 0; h < HANDS; h += 997) {
      const hand = Array.from(table.cards.subarray(h * 4, h * 4 + 4));
      const row = table.rows[h];
      for (const p of perms) expect(table.lookup(hand.map((c) => (c & ~3) | (p[c & 3] ?? 0))).row).toBe(row);
    }
  });

  it.each([[[0, 0, 1, 2]], [[0, 1, 2]], [[0, 1, 2, 52]], [[-1, 1, 2, 3]], [[0.5, 1, 2, 3]]])(
    "refuses %j",
    (hand) => {
      expect(() => table.lookup(hand)).toThrow("No such hand.");
    },
  );

  it("is built once and shared", () => {
    expect(classTable()).toBe(table);
  });
});
