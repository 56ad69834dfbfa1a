import { describe, expect, it, vi } from "vitest";
import { parseCards } from "../core/cards";
import { strengthCurve } from "../postflop/study";
import type { ClassTable, PreflopDecision, ReachRecord } from "./engine";
import { firstInTable, loadEquities, type EquityState } from "./equity";
import { breakdownRows, cardBreakdowns, equityBreakdown, firstInOf, mixBins, weightedMean } from "./views";

const hands = ["AsAhKsKh", "5h4h3d2c", "AhKdQcJs", "AsKs7d2c", "9s9h6d6c", "KsKhKd2c"];
const table: ClassTable = {
  count: hands.length,
  cards: Uint8Array.from(hands.flatMap((t) => parseCards(t)!.sort((a, b) => b - a))),
  size: Uint8Array.from([12, 24, 24, 24, 36, 4]),
};

function decision(over: Partial<PreflopDecision> = {}): PreflopDecision {
  const C = table.count;
  return {
    player: 0, labels: ["Fold", "Call", "Raise 3"], commit: [50, 100], children: ["fold", "decision", "decision"], combos: null,
    overall: [0.2, 0.3, 0.5], current: [0.2, 0.3, 0.5],
    // Class c folds c/10, calls 0.5 - c/10 and raises the rest.
    strategy: Float32Array.from([0, 1, 2].flatMap((a) => Array.from({ length: C }, (_, c) => (a === 0 ? c / 10 : a === 1 ? 0.5 - c / 10 : 0.5)))),
    reach: Float32Array.from([1, 0.5, 1, 0, 1, 1]),
    values: Float32Array.from([2, -1, 1, 5, NaN, 0.5]),
    actionValues: null,
    ...over,
  };
}

describe("the mix chart's bins", () => {
  it("a class that holds all of the weight puts one hundredth of it into each bin", () => {
    const { weights, mix } = mixBins({ order: [3], cumulative: [1] }, () => 24, (a) => [0.25, 0.75][a]!, 2);
    expect(weights.length).toBe(100);
    for (const w of weights) expect(w).toBeCloseTo(0.24, 12);
    for (const row of mix) expect(row).toEqual([expect.closeTo(0.25, 12), expect.closeTo(0.75, 12)]);
  });

  it("a class spread over part of a bin shares it by overlap", () => {
    // Class 0 runs 0 to 0.105, class 1 from 0.105 to 1: bin 10 holds half of each's share there.
    const { weights, mix } = mixBins({ order: [0, 1], cumulative: [0.105, 1] }, (c) => (c === 0 ? 105 : 895), (a, c) => (a === c ? 1 : 0), 2);
    expect(weights[9]).toBeCloseTo(10, 9);
    expect(weights[10]).toBeCloseTo(10, 9);
    expect(mix[10]![0]).toBeCloseTo(0.5, 9);
    expect(mix[0]).toEqual([1, 0]);
    expect(mix[99]).toEqual([0, 1]);
  });

  it("follows a strength curve's order over the classes that reach the decision", () => {
    const d = decision();
    const curve = strengthCurve(d.values, d.reach, Float32Array.from(table.size), new Uint8Array(table.count).fill(1))!;
    // Class 3 never gets here and class 4 has no value.
    expect(Array.from(curve.order)).toEqual([1, 5, 2, 0]);
    const { mix } = mixBins(curve, (c) => d.reach[c]! * table.size[c]!, (a, c) => d.strategy[a * table.count + c]!, 3);
    // The weakest (class 1) folds 0.1, the best (class 0) never.
    expect(mix[0]![0]).toBeCloseTo(0.1, 6);
    expect(mix[99]![0]).toBeCloseTo(0, 6);
  });
});

describe("breakdown", () => {
  const groupings = cardBreakdowns(table);
  const group = (title: string, label: string) => groupings.find((b) => b.title === title)!.groups.find((g) => g.label === label)!;
  const members = (title: string, label: string) => [...group(title, label).members].flatMap((m, c) => (m ? [hands[c]] : []));

  it("groups classes by their cards", () => {
    expect(members("Hand shape", "Aces")).toEqual(["AsAhKsKh"]);
    expect(members("Pairs", "Two pair")).toEqual(["AsAhKsKh", "9s9h6d6c"]);
    expect(members("Pairs", "Aces (one pair)")).toEqual([]);
    expect(members("Pairs", "Trips or quads")).toEqual(["KsKhKd2c"]);
    expect(members("Pairs", "No pair")).toEqual(["5h4h3d2c", "AhKdQcJs", "AsKs7d2c"]);
    expect(members("Top card", "9-high or lower")).toEqual(["5h4h3d2c", "9s9h6d6c"]);
    expect(members("Aces and kings", "A suited ace")).toEqual(["AsAhKsKh", "AsKs7d2c"]);
    expect(members("Aces and kings", "Two aces or more")).toEqual(["AsAhKsKh"]);
    expect(members("Aces and kings", "No ace or king")).toEqual(["5h4h3d2c", "9s9h6d6c"]);
    expect(members("Suits", "Three or four cards of one suit")).toEqual([]);
    expect(group("Aces and kings", "A suited ace").note).toBe("An ace with another card of its suit.");
  });

  it("rows: range share, play and EV over the shown classes that get here", () => {
    const d = decision();
    const rows = breakdownRows(groupings.find((b) => b.title === "Pairs")!, d, table, (c) => c !== 2);
    const byLabel = Object.fromEntries(rows.map((r) => [r.group.label, r]));
    // Weights: 12, 12, (24 filtered), 0, 36, 4 → total 64.
    expect(byLabel["No pair"]!.combos).toBe(12);
    expect(byLabel["No pair"]!.share).toBeCloseTo(12 / 64, 12);
    expect(byLabel["No pair"]!.play[0]).toBeCloseTo(0.1, 6);
    expect(byLabel["Two pair"]!.combos).toBe(48);
    // Class 4 has no value: the EV is class 0's alone.
    expect(byLabel["Two pair"]!.ev).toBe(2);
    expect(byLabel["Aces (one pair)"]!.combos).toBe(0);
    expect(Number.isNaN(byLabel["Aces (one pair)"]!.ev)).toBe(true);
  });

  it("equity groups for three live seats are cut at 20, 27, 30, 33, 37, 42 and 50%, highest first", () => {
    const b = equityBreakdown(Float32Array.from([0.19, 0.2, 0.5, 0.335, 0.9, NaN]), 3);
    expect(b.groups.map((g) => g.label)).toEqual(["50% or more", "42% to 50%", "37% to 42%", "33% to 37%", "30% to 33%", "27% to 30%", "20% to 27%", "under 20%"]);
    expect(b.note).toBe("The hand's share of the pot at a showdown against the others' ranges here; a fair share is 33%.");
    const of = (label: string) => [...b.groups.find((g) => g.label === label)!.members];
    expect(of("under 20%")).toEqual([1, 0, 0, 0, 0, 0]);
    expect(of("20% to 27%")).toEqual([0, 1, 0, 0, 0, 0]);
    expect(of("50% or more")).toEqual([0, 0, 1, 0, 1, 0]);
    expect(of("33% to 37%")).toEqual([0, 0, 0, 1, 0, 0]);
  });
});

describe("values and the first-in table", () => {
  it("weighted mean over classes with weight and a finite value", () => {
    const d = decision();
    // (12·2 + 12·−1 + 24·1 + 4·0.5) / 52
    expect(weightedMean(d.values, d.reach, table.size)).toBeCloseTo(38 / 52, 12);
    expect(Number.isNaN(weightedMean(new Float32Array(6).fill(NaN), d.reach, table.size))).toBe(true);
  });

  it("fold, limp (call and check) and raise (the rest)", () => {
    expect(firstInOf(["Fold", "Call", "Raise 2.5", "Raise 100"], [0.5, 0.1, 0.3, 0.1])).toEqual({ fold: 0.5, limp: 0.1, raise: expect.closeTo(0.4, 12) });
    expect(firstInOf(["Check", "Raise 3"], [0.7, 0.3])).toEqual({ fold: 0, limp: 0.7, raise: expect.closeTo(0.3, 12) });
  });

  it("asks seat j at the line of j folds", async () => {
    const decisionAt = vi.fn(async (line: readonly number[]) => decision({ player: line.length, overall: [0.5, 0, 0.5] }));
    const rows = await firstInTable({ decision: decisionAt }, 4);
    expect(decisionAt.mock.calls.map((c) => c[0])).toEqual([[], [0], [0, 0]]);
    expect(rows).toEqual([{ fold: 0.5, limp: 0, raise: 0.5 }, { fold: 0.5, limp: 0, raise: 0.5 }, { fold: 0.5, limp: 0, raise: 0.5 }]);
  });
});

describe("equity loading", () => {
  const reachRecord = (live: number[]): ReachRecord => ({
    player: live[0] ?? -1, live, commit: [], reach: [0, 1, 2].map((s) => new Float32Array(3).fill(s + 1)),
  });

  it("with one live opponent each of the two seats is asked once, the acting seat first", async () => {
    const ask = vi.fn(async (range: Float32Array, _others: readonly Float32Array[]) => new Float32Array(3).fill(range[0]! / 10));
    const published: EquityState[] = [];
    await loadEquities({ reachAt: async () => reachRecord([0, 2]) }, [1], 2, null, ask, (s) => published.push(s), () => true);
    expect(ask).toHaveBeenCalledTimes(2);
    expect(ask.mock.calls[0]![0][0]).toBe(3);
    expect(ask.mock.calls[0]![1].map((r: Float32Array) => r[0])).toEqual([1]);
    const last = published[published.length - 1]!;
    expect([last.key, last.seats]).toEqual(["1", [0, 2]]);
    expect(last.equity.map((e) => e?.[0])).toEqual([expect.closeTo(0.1, 6), expect.closeTo(0.3, 6)]);
    expect(published[0]!.equity).toEqual([null, null]);
  });

  it("sends no request with one live seat, keeps what is known for the same line, and drops a stale run", async () => {
    const ask = vi.fn(async () => new Float32Array(3));
    await loadEquities({ reachAt: async () => reachRecord([1]) }, [], 1, null, ask, () => {}, () => true);
    expect(ask).not.toHaveBeenCalled();

    const known: EquityState = { key: "0", seats: [0, 1], reach: [], equity: [new Float32Array(3).fill(0.4), null] };
    const published: EquityState[] = [];
    let live = true;
    const slow = vi.fn(async () => {
      live = false;
      return new Float32Array(3);
    });
    await loadEquities({ reachAt: async () => reachRecord([0, 1]) }, [0], 0, known, slow, (s) => published.push(s), () => live);
    expect(published.length).toBe(1);
    expect(published[0]!.equity[0]?.[0]).toBeCloseTo(0.4, 6);
    expect(slow).toHaveBeenCalledTimes(1);
  });
});
