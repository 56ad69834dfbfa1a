import { describe, expect, it } from "vitest";
import { seededRandom } from "../../seededRandom";
import { seatNames } from "../../preflop/engine";
import { dealQuestion, NO_DECISION_ON_SCREEN, type DealInputs } from "./deal";
import { fakeDecision, fakeSource, FAKE_TABLE } from "./fakeTree";
import { CACHE_LINES, dealCards, decisionCache, drawClass, drillSeats, findScenario, LIVE_CACHE_MS, type DrillId, type Scenario } from "./scenario";

const folds = (s: Scenario, from: number, to: number) => s.line.slice(from, to).every((t) => t.label === "Fold");
const raiseAt = (s: Scenario) => s.line.flatMap((t, i) => (t.label.startsWith("Raise") ? [i] : []));

async function scenarios(drill: Exclude<DrillId, "here">, seat: number | null, players: number): Promise<(Scenario | null)[]> {
  // One stream over many deals: the first draws of nearby seeds lie close together.
  const random = seededRandom(players * 100 + (seat ?? 9));
  const out: (Scenario | null)[] = [];
  for (let k = 0; k < 40; k++) out.push(await findScenario(drill, seat, players, fakeSource(players), random));
  return out;
}

describe("findScenario", () => {
  it("heads-up: First in asks the first seat at the start of the hand", async () => {
    for (const s of await scenarios("first-in", null, 2)) expect(s).toMatchObject({ path: [], line: [], decision: { player: 0 } });
  });

  it("heads-up: Facing a 3-bet has the big blind 3-bet the first seat's raise", async () => {
    for (const s of await scenarios("facing-3bet", null, 2)) {
      expect(s?.decision.player).toBe(0);
      expect(s?.line.map((t) => t.player)).toEqual([0, 1]);
      expect(s?.line.every((t) => t.label.startsWith("Raise"))).toBe(true);
    }
  });

  it("heads-up: facing an open and the big blind's defence answer the small blind's raise", async () => {
    for (const drill of ["facing-open", "bb-defence"] as const)
      for (const s of await scenarios(drill, null, 2)) {
        expect(s?.decision.player).toBe(1);
        expect(s?.line).toEqual([{ player: 0, label: "Raise 3" }]);
      }
  });

  it.each([
    { drill: "bb-defence", seat: 0, players: 2 },
    { drill: "bb-defence", seat: 3, players: 6 },
    { drill: "first-in", seat: 5, players: 6 },
    { drill: "facing-3bet", seat: 1, players: 2 },
    { drill: "facing-open", seat: 0, players: 6 },
  ] as const)("$drill for seat $seat of $players finds nothing, without asking the source", async ({ drill, seat, players }) => {
    const source = fakeSource(players);
    expect(await findScenario(drill, seat, players, source, seededRandom(1))).toBeNull();
    expect(source.calls).toBe(0);
  });

  it("six players: First in folds round to the seat asked, or to a random seat before the big blind", async () => {
    for (const s of await scenarios("first-in", 3, 6)) expect(s?.line.map((t) => t.player)).toEqual([0, 1, 2]);
    const seen = new Set<number>();
    for (const s of await scenarios("first-in", null, 6)) {
      const p = s?.decision.player ?? -1;
      seen.add(p);
      expect(s?.line).toHaveLength(p);
      expect(s && folds(s, 0, p)).toBe(true);
    }
    expect([...seen].sort()).toEqual([0, 1, 2, 3, 4]);
  });

  it("six players: facing an open has one raise by an earlier seat, folded round both sides", async () => {
    for (const seat of [null, 2, 5]) {
      for (const s of await scenarios("facing-open", seat, 6)) {
        if (!s) throw new Error("no scenario");
        if (seat !== null) expect(s.decision.player).toBe(seat);
        const [r, ...more] = raiseAt(s);
        expect(more).toEqual([]);
        const opener = s.line[r!]!.player;
        expect(opener).toBeLessThan(s.decision.player);
        expect(folds(s, 0, r!) && folds(s, r! + 1, s.line.length)).toBe(true);
      }
    }
  });

  it("six players: the big blind's defence ends at the big blind", async () => {
    for (const s of await scenarios("bb-defence", null, 6)) {
      expect(s?.decision.player).toBe(5);
      expect(s && raiseAt(s)).toHaveLength(1);
    }
  });

  it("six players: facing a 3-bet, the seat opened and a later seat raised again", async () => {
    for (const seat of [null, 1, 4]) {
      for (const s of await scenarios("facing-3bet", seat, 6)) {
        if (!s) throw new Error("no scenario");
        const hero = s.decision.player;
        if (seat !== null) expect(hero).toBe(seat);
        const [open, again] = raiseAt(s);
        expect(raiseAt(s)).toHaveLength(2);
        expect(s.line[open!]!.player).toBe(hero);
        expect(s.line[again!]!.player).toBeGreaterThan(hero);
        expect(folds(s, 0, open!) && folds(s, open! + 1, again!) && folds(s, again! + 1, s.line.length)).toBe(true);
      }
    }
  });

  it("Anywhere stops at a decision on the solve's own line, of the seat asked when one is", async () => {
    for (const players of [2, 6])
      for (const seat of [null, players - 1]) {
        for (const s of await scenarios("any", seat, players)) {
          if (!s) throw new Error("no scenario");
          if (seat !== null) expect(s.decision.player).toBe(seat);
          expect(s.line.length).toBeLessThan(40);
          expect(s.decision).toEqual(fakeDecision(players, s.path));
        }
      }
  });

  it("offers each drill's seats", () => {
    expect(drillSeats("first-in", 6)).toEqual([0, 1, 2, 3, 4]);
    expect(drillSeats("facing-3bet", 2)).toEqual([0]);
    expect(drillSeats("facing-open", 6)).toEqual([1, 2, 3, 4, 5]);
    expect(drillSeats("bb-defence", 6)).toEqual([5]);
    expect(drillSeats("any", 3)).toEqual([0, 1, 2]);
  });
});

describe("dealQuestion", () => {
  const base = (over: Partial<DealInputs>): DealInputs => ({
    drill: "first-in",
    seat: null,
    players: 2,
    names: seatNames(2),
    onScreen: null,
    table: FAKE_TABLE,
    shown: () => true,
    filterSet: false,
    get: fakeSource(2),
    random: seededRandom(3),
    ...over,
  });

  it.each([
    { over: { drill: "here" }, text: NO_DECISION_ON_SCREEN },
    { over: { drill: "here", seat: 1, onScreen: { path: [], line: [] } }, text: "BB does not act at the decision on screen." },
    { over: { drill: "bb-defence", seat: 0 }, text: "This tree has no such decision for SB." },
    { over: { drill: "first-in", players: 6, names: seatNames(6), get: fakeSource(6), seat: 5 }, text: "This tree has no such decision for BB." },
    { over: { shown: () => false, filterSet: true }, text: "No hand that the filter lets through gets here. Clear the filter to train the whole range." },
    { over: { shown: () => false }, text: "No hand gets here." },
  ] as { over: Partial<DealInputs>; text: string }[])("says why there is no question: $text", async ({ over, text }) => {
    expect(await dealQuestion(base(over))).toEqual({ kind: "message", text });
  });

  it("this decision asks the decision on screen with its line", async () => {
    const line = [{ player: 0, label: "Raise 3" }];
    const got = await dealQuestion(base({ drill: "here", seat: 1, onScreen: { path: [2], line } }));
    expect(got.kind === "question" && got.question.scenario).toMatchObject({ path: [2], line, decision: { player: 1 } });
  });

  it("passes a source's refusal on", async () => {
    await expect(dealQuestion(base({ get: () => Promise.reject(new Error("That save could not be read here.")) }))).rejects.toThrow("could not be read");
  });
});

describe("decisionCache", () => {
  it("reuses a line, refetches the live solve's after 20 s, and keeps a file's for good", async () => {
    let t = 0;
    const live = fakeSource(2);
    const cache = decisionCache(live, true, () => t);
    await cache.get([2]);
    await cache.get([2]);
    t = LIVE_CACHE_MS - 1;
    await cache.get([2]);
    expect(live.calls).toBe(1);
    t = LIVE_CACHE_MS;
    await cache.get([2]);
    expect(live.calls).toBe(2);
    expect(cache.stats).toEqual({ requests: 2, hits: 2 });
    const file = fakeSource(2);
    const kept = decisionCache(file, false, () => t);
    await kept.get([]);
    t += 1e9;
    await kept.get([]);
    expect(file.calls).toBe(1);
  });

  it("drops a failed fetch, and the oldest line beyond 300", async () => {
    let fail = true;
    let calls = 0;
    const cache = decisionCache((line) => {
      calls++;
      return fail ? Promise.reject(new Error("refused")) : Promise.resolve(fakeDecision(2, line.slice(0, 0)));
    }, false);
    await expect(cache.get([0])).rejects.toThrow("refused");
    fail = false;
    await cache.get([0]);
    expect(calls).toBe(2);
    for (let k = 1; k <= CACHE_LINES; k++) await cache.get([k]);
    await cache.get([CACHE_LINES]);
    expect(calls).toBe(2 + CACHE_LINES);
    await cache.get([0]);
    expect(calls).toBe(3 + CACHE_LINES);
  });
});

describe("drawing a hand", () => {
  it("draws classes by reach x size through the filter", () => {
    const random = seededRandom(9);
    const counts = [0, 0, 0, 0];
    const reach = [1, 0.5, 0, 1];
    for (let k = 0; k < 20_000; k++) counts[drawClass(reach, FAKE_TABLE.size, (c) => c !== 3, random) ?? 3]!++;
    // Weights 12 and 12: class 2 never gets here, class 3 is filtered out.
    expect(counts[2]).toBe(0);
    expect(counts[3]).toBe(0);
    expect(counts[0]! / 20_000).toBeCloseTo(0.5, 1);
    expect(drawClass([0, 0, 0, 0], FAKE_TABLE.size, () => true, random)).toBeNull();
  });

  it("takes the last eligible class when rounding leaves the draw short", () => {
    // A draw of the whole total stands for rounding that never reaches zero.
    expect(drawClass([0.1, 0.2, 0.3, 0.4], FAKE_TABLE.size, (c) => c !== 3, () => 1)).toBe(2);
  });

  it("relabels suits through one permutation and sorts the cards", () => {
    const random = seededRandom(4);
    const firstSuits = new Set<number>();
    for (let k = 0; k < 200; k++) {
      const cards = dealCards(FAKE_TABLE, 1, random);
      expect(cards.map((c) => c >> 2)).toEqual([10, 9, 7, 6]);
      expect([...cards].sort((a, b) => b - a)).toEqual(cards);
      // QdJd9c8c stays double-suited: the two high cards share a suit, the two low ones another.
      expect(cards[0]! & 3).toBe(cards[1]! & 3);
      expect(cards[2]! & 3).toBe(cards[3]! & 3);
      expect(cards[0]! & 3).not.toBe(cards[2]! & 3);
      firstSuits.add(cards[0]! & 3);
    }
    expect(firstSuits.size).toBe(4);
  });
});
