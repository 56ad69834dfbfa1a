import { describe, expect, it } from "vitest";
import type { NodeRecord } from "../solver/protocol";
import { actionInfos, dealtText, handMask, handOrder, rangeFrequencies, rangeOrder, rangeValue, readMeta, type NodeMeta } from "./node";

const decision = (over: Partial<NodeMeta>): NodeMeta =>
  readMeta({ kind: "decision", player: 0, board: [0, 1, 2], pot: 30, commit: [0, 0], streetCommit: [0, 0], stack: 100, actions: [], ...over });

const bets = (...amounts: number[]) => amounts.map((a) => ({ kind: "bet", amount: a * 100 }));

describe("action infos", () => {
  it("labels, sizes and the palette by step", () => {
    const cases: [string, Partial<NodeMeta>, string[], string[], string[]][] = [
      ["a check and one bet", { actions: [{ kind: "check" }, ...bets(15)] as NodeMeta["actions"] },
        ["Check", "Bet 50%"], ["", "15"], ["#35c98a", "#ee4c5e"]],
      ["two bets", { actions: bets(10, 30) as NodeMeta["actions"] }, ["Bet 33%", "Bet 100%"], ["10", "30"], ["#f6b93b", "#d946ef"]],
      ["three bets", { actions: bets(10, 20, 30) as NodeMeta["actions"] }, ["Bet 33%", "Bet 67%", "Bet 100%"], ["10", "20", "30"],
        ["#f6b93b", "#ee4c5e", "#d946ef"]],
      ["four bets", { actions: bets(5, 10, 20, 30) as NodeMeta["actions"] }, ["Bet 17%", "Bet 33%", "Bet 67%", "Bet 100%"],
        ["5", "10", "20", "30"], ["#f6b93b", "#f5843f", "#ee4c5e", "#d946ef"]],
      ["an all-in counts in the step", { actions: bets(10, 100) as NodeMeta["actions"] }, ["Bet 33%", "All-in"], ["10", "100"],
        ["#f6b93b", "#8b5cf6"]],
      ["facing a bet of 10 into 30: raise to 40", {
        pot: 40, commit: [0, 10], streetCommit: [0, 10],
        actions: [{ kind: "fold", amount: 0 }, { kind: "call", amount: 0 }, { kind: "raise", amount: 4000 }],
      }, ["Fold", "Call", "Raise 60%"], ["", "10", "40"], ["#5b8def", "#35c98a", "#ee4c5e"]],
      ["all-in within the rounding allowance, after earlier streets", {
        commit: [20, 20], streetCommit: [0, 0], stack: 50, actions: bets(30 - 5e-10) as NodeMeta["actions"],
      }, ["All-in"], ["30"], ["#8b5cf6"]],
      ["just short of all-in", { commit: [20, 20], stack: 50, actions: bets(29.99) as NodeMeta["actions"] }, ["Bet 100%"], ["29.99"], ["#ee4c5e"]],
    ];
    for (const [name, meta, labels, sizes, colors] of cases) {
      const infos = actionInfos(decision(meta));
      expect([name, infos.map((i) => i.label), infos.map((i) => i.size), infos.map((i) => i.color)]).toEqual([name, labels, sizes, colors]);
    }
  });

  it("none away from a decision", () => {
    expect(actionInfos(readMeta({ kind: "chance", actions: bets(10) }))).toEqual([]);
  });

  it.each([
    [47, 3, "Turn K♠"],
    [0, 4, "River 2♣"],
    [38, 4, "River J♥"],
  ])("dealing card %d on %d cards reads %s", (card, n, text) => expect(dealtText(card, n)).toBe(text));
});

describe("range figures of a node", () => {
  // Four hands of the actor; action-major strategy for two actions.
  const node = {
    path: [],
    meta: {},
    reach: [new Float32Array([1, 0.5, 0.00009, 0.0001]), new Float32Array([1])],
    mass: [new Float32Array([1, 2, 1, 1]), new Float32Array([1])],
    ev: [new Float32Array([3, NaN, 5, 1]), new Float32Array([0])],
    score: [new Uint32Array([7, 7, 7, 7]), new Uint32Array([0])],
    strategy: new Float32Array([0.25, 1, 0, 0.5, 0.75, 0, 1, 0.5]),
    actionEv: new Float32Array(8),
    lockedHands: new Uint8Array(4),
  } as unknown as NodeRecord;
  const meta = readMeta({ kind: "decision", board: [0, 1, 2], nuts: 9 });
  const hands = new Uint8Array(16);

  it("the mask keeps reach from 0.0001 on, a playable score and the filter's hands", () => {
    expect(Array.from(handMask(node, 0, hands, null, meta))).toEqual([1, 1, 0, 1]);
    expect(Array.from(handMask(node, 1, hands, null, meta))).toEqual([0]);
    expect(Array.from(handMask(node, 0, hands, (_h, offset) => offset !== 4, meta))).toEqual([1, 0, 0, 1]);
  });

  it("frequencies weigh each hand's play by its reach", () => {
    const f = rangeFrequencies(node, 0, 2, new Uint8Array([1, 1, 0, 1]));
    expect(f.total).toBeCloseTo(1.5001, 6);
    expect(f.actions[0]!.combos).toBeCloseTo(0.25 + 0.5 + 0.00005, 6);
    expect(f.actions[0]!.frequency + f.actions[1]!.frequency).toBeCloseTo(1, 6);
    expect(rangeFrequencies(node, 0, 2, new Uint8Array(4)).actions[0]!.frequency).toBe(0);
  });

  it.each([
    // Hand 1 has no value: it counts in the combos shown but not in the average.
    ["every hand shown", [1, 1, 0, 1], 1.5001, (1 * 3 + 0.0001 * 1) / 1.0001],
    ["only the hand without a value", [0, 1, 0, 0], 0.5, NaN],
    ["nothing", [0, 0, 0, 0], 0, NaN],
    ["one hand with a value", [1, 0, 0, 0], 1, 3],
  ])("the range of %s: combos over the hands shown, the value over those that have one", (_, mask, combos, ev) => {
    const v = rangeValue(node, 0, new Uint8Array(mask));
    expect(v.combos).toBeCloseTo(combos, 6);
    if (Number.isNaN(ev)) expect(v.ev).toBeNaN();
    else expect(v.ev).toBeCloseTo(ev, 6);
  });
});

describe("hand orders", () => {
  // Five hands of the actor, two actions; hand 4 is outside the mask.
  const strategy = [0.4321, 0.4324, 0.004, 0.9, 0.9, 0.5679, 0.5676, 0.996, 0.1, 0.1];
  const node = {
    path: [],
    meta: {},
    reach: [new Float32Array([1, 0.5, 2, 0.2, 1]), new Float32Array(0)],
    mass: [new Float32Array(5), new Float32Array(0)],
    ev: [new Float32Array([1, NaN, 3, 2, 9]), new Float32Array(0)],
    score: [new Uint32Array([10, 30, 20, 5, 40]), new Uint32Array(0)],
    strategy: new Float32Array(strategy),
    actionEv: new Float32Array([2, 1, 0, NaN, 0, 0, 0, 0, 0, 0]),
    lockedHands: new Uint8Array(5),
  } as unknown as NodeRecord;
  const mask = new Uint8Array([1, 1, 1, 1, 0]);

  it.each([
    // 43.21% and 43.24% both round to 432: strength decides; 0.4% is not listed; 90% first.
    ["frequency", [3, 1, 0]],
    // A NaN value ties with any and goes by strength.
    ["ev", [0, 1, 3]],
    ["weight", [0, 1, 3]],
    ["strength", [1, 0, 3]],
  ] as const)("action 0 by %s", (sort, order) => expect(Array.from(handOrder(node, 0, mask, 0, sort))).toEqual(order));

  it.each([
    ["frequency", [2, 0, 1, 3]],
    ["weight", [2, 0, 1, 3]],
    // The hand without a value ties with every other and has the best score.
    ["ev", [1, 2, 3, 0]],
    ["strength", [1, 2, 0, 3]],
  ] as const)("the range by %s", (sort, order) => expect(Array.from(rangeOrder(node, 0, mask, sort))).toEqual(order));
});

describe("hand orders at size", () => {
  // Many hands with few distinct frequencies and scores, so ties at every level: the counting sorts must give
  // what the plain rule gives (thousandths, then score, then index).
  it.each([["frequency"], ["strength"]] as const)("by %s as the rule orders them", (sort) => {
    let seed = 3;
    const next = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
    const n = 5000;
    const strategy = Float32Array.from({ length: n }, () => Math.floor(next() * 40) / 37);
    const score = Uint32Array.from({ length: n }, () => (Math.floor(next() * 9) << 20) | Math.floor(next() * 3) * 4099);
    const node = {
      path: [], meta: {}, reach: [new Float32Array(n).fill(1), new Float32Array(0)], mass: [new Float32Array(n), new Float32Array(0)],
      ev: [new Float32Array(n), new Float32Array(0)], score: [score, new Uint32Array(0)], strategy, actionEv: new Float32Array(n),
      lockedHands: new Uint8Array(n),
    } as unknown as NodeRecord;
    const mask = Uint8Array.from({ length: n }, (_, h) => (h % 7 === 3 ? 0 : 1));
    const key = (h: number) => (sort === "frequency" ? Math.floor((strategy[h] ?? 0) * 1000 + 0.5) : 0);
    const expected = [...Array(n).keys()]
      .filter((h) => mask[h] && (strategy[h] ?? 0) >= 0.005)
      .sort((a, b) => key(b) - key(a) || (score[b] ?? 0) - (score[a] ?? 0) || a - b);
    expect(Array.from(handOrder(node, 0, mask, 0, sort))).toEqual(expected);
  });
});
