import { describe, expect, it } from "vitest";
import { parseCards, rankOf, suitOf } from "../core/cards";
import { seededRandom } from "./methods";
import { OmahaScorer, omahaValue, score5 } from "./evaluator";

const cards = (text: string) => {
  const c = parseCards(text);
  if (!c) throw new Error(`bad cards ${text}`);
  return c;
};
const score = (text: string) => {
  const [a = 0, b = 0, c = 0, d = 0, e = 0] = cards(text);
  return score5(a, b, c, d, e);
};

// The plain way: ranks counted in a map, groups sorted by size then rank.
function reference(five: number[]): number {
  const ranks = five.map(rankOf);
  const flush = five.every((c) => suitOf(c) === suitOf(five[0] ?? 0));
  const counts = new Map<number, number>();
  for (const r of ranks) counts.set(r, (counts.get(r) ?? 0) + 1);
  const groups = [...counts].sort((x, y) => y[1] - x[1] || y[0] - x[0]);
  const mask = ranks.reduce((m, r) => m | (1 << r), 0);
  if (groups.length === 5) {
    const sorted = [...ranks].sort((x, y) => y - x);
    let top = -1;
    if (sorted[0]! - sorted[4]! === 4) top = sorted[0]!;
    else if (sorted.join() === "12,3,2,1,0") top = 3;
    if (top >= 0) return ((flush ? 8 : 4) << 20) | top;
    return flush ? (5 << 20) | mask : mask;
  }
  const shape = groups.map((g) => g[1]).join("");
  const category = { "41": 7, "32": 6, "311": 3, "221": 2, "2111": 1 }[shape] ?? -1;
  return groups.reduce((s, g, i) => s | (g[0] << (4 * (groups.length - 1 - i))), category << 20);
}

describe("score5", () => {
  it.each([
    ["wheel", "Ah2c3d4s5h", (4 << 20) | 3],
    ["six-high straight", "2c3d4s5h6h", (4 << 20) | 4],
    ["broadway", "AhKdQcJsTs", (4 << 20) | 12],
    ["steel wheel", "As2s3s4s5s", (8 << 20) | 3],
    ["royal flush", "AsKsQsJsTs", (8 << 20) | 12],
    ["flush", "As9s7s4s2s", (5 << 20) | (1 << 12) | (1 << 7) | (1 << 5) | (1 << 2) | 1],
    ["quads", "9c9d9h9s2c", (7 << 20) | (7 << 4) | 0],
    ["full house", "3c3d3hKsKc", (6 << 20) | (1 << 4) | 11],
    ["trips", "7c7d7hAs2c", (3 << 20) | (5 << 8) | (12 << 4) | 0],
    ["two pair", "KcKd4h4sQc", (2 << 20) | (11 << 8) | (2 << 4) | 10],
    ["pair", "5c5dAhJs3c", (1 << 20) | (3 << 12) | (12 << 8) | (9 << 4) | 1],
    ["high card", "Ac9d7h4s2c", (1 << 12) | (1 << 7) | (1 << 5) | (1 << 2) | 1],
  ])("%s", (_name, text, expected) => {
    expect(score(text)).toBe(expected);
  });

  it("orders the categories and breaks ties by rank", () => {
    const ladder = ["Ac9d7h4s2c", "2c2d3h4s5c", "2c2d3h3s4c", "2c2d2h3s4c", "Ah2c3d4s5h", "2s3s4s5s7s", "2c2d2h3s3c", "2c2d2h2s3c", "As2s3s4s5s"];
    const scores = ladder.map(score);
    expect([...scores].sort((a, b) => a - b)).toEqual(scores);
    expect(score("AcAdKhQsJc")).toBeGreaterThan(score("AcAdKhQsTc"));
    expect(score("AcKdQhJs9c")).toBe(score("AdKhQsJc9d"));
  });

  it("agrees with a plain count of ranks on random hands", () => {
    const random = seededRandom([1, 2, 3, 4]);
    for (let n = 0; n < 20_000; n++) {
      const picked = new Set<number>();
      while (picked.size < 5) picked.add(Math.floor(random() * 52));
      const five = [...picked];
      expect(score5(five[0]!, five[1]!, five[2]!, five[3]!, five[4]!), five.join()).toBe(reference(five));
    }
  });
});

describe("OmahaScorer", () => {
  it("uses exactly two hole cards and three board cards", () => {
    const scorer = new OmahaScorer();
    // Four spades in the hand and one on the board make no flush.
    scorer.setBoard(cards("As7d8c9hKd"));
    expect(scorer.value(cards("2s3s4s5s"), 0) >> 20).toBe(0);
    // Four of a kind on the board plays as trips at most.
    scorer.setBoard(cards("9c9d9h9sKd"));
    expect(scorer.value(cards("AcAdQhJh"), 0) >> 20).toBe(6);
  });

  it("agrees with the plain 10 × 6 maximum on random deals", () => {
    const random = seededRandom([9, 8, 7, 6]);
    const scorer = new OmahaScorer();
    for (let n = 0; n < 5_000; n++) {
      const picked = new Set<number>();
      // Few suits now and then, so flushes come up often.
      const suits = n % 3 === 0 ? 2 : 4;
      while (picked.size < 9) picked.add(Math.floor(random() * 13) * 4 + Math.floor(random() * suits));
      const all = [...picked];
      const board = all.slice(0, 5);
      const hole = Uint8Array.from(all.slice(5));
      scorer.setBoard(board);
      expect(scorer.value(hole, 0), all.join()).toBe(omahaValue(hole, board));
    }
  });
});
