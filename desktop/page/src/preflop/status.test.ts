import { describe, expect, it } from "vitest";
import type { StatusRecord } from "./engine";
import { statusParts } from "./PreflopPane";

const status = (iteration: number): StatusRecord => ({
  iteration, deals: 2_000_000, value: [], settling: null, seconds: 2, memoryBytes: 3e9, largePageBytes: 0, largePages: null, warm: 0,
});
const parts = (iteration: number) =>
  statusParts({ engineState: "idle", solved: {}, lastStatus: status(iteration), warmName: null, players: 2, source: null, imported: null } as never);

describe("the preflop status's detail", () => {
  it.each([
    [1, "1 iteration · 1.00 M deals/s"],
    [2, "2 iterations · 1.00 M deals/s"],
    [12_345, "12,345 iterations · 1.00 M deals/s"],
  ])("counts %i in its own number", (n, start) => {
    expect(parts(n).detail?.startsWith(start)).toBe(true);
  });
});
