import { describe, expect, it } from "vitest";
import { compileFilter } from "../core/filter";
import { readMeta } from "../postflop/node";
import type { NodeRecord } from "../solver/protocol";
import { seededRandom } from "../seededRandom";
import { dealHands, dealtCardText, handFrequencies, handText, handValues, pickAction, pickCard, pickHand, trainableHands } from "./hands";

// Board 2c 2d 2h (codes 0, 1, 2); four hands per seat, four cards each.
const cards = (text: number[][]) => Uint8Array.from(text.flat());
const HANDS = [
  cards([[48, 49, 44, 45], [40, 41, 36, 37], [51, 47, 43, 39], [3, 7, 11, 15]]),
  cards([[50, 46, 42, 38], [48, 4, 5, 6], [8, 9, 10, 12], [13, 14, 16, 17]]),
];
const node = (reach: number[][], score: number[][], strategy: number[], actionEv: number[]): NodeRecord =>
  ({
    path: [], meta: {}, reach: reach.map((r) => Float32Array.from(r)), mass: [], ev: [],
    score: score.map((s) => Uint32Array.from(s)), strategy: Float32Array.from(strategy), actionEv: Float32Array.from(actionEv),
    lockedHands: new Uint8Array(4),
  }) as unknown as NodeRecord;
const meta = readMeta({ kind: "decision", player: 0, board: [0, 1, 2], pot: 10, actions: [{ kind: "check" }, { kind: "bet", amount: 500 }] });
const PAIR = 1 << 20;

describe("trainable hands", () => {
  const n = node([[1, 0.00005, 0.5, 2], [1, 1, 1, 1]], [[PAIR, PAIR, 0, PAIR], [PAIR, PAIR, PAIR, PAIR]],
    [0.2, 0.4, 0.6, 0.8, 0.8, 0.6, 0.4, 0.2], [1, 2, 3, 4, 5, 6, 7, 8]);
  it("leaves out hands without reach or score, and those the filter turns away", () => {
    expect(Array.from(trainableHands(n, meta, HANDS[0]!, null).hands)).toEqual([0, 3]);
    expect(Array.from(trainableHands(n, meta, HANDS[0]!, compileFilter("AA").test).hands)).toEqual([0]);
  });

  it("draws by reach, and in review only among the missed hands", () => {
    const t = trainableHands(n, meta, HANDS[0]!, null);
    expect(pickHand(t, false, [], () => 0.3)).toEqual({ hand: 0 });
    expect(pickHand(t, false, [], () => 0.4)).toEqual({ hand: 3 });
    expect(pickHand(t, true, [3], () => 0.1)).toEqual({ hand: 3 });
    expect(pickHand(t, true, [], () => 0.1)).toEqual({ hand: null, reviewEnds: true });
    expect(pickHand(trainableHands(n, meta, HANDS[0]!, compileFilter("KK QQ").test), false, [], () => 0.1))
      .toEqual({ hand: null, reviewEnds: false });
  });

  it("reads a hand's play and values from the action-major rows", () => {
    expect(handFrequencies(n, 0, 1, 2)).toEqual([expect.closeTo(0.4), expect.closeTo(0.6)]);
    expect(handValues(n, 0, 3, 2)).toEqual([4, 8]);
    expect(handText(HANDS[0]!, 0)).toBe("AcAdKcKd");
  });
});

describe("dealing a played hand", () => {
  it("deals the solver a hand that shares no card with the hero's", () => {
    // Hero seat 1 holds hand 1 (As among them) only; the other range's hand 0 holds As too.
    const n = node([[5, 1, 0, 0], [0, 1, 0, 0]], [[PAIR, PAIR, PAIR, PAIR], [PAIR, PAIR, PAIR, PAIR]], [], []);
    const random = seededRandom(3);
    for (let i = 0; i < 20; i++) expect(dealHands(n, 1, HANDS, random)).toEqual({ hero: 1, villain: 1 });
  });

  it("deals nothing when no hand of the other range is card-disjoint", () => {
    const n = node([[1, 0, 0, 0], [0, 1, 0, 0]], [[PAIR, PAIR, PAIR, PAIR], [PAIR, PAIR, PAIR, PAIR]], [], []);
    expect(dealHands(n, 1, HANDS, () => 0.5)).toBeNull();
    expect(dealHands(node([[1, 1, 1, 1], [0, 0, 0, 0]], [[PAIR, PAIR, PAIR, PAIR], [0, 0, 0, 0]], [], []), 1, HANDS, () => 0.5)).toBeNull();
  });

  it("picks actions by frequency, the last one when nothing is left", () => {
    expect(pickAction([0.25, 0, 0.75], () => 0.2)).toBe(0);
    expect(pickAction([0.25, 0, 0.75], () => 0.3)).toBe(2);
    expect(pickAction([0, 0, 0], () => 0.3)).toBe(2);
  });

  it("deals a card neither hand holds", () => {
    expect(pickCard([5, 6, 7], [5, 7], () => 0.9)).toBe(6);
    expect(pickCard([5], [5], () => 0.9)).toBe(-1);
    expect(dealtCardText(51, 3)).toBe("Turn: A♠");
    expect(dealtCardText(0, 4)).toBe("River: 2♣");
  });
});
