import { describe, expect, it } from "vitest";
import { parseCards } from "../../core/cards";
import { evFormatter, MINUS } from "../../core/formats";
import type { NodeRecord } from "../../solver/protocol";
import { actionInfos, readMeta, type NodeMeta } from "../node";
import {
  changedHands,
  changeText,
  classRows,
  handKey,
  keptLabel,
  matchActions,
  matchHands,
  rangePlay,
  rangeValue,
  roundingGroups,
  roundingOffered,
  roundStrategy,
  valuesHere,
  type Side,
} from "./compare";

const handsOf = (...texts: string[]): Uint8Array => new Uint8Array(texts.flatMap((t) => parseCards(t) ?? []));

const meta = (fields: Record<string, unknown>): NodeMeta =>
  readMeta({ kind: "decision", player: 0, board: parseCards("Qs7h2d") ?? [], pot: 10, commit: [0, 0], streetCommit: [0, 0], stack: 100, ...fields });

/** A node where player 0 acts with `strategy` (action-major rows), player 1 holds the same hands. */
function node(strategy: number[][], ev: number[], reach: number[] = ev.map(() => 1)): NodeRecord {
  const n = ev.length;
  const f = (xs: number[]) => new Float32Array(xs);
  return {
    path: [],
    meta: {},
    reach: [f(reach), f(reach)],
    mass: [f(ev.map(() => 1)), f(ev.map(() => 1))],
    ev: [f(ev), f(ev.map((v) => -v))],
    score: [new Uint32Array(n).fill(100), new Uint32Array(n).fill(100)],
    strategy: f(strategy.flat()),
    actionEv: f(strategy.flat().map(() => 0)),
    lockedHands: new Uint8Array(n),
  };
}

const side = (n: NodeRecord, m: NodeMeta, hands: Uint8Array): Side => ({
  node: n,
  meta: m,
  hands: [hands, hands],
  masks: n.reach.map((r) => new Uint8Array(r.length).fill(1)),
});

const CHECK_BET = [{ kind: "check" }, { kind: "bet", amount: 500 }];

describe("rounding a hand's play", () => {
  it.each([
    { entries: [0.5, 0.3, 0.2], units: 2, out: [0.5, 0.5, 0] },
    { entries: [0.125, 0.125, 0.75], units: 4, out: [0.25, 0, 0.75] },
    { entries: [0.2, 0.8], units: 1, out: [0, 1] },
    { entries: [0.5, 0.5], units: 1, out: [1, 0] },
    { entries: [0, 0, 0], units: 4, out: [1, 0, 0] },
    { entries: [-0.2, 0.6, 0.2], units: 4, out: [0, 0.75, 0.25] },
    { entries: [1 / 3, 1 / 3, 1 / 3], units: 4, out: [0.5, 0.25, 0.25] },
    { entries: [0.75, 0.25], units: 4, out: [0.75, 0.25] },
  ])("$entries to $units units gives $out", ({ entries, units, out }) => {
    expect(roundStrategy(entries, units)).toEqual(out);
  });

  it("groups every hand that reaches the decision by its rounded play", () => {
    const n = node([[0.9, 0.45, 0.2, 0.6], [0.1, 0.55, 0.8, 0.4]], [1, 2, 3, 4], [1, 1, 1, 0]);
    const groups = roundingGroups(n, meta({ actions: CHECK_BET }), 2);
    expect(groups).toEqual([
      { hands: [0], frequencies: [1, 0] },
      { hands: [1], frequencies: [0.5, 0.5] },
      { hands: [2], frequencies: [0, 1] },
    ]);
    expect(roundingGroups(n, meta({ actions: CHECK_BET }), 1).map((g) => g.hands)).toEqual([[0], [1, 2]]);
  });

  it.each([
    { fields: {}, resumable: true, three: false, offered: true },
    { fields: { locked: true }, resumable: true, three: false, offered: false },
    { fields: { aim: [0.5, 0.5] }, resumable: true, three: false, offered: false },
    { fields: { aim: [] }, resumable: true, three: false, offered: true },
    { fields: {}, resumable: false, three: false, offered: false },
    { fields: { kind: "chance" }, resumable: true, three: false, offered: false },
    { fields: { board: parseCards("Qs7h2d3c") }, resumable: true, three: true, offered: false },
    { fields: {}, resumable: true, three: true, offered: true },
  ])("is offered at $fields (resumable $resumable, three players $three): $offered", ({ fields, resumable, three, offered }) => {
    const raw = { kind: "decision", player: 0, board: parseCards("Qs7h2d"), actions: CHECK_BET, ...fields };
    expect(roundingOffered(readMeta(raw), raw, resumable, three)).toBe(offered);
  });
});

describe("changes in the EV unit", () => {
  const mchip = evFormatter("mchip", 10);
  const pot = evFormatter("pot", 10);
  it.each([
    { change: 0, ev: mchip, text: "0", tone: "" },
    { change: 0.0004, ev: mchip, text: "0", tone: "" },
    { change: -0.0004, ev: mchip, text: "0", tone: "" },
    { change: -0.0006, ev: mchip, text: `${MINUS}1`, tone: "warn" },
    { change: 1.25, ev: mchip, text: "+1,250", tone: "good" },
    { change: Number.NaN, ev: mchip, text: "–", tone: "" },
    { change: 0.001, ev: pot, text: "0.0%", tone: "" },
    { change: -0.5, ev: pot, text: `${MINUS}5.0%`, tone: "warn" },
  ])("$change reads $text", ({ change, ev, text, tone }) => {
    expect(changeText(change, ev)).toEqual({ text, tone });
  });
});

describe("matching", () => {
  it("keys a hand by its cards whatever their order", () => {
    const a = handsOf("AsKd7c2h", "2h7cKdAs", "Kd2hAs7c");
    expect(new Set([handKey(a, 0), handKey(a, 1), handKey(a, 2)]).size).toBe(1);
    const c = parseCards("AsKd7c2h") ?? [];
    const [w, x, y, z] = [...c].sort((p, q) => q - p);
    expect(handKey(a, 0)).toBe(((w! * 52 + x!) * 52 + y!) * 52 + z!);
  });

  it("finds each hand in another list, or none", () => {
    const now = handsOf("AsKd7c2h", "JhJd9s8s", "5c5d4h3h");
    const base = handsOf("9s8sJdJh", "AhAdKhKd", "2h7cKdAs");
    expect([...matchHands(now, base)]).toEqual([2, 0, -1]);
    expect([...matchHands(now, now)]).toEqual([0, 1, 2]);
  });

  it("matches actions by kind and amount and lists those only in the baseline", () => {
    const now = meta({ actions: [{ kind: "check" }, { kind: "bet", amount: 500 }, { kind: "bet", amount: 1000 }] });
    const base = meta({ actions: [{ kind: "check" }, { kind: "bet", amount: 750 }, { kind: "bet", amount: 500 }] });
    expect(matchActions(now, base)).toEqual({ toBase: [0, 2, -1], onlyBase: [1] });
    expect(matchActions(now, meta({ player: 1, actions: CHECK_BET })).toBase).toEqual([-1, -1, -1]);
  });
});

describe("the four sections", () => {
  const hands = handsOf("AsKd7c2h", "JhJd9s8s", "5c5d4h3h");
  const m = meta({ actions: CHECK_BET });
  const base = side(node([[1, 0.5, 0], [0, 0.5, 1]], [2, 1, 0]), m, hands);
  const now = side(node([[0, 0.5, 0], [1, 0.5, 1]], [3, 1, Number.NaN]), m, hands);

  it("values each range as the reach and mass weighted mean, NaN when no hand has a value", () => {
    expect(rangeValue(base.node, 0, base.masks[0]!)).toBeCloseTo(1);
    expect(rangeValue(now.node, 0, new Uint8Array([0, 0, 1]))).toBeNaN();
    const rows = valuesHere(now, base);
    expect(rows.map((r) => r.change.toFixed(3))).toEqual(["1.000", "-1.000"]);
  });

  it("sets the range's play side by side, with actions only in the baseline last", () => {
    const other = side(base.node, meta({ actions: [{ kind: "check" }, { kind: "bet", amount: 750 }] }), hands);
    const match = matchActions(now.meta, other.meta);
    const rows = rangePlay(now, other, actionInfos(now.meta), actionInfos(other.meta), match);
    expect(rows.map((r) => [r.label, r.base, r.now, r.change])).toEqual([
      ["Check", 0.5, 1 / 6, `${MINUS}33`],
      ["Bet 50%", null, 5 / 6, ""],
      ["Bet 75%", 0.5, null, ""],
    ]);
  });

  it("counts play that went to an action no longer there as moved", () => {
    const other = side(node([[0.2, 0.5, 0], [0.8, 0.5, 1]], [2, 1, 0]), meta({ actions: [{ kind: "check" }, { kind: "bet", amount: 750 }] }), hands);
    const match = matchActions(now.meta, other.meta);
    const { rows, total } = changedHands(now, other, 0, matchHands(hands, hands), match, "play");
    expect(total).toBe(3);
    // Hand 0: check 0 now, 0.2 then; bet 50% 1 now, 0 then; 0.8 went to a bet now gone: (0.2 + 1 + 0.8) / 2.
    expect(rows.map((r) => [r.hand, Number(r.moved.toFixed(3))])).toEqual([[0, 1], [2, 1], [1, 0.5]]);
  });

  it("ranks by value change only hands with a value on both sides", () => {
    const { rows, total } = changedHands(now, base, 0, matchHands(hands, hands), matchActions(now.meta, base.meta), "value");
    expect(total).toBe(2);
    expect(rows.map((r) => r.hand)).toEqual([0, 1]);
  });

  it("leaves out hands the baseline does not hold or never reaches", () => {
    const thin = side(node([[1, 0.5, 0], [0, 0.5, 1]], [2, 1, 0], [1, 0, 1]), m, hands);
    const { total } = changedHands(now, thin, 0, new Int32Array([0, 1, -1]), matchActions(now.meta, thin.meta), "play");
    expect(total).toBe(1);
  });

  it("sums kinds of hand on each side with the matched play", () => {
    const rows = classRows(now, base, 0, "made", matchActions(now.meta, base.meta));
    const combos = rows.reduce((s, r) => s + r.combosNow, 0);
    expect(combos).toBeCloseTo(3);
    for (const r of rows) {
      expect(r.playNow?.reduce((x, y) => x + y, 0)).toBeCloseTo(1);
      expect(r.playBase?.reduce((x, y) => x + y, 0)).toBeCloseTo(1);
    }
    expect(classRows(now, base, 1, "made", null).every((r) => r.playNow === null)).toBe(true);
  });
});

describe("the kept label", () => {
  it.each([
    { locked: 0, text: "this solve at 120 iterations, kept at 09:05" },
    { locked: 1, text: "this solve at 120 iterations, 1 decision locked, kept at 09:05" },
    { locked: 3, text: "this solve at 120 iterations, 3 decisions locked, kept at 09:05" },
    { locked: 0, iteration: 1, text: "this solve at 1 iteration, kept at 09:05" },
    { locked: 0, iteration: 12_000, text: "this solve at 12,000 iterations, kept at 09:05" },
  ])("with $locked locks reads $text", ({ locked, iteration, text }) => {
    expect(keptLabel(iteration ?? 120, locked, new Date(2026, 11, 14, 9, 5))).toBe(text);
  });
});
