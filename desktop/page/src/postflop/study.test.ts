import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import type { NodeRecord } from "../solver/protocol";
import {
  blend, bucketMask, bucketOf, cardSums, cardsRemoved, classSums, curvePoints, defaultBlockerAction, diverging, equitiesFit,
  equityBuckets, filterWithCard, handAtShare, niceTicks, readHeldCards, sortedBy, strengthBins, strengthCurve, tint, BLUE, NEUTRAL,
} from "./study";

/** A node of one player's hands with reach, mass, ev and an action-major strategy (rows of per-hand entries). */
function node(reach: number[], strategy: number[][] = [], ev: number[] = reach.map(() => 0), mass: number[] = reach.map(() => 1)): NodeRecord {
  const f = (a: number[]) => Float32Array.from(a);
  return {
    path: [], meta: {},
    reach: [f(reach), f(reach)], mass: [f(mass), f(mass)], ev: [f(ev), f(ev)],
    score: [Uint32Array.from(reach, () => 1), Uint32Array.from(reach, () => 1)],
    strategy: f(strategy.flat()), actionEv: f(strategy.flat()), lockedHands: new Uint8Array(reach.length),
  };
}
const all = (n: number) => new Uint8Array(n).fill(1);
const cards = (text: string) => parseCards(text) ?? [];

describe("nice ticks", () => {
  it.each([
    [0, 1, [0, 0.2, 0.4, 0.6, 0.8, 1]],
    [-37, 1300, [-500, 0, 500, 1000, 1500]],
    [0, 0.9, [0, 0.2, 0.4, 0.6, 0.8, 1]],
    [-1.25, -0.2, [-1.25, -1, -0.75, -0.5, -0.25]], // all negative: the axis does not reach 0
    [3, 3, [3]],
    [5, 2, [5]],
  ])("(%d, %d)", (low, high, expected) => {
    const ticks = niceTicks(low, high);
    expect(ticks).toHaveLength(expected.length);
    ticks.forEach((t, i) => expect(t).toBeCloseTo(expected[i] ?? NaN, 9));
  });

  it("writes a tick next to zero as zero", () => {
    expect(niceTicks(-0.3, 0.3)).toContain(0);
    expect(niceTicks(-0.3, 0.3).some((t) => Object.is(t, -0) || (t !== 0 && Math.abs(t) < 1e-12))).toBe(false);
  });
});

describe("colours", () => {
  it.each([
    [1, "rgb(208 119 70)"],
    [-0.5, "rgb(48 81 128)"],
    [0, "rgb(28 35 46)"],
    [3, "rgb(208 119 70)"], // beyond the scale: as strong as 1
  ])("diverging(%d)", (x, expected) => expect(diverging(x)).toBe(expected));

  it("blends channel by channel, halves rounded up", () => {
    expect(blend(NEUTRAL, BLUE, 1)).toBe("rgb(75 143 240)");
    expect(blend([0, 0, 0], [1, 3, 5], 0.5)).toBe("rgb(1 2 3)");
  });

  it.each([
    ["#45e0b0", 0.55, "#45e0b08c"],
    ["#45e0b0", 0, "#45e0b000"],
    ["#45e0b0", 2, "#45e0b0ff"],
    ["#45e0b0", -1, "#45e0b000"],
  ])("tint of %s at %d", (color, alpha, expected) => expect(tint(color, alpha)).toBe(expected));
});

describe("sorting by value", () => {
  it("orders floats of either sign, ties by index, and leaves out what is not kept", () => {
    const v = Float32Array.from([0.5, -2, 0, -0, 0.5, NaN, 1e-30, -1e-30, 3]);
    expect(Array.from(sortedBy(v, (h) => h !== 5))).toEqual([1, 7, 2, 3, 6, 0, 4, 8]);
  });
  it("orders whole numbers up to 32 bits", () => {
    const v = Uint32Array.from([8 << 20, 1, 0xffffffff, 1]);
    expect(Array.from(sortedBy(v, () => true))).toEqual([1, 3, 0, 2]);
  });
});

describe("strength bins", () => {
  it("two hands of reach 1 and 3 fill 10 and 30 bins", () => {
    const n = node([3, 1], [[0.5, 1], [0.5, 0]]);
    const bins = strengthBins(n, 0, all(2), Float32Array.from([0.8, 0.2]), 2);
    expect(bins).toHaveLength(40);
    for (const [i, bin] of bins.entries()) {
      const weak = i < 10;
      expect([i, bin.low, bin.high, bin.frequency[0]]).toEqual([i, weak ? Math.fround(0.2) : Math.fround(0.8), weak ? Math.fround(0.2) : Math.fround(0.8), weak ? 1 : 0.5]);
      expect(bin.combos).toBeCloseTo(0.1, 12);
    }
  });

  it("a hand spanning a cut widens both bins and adds only its part to each", () => {
    // Three hands of 0.5 weight each: the middle hand spans 13.33 … 26.67.
    const n = node([0.5, 0.5, 0.5], [[1, 0, 0], [0, 1, 1]]);
    const bins = strengthBins(n, 0, all(3), Float32Array.from([0.1, 0.5, 0.9]), 2);
    const b13 = bins[13]!;
    expect([b13.low, b13.high]).toEqual([Math.fround(0.1), Math.fround(0.5)]);
    expect(b13.frequency[0]).toBeCloseTo(1 / 3, 9);
    expect(bins[12]!.frequency[0]).toBe(1);
    expect(bins[39]!.high).toBe(Math.fround(0.9));
  });

  it("one hand alone fills every bin; hands outside the mask, of no reach or no strength give none", () => {
    expect(strengthBins(node([0.2]), 0, all(1), Float32Array.from([0.4]), 0).every((b) => b.low === Math.fround(0.4) && b.combos > 0)).toBe(true);
    expect(strengthBins(node([1, 0, 1]), 0, Uint8Array.from([0, 1, 1]), Float32Array.from([0.1, 0.2, NaN]), 0)).toEqual([]);
  });
});

describe("strength curve", () => {
  // Values 0.9, 0.1, 0.5 with weights reach × mass 1, 2, 1 (the hand of reach 0.001 has no mass and is left out).
  const reach = Float32Array.from([1, 1, 1, 0.001]);
  const mass = Float32Array.from([1, 2, 1, 0]);
  const values = Float32Array.from([0.9, 0.1, 0.5, 0.7]);
  const curve = strengthCurve(values, reach, mass, all(4))!;

  it("orders by value, with cumulative shares, the weighted mean and the ends", () => {
    expect(Array.from(curve.order)).toEqual([1, 2, 0]);
    expect(Array.from(curve.cumulative)).toEqual([0.5, 0.75, 1]);
    expect(curve.mean).toBeCloseTo((2 * 0.1 + 0.5 + 0.9) / 4, 6);
    expect([curve.min, curve.max]).toEqual([Math.fround(0.1), Math.fround(0.9)]);
  });

  it.each([[0, 0], [0.5, 0], [0.5001, 1], [0.75, 1], [0.76, 2], [1, 2]])("the hand at share %d is at %i", (q, at) => {
    expect(handAtShare(curve, q)).toBe(at);
  });

  it("draws 241 points from the weakest to the strongest", () => {
    const points = curvePoints(curve);
    expect(points).toHaveLength(241);
    expect([points[0], points[120], points[121], points[180], points[240]]).toEqual([0.1, 0.1, 0.5, 0.5, 0.9].map(Math.fround));
  });

  it("none without a hand", () => {
    expect(strengthCurve(Float32Array.from([NaN, 0.2]), reach.subarray(0, 2), mass.subarray(0, 2), Uint8Array.from([1, 0]))).toBeNull();
  });
});

describe("equity buckets", () => {
  it.each([[1, 0], [0.9, 0], [0.8999, 1], [0.75, 1], [0.5, 2], [0.25, 3], [0.2499, 4], [0, 4], [-0.1, 4]])("equity %d is bucket %i", (e, b) => {
    expect(bucketOf(e)).toBe(b);
  });

  it("sums combos, shares and the actor's play per bucket, leaving out hands without equity", () => {
    const n = node([1, 3, 2, 5], [[1, 0, 0.5, 1], [0, 1, 0.5, 0]]);
    const eq = Float32Array.from([0.95, 0.6, 0.55, NaN]);
    const b = equityBuckets(n, 0, all(4), eq, 2);
    expect(b.total).toBe(6);
    expect(b.combos).toEqual([1, 0, 5, 0, 0]);
    expect(b.share[2]).toBeCloseTo(5 / 6, 12);
    expect(b.frequency?.[2]?.[0]).toBeCloseTo(1 / 5, 6);
    expect(equityBuckets(n, 0, all(4), eq, null).frequency).toBeNull();
    expect(Array.from(bucketMask(Uint8Array.from([1, 0, 1, 1]), eq, 2))).toEqual([0, 0, 1, 0]);
  });

  it("takes equities only as one array per player of the right length", () => {
    const e = (n: number) => new Float32Array(n);
    expect(equitiesFit([e(3), e(4)], [3, 4])).toBe(true);
    expect(equitiesFit([e(3), e(5)], [3, 4])).toBe(false);
    expect(equitiesFit([e(3)], [3, 4])).toBe(false);
    expect(equitiesFit(null, [3, 4])).toBe(false);
  });
});

describe("blockers", () => {
  it("sums each card's hands and their play", () => {
    const hands = Uint8Array.from([...cards("AhKh2c3c"), ...cards("AhQd4c5c"), ...cards("JsTs9s8s")]);
    const n = node([1, 1, 2], [[1, 0, 0.5], [0, 1, 0.5]]);
    const s = cardSums(n, 0, all(3), hands, 2);
    const ah = cards("Ah")[0]!;
    const js = cards("Js")[0]!;
    expect([s.combos[ah], s.combos[js], s.total]).toEqual([2, 2, 4]);
    expect([s.frequency[ah * 2], s.frequency[ah * 2 + 1], s.frequency[js * 2]]).toEqual([0.5, 0.5, 0.5]);
    expect(s.overall).toEqual([0.5, 0.5]);
  });

  it.each([
    // aggressive flags, overall frequencies, the action the grid starts on
    [[false, true, true], [0.695, 0.3, 0.005], 1], // the larger bet at 0.5%: the smaller one
    [[false, true, true], [0.5, 0.2, 0.3], 2],
    [[false, true, true], [1, 0, 0], 1],
    [[true, false], [0.5, 0.5], 0],
    [[false, false], [0.5, 0.5], 0],
  ])("%j at %j start on %i", (aggressive, overall, expected) => {
    expect(defaultBlockerAction(aggressive, overall)).toBe(expected);
  });

  it.each([
    ["", "Ah", "Ah"],
    ["  ", "Ah", "Ah"],
    ["AA", "Ks", "AA Ks"],
    ["AA, KK", "Ks", "(AA, KK) Ks"],
  ])("the filter %j with %s becomes %j", (filter, card, expected) => expect(filterWithCard(filter, card)).toBe(expected));
});

describe("your cards", () => {
  const board = cards("Kd8c2h");
  it.each([
    ["", null],
    ["  ", null],
    ["AhKhQhJhTh", { error: "A hand holds four cards at most." }],
    ["AhAh", { error: "Write cards as rank and suit, such as AhKh." }],
    ["Ahx", { error: "Write cards as rank and suit, such as AhKh." }],
    ["Ah Kd", { error: "Kd is on the board." }],
    ["kd8C", { error: "Kd, 8c is on the board." }],
    ["ah Ks", { cards: cards("AhKs") }],
  ])("%j", (text, expected) => expect(readHeldCards(text, board)).toEqual(expected));

  it("takes out the hands that share a card, by class and by action", () => {
    const hands = Uint8Array.from([...cards("AhKh2c3c"), ...cards("AsQd4c5c"), ...cards("JsTs9s8s"), ...cards("AcAd7c6c")]);
    const n = node([1, 1, 2, 0], [[1, 0, 0.5, 1], [0, 1, 0.5, 0]]);
    const classes = Uint8Array.from([0, 1, 1, 0]);
    const r = cardsRemoved(n, 0, all(4), hands, cards("AhJs"), classes, 2, 2);
    expect([r.before, r.after]).toEqual([4, 1]);
    expect(Array.from(r.classBefore)).toEqual([0.25, 0.75]);
    expect(Array.from(r.classAfter)).toEqual([0, 1]);
    expect(r.playsBefore).toEqual([0.5, 0.5]);
    expect(r.playsAfter).toEqual([0, 1]);
  });
});

describe("class sums", () => {
  it("sums reach, the reach × mass weighted value (NaN left out) and play per class; hands without a class count nowhere", () => {
    const n = node([1, 2, 1, 4], [[1, 0.5, 0, 1], [0, 0.5, 1, 0]], [1, 4, NaN, 9], [1, 0.5, 1, 1]);
    const s = classSums(n, 0, Uint8Array.from([1, 1, 1, 1]), Uint8Array.from([0, 0, 1, 255]), 2, 2);
    expect(Array.from(s.combos)).toEqual([3, 1]);
    expect(s.total).toBe(4);
    expect(s.value[0]! / s.weight[0]!).toBeCloseTo((1 + 1 * 4) / 2, 6);
    expect(s.weight[1]).toBe(0); // every value NaN: the view shows "–"
    expect(Array.from(s.plays)).toEqual([2, 1, 0, 1]);
    expect(Array.from(s.actionTotal)).toEqual([2, 2]);
  });
});
