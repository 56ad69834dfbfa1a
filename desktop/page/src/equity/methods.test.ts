import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import {
  CANNOT_DEAL,
  exactBoards,
  ExactRun,
  halfWidthPoints,
  meetsStoppingRule,
  mergeResults,
  SampledRun,
  seededRandom,
  type EquityJob,
  type EquityResult,
  type EquityRun,
} from "./methods";

const cards = (text: string) => parseCards(text) ?? [];
const job = (board: string, hands: string[], dead = ""): EquityJob => ({
  board: cards(board),
  dead: cards(dead),
  players: hands.map((h) => ({ cards: Uint8Array.from(cards(h)), weights: Float64Array.of(1) })),
});
const finish = (run: EquityRun, most = 10_000) => {
  for (let i = 0; i < most && !run.done; i++) run.chunk();
  return run.result();
};
const pct = (x: number) => Math.round(x * 10_000) / 100;

describe("exact method", () => {
  it.each([
    // board, hands, boards, equity %, win %, tie %
    ["Qh7s2d", ["AsAhKsKh", "JdTd9c8c"], 820, [81.95, 18.05], null, null],
    ["2c7d9h", ["AsKsQsJs", "AhKhQhJh"], 820, [48.29, 51.71], [0, 3.41], [96.59, 96.59]],
  ] as const)("%s %j", (board, hands, boards, equity, win, tie) => {
    const j = job(board, [...hands]);
    expect(exactBoards(j)).toBe(boards);
    const r = finish(new ExactRun(j));
    expect(r).toMatchObject({ trials: boards, exact: true, done: true });
    expect(r.equity.map(pct)).toEqual(equity);
    if (win) expect(r.win.map(pct)).toEqual(win);
    if (tie) expect(r.tie.map(pct)).toEqual(tie);
  });

  it("counts one board on a complete board and none when too few cards are left", () => {
    const river = finish(new ExactRun(job("Qh7s2d3c4c", ["AsAhKsKh", "JdTd9c8c"])));
    expect(river).toMatchObject({ trials: 1, equity: [1, 0], win: [1, 0], done: true });
    // 6 hands and 12 dead on an empty board: 52 − 36 = 16 cards, C(16, 5) = 4,368 boards.
    const six = job("", ["AsAhKsKh", "JdTd9c8c", "2c2d3c3d", "4c4d5c5d", "6c6d7c7d", "8d8h9d9h"], "Tc Th Ts Jc Jh Js Qc Qd Qh Qs Kc Kd");
    expect(exactBoards(six)).toBe(4368);
    const r = finish(new ExactRun(six));
    expect(r.trials).toBe(4368);
    expect(r.equity.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 12);
  });

  it("leaves an empty board with single hands to sampling: C(44, 5) boards", () => {
    expect(exactBoards(job("", ["AsAhKsKh", "JdTd9c8c"]))).toBeNull();
  });
});

describe("sampled method", () => {
  it("draws by weight and converges on the exact figures", () => {
    const j = job("Qh7s2d", ["AsAhKsKh", "JdTd9c8c"]);
    const run = new SampledRun(j, seededRandom([5, 6, 7, 8]), false);
    for (let i = 0; i < 400; i++) run.chunk();
    const r = run.result();
    expect(r.trials).toBe(200_000);
    expect(r.exact).toBe(false);
    expect(Math.abs(r.equity[0]! - 0.8195)).toBeLessThan(0.005);
  });

  it("draws each player's hands in proportion to their weights", () => {
    // On this complete board the wheel (weight 3) beats kings and the eights (weight 1) lose.
    const j: EquityJob = {
      board: cards("2c3d4h9sJc"),
      dead: [],
      players: [
        { cards: Uint8Array.from(cards("AsAh5d5h" + "7c7d8h8d")), weights: Float64Array.of(3, 1) },
        { cards: Uint8Array.from(cards("KsKdQsQd")), weights: Float64Array.of(1) },
      ],
    };
    const run = new SampledRun(j, seededRandom([1, 1, 1, 1]), false);
    for (let i = 0; i < 60; i++) run.chunk();
    const r = run.result();
    expect(r.trials).toBe(30_000);
    expect(Math.abs(r.equity[0]! - 0.75)).toBeLessThan(0.01);
  });

  it("fails when every way of dealing the hands shares a card", () => {
    const j: EquityJob = {
      board: [],
      dead: [],
      players: [
        { cards: Uint8Array.from(cards("AsAhKsKh")), weights: Float64Array.of(1) },
        { cards: Uint8Array.from(cards("AsQdQcJh" + "AhQdQcJh")), weights: Float64Array.of(1, 1) },
      ],
    };
    const run = new SampledRun(j, seededRandom([3, 3, 3, 3]), false);
    finish(run);
    expect(run.error).toBe(CANNOT_DEAL);
    expect(run.rejected).toBe(20_001);
  });

  it("stops by itself when asked to", () => {
    const run = new SampledRun(job("Qh7s2d", ["AsAhKsKh", "JdTd9c8c"]), seededRandom([2, 2, 2, 2]), true);
    const r = finish(run);
    expect(r.done).toBe(true);
    expect(meetsStoppingRule(r)).toBe(true);
  });
});

describe("stopping rule and merging", () => {
  const result = (trials: number, equity: number[], done = false): EquityResult => ({
    trials, equity, win: equity, tie: equity.map(() => 0), exact: false, done,
  });

  it.each([
    [19_999, [0.5, 0.5], false],
    [960_400, [0.5, 0.5], true],
    [960_000, [0.5, 0.5], false],
    [20_000, [1, 0], true],
    [400_000, [0.8, 0.2], false],
    [620_000, [0.8, 0.2], true],
  ])("%i deals at %j: stop %s", (trials, equity, stops) => {
    expect(meetsStoppingRule(result(trials, equity))).toBe(stops);
  });

  it("half-width in points", () => {
    expect(halfWidthPoints(result(10_000, [0.5, 0.5]))).toBeCloseTo(0.98, 10);
  });

  it("adds trials and weights each figure by them", () => {
    const merged = mergeResults([result(1_000, [0.6, 0.4]), null, result(3_000, [0.2, 0.8])]);
    expect(merged?.trials).toBe(4_000);
    expect(merged?.equity[0]).toBeCloseTo(0.3, 12);
    expect(merged?.equity[1]).toBeCloseTo(0.7, 12);
    expect(mergeResults([null, null])).toBeNull();
  });
});
