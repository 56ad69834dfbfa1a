import { describe, expect, it } from "vitest";
import { buildSpot, defaultDraft, type Draft } from "../core/spot";
import { concatBytes } from "../transport/frame";
import { pathKey, splitPath, threeWayConfig } from "./config";
import { decodeEquity, decodeHands, decodeNode, decodeSeats, makeThreeWayEngine, pathPayload, UNREADABLE_ANSWER } from "./engine";
import { actionsOf, ThreeWayReader } from "./reader";
import { nodeBytes, seatsBytes } from "./testBytes";

const threeDraft = (over: Partial<Draft> = {}): Draft => ({ ...defaultDraft(), board: "AsKd7c", players: 3, third: "AA", ...over });

describe("three-way configuration", () => {
  it("amounts, rake, ranges and sizes", () => {
    const spot = buildSpot(threeDraft({ pot: 10, stack: 97, bigBlind: 2, rakePct: 5, rakeCap: 3, ranges: ["KK", "QQ"] }));
    const c = threeWayConfig(spot);
    expect(c.players).toBe(3);
    expect(c.board).toBe("AsKd7c");
    expect(c.pot).toBe(500);
    expect(c.stack).toBe(4850);
    expect(c.ranges).toEqual(["KK", "QQ", "AA"]);
    expect(c.rake).toEqual({ percent: 5, cap: 1.5 });
    expect(c.postflop.streets).toEqual([0, 1, 2].map(() => ({ bet: [50, 100], raise: [100] })));
    expect(c.precision).toBe("half");
    expect(c).not.toHaveProperty("seed");
  });

  it.each([
    { typed: "75, 125", sent: [75, 100] },
    { typed: "100, 150%", sent: [100] },
    { typed: "33 66", sent: [33, 66] },
  ])("sizes above the pot are capped at the pot, as heads-up: $typed", ({ typed, sent }) => {
    const sizes = [0, 1].map(() => [0, 1, 2].map((s) => ({ bet: s === 2 ? typed : "50", raise: typed })));
    const c = threeWayConfig(buildSpot(threeDraft({ board: "AsKd7c", sizes })));
    expect([c.postflop.streets[2]?.bet, c.postflop.streets[2]?.raise, c.postflop.streets[0]?.bet]).toEqual([sent, sent, [50]]);
  });

  it("the cap is not rounded", () => {
    expect(threeWayConfig(buildSpot(threeDraft({ bigBlind: 3, rakeCap: 1 }))).rake.cap).toBe(1 / 3);
  });

  it("a spot without a third range sends an empty one", () => {
    expect(threeWayConfig(buildSpot({ ...defaultDraft(), board: "AsKd7c" })).ranges[2]).toBe("");
  });

  it("grades from the spot's abstraction", () => {
    const base = buildSpot(threeDraft());
    const cases: [string, typeof base.abstraction, { turn: number; river: number; everyRiver: boolean }][] = [
      ["none", undefined, { turn: 28, river: 56, everyRiver: false }],
      ["100 buckets", { ...base.abstraction!, buckets: 100 }, { turn: 28, river: 127, everyRiver: false }],
      ["10 buckets", { ...base.abstraction!, buckets: 10 }, { turn: 10, river: 20, everyRiver: false }],
      ["perfect texture", { ...base.abstraction!, buckets: 10, texture: "perfect" }, { turn: 10, river: 20, everyRiver: true }],
    ];
    for (const [name, abstraction, grades] of cases) {
      const spot = { ...base, abstraction };
      if (!abstraction) delete spot.abstraction;
      expect([name, threeWayConfig(spot).grades]).toEqual([name, grades]);
    }
  });
});

describe("paths", () => {
  it("splits into action steps and dealt cards", () => {
    const cases: [number[], number[], number[]][] = [
      [[], [], []],
      [[1, 0], [1, 0], []],
      [[1, 1, 1, -1, 2], [1, 1, 1, 0, 2], [0]],
      [[0, 0, 0, -52, 0, 0, 0, -13], [0, 0, 0, 0, 0, 0, 0, 0], [51, 12]],
    ];
    for (const [path, actions, cards] of cases) expect(splitPath(path)).toEqual({ actions, cards });
    expect(pathKey([1, -3, 0])).toBe("1,-3,0");
  });

  it("the engine's payload: count and steps, then count and cards", () => {
    expect(Array.from(new Uint32Array(pathPayload([1, 0], [7]).slice().buffer))).toEqual([2, 1, 0, 1, 7]);
  });
});

describe("node answers", () => {
  const base = { labels: ["Check", "Bet 3.3"], hands: 2, strategy: [0.25, 1, 0.75, 0], reach: [1, 0.5], values: [2, -1], scores: [9, 8] };

  it("decodes the header and the numeric block", () => {
    const n = decodeNode(nodeBytes({ ...base, player: 2, commit: [166, 166, 166], decisionsLocked: 4 }));
    expect(n.player).toBe(2);
    expect(n.labels).toEqual(["Check", "Bet 3.3"]);
    expect(n.commit).toEqual([166, 166, 166]);
    expect(n.decisionsLocked).toBe(4);
    expect(Array.from(n.strategy)).toEqual([0.25, 1, 0.75, 0]);
    expect(Array.from(n.reach)).toEqual([1, 0.5]);
    expect(Array.from(n.values)).toEqual([2, -1]);
    expect(Array.from(n.scores)).toEqual([9, 8]);
    expect(n.lockedHands).toBeNull();
  });

  it("lock flags are read exactly when H bytes follow the scores, whatever the count says", () => {
    const cases: [string, number, number[] | null, number[] | null][] = [
      ["locked hands", 1, [1, 0], [1, 0]],
      ["a lock of no hand", 0, [0, 0], [0, 0]],
      ["no lock", 0, null, null],
    ];
    for (const [name, locked, flags, want] of cases) {
      const n = decodeNode(nodeBytes({ ...base, locked, flags }));
      expect([name, n.lockedHands ? Array.from(n.lockedHands) : null]).toEqual([name, want]);
    }
  });

  it("answers of the wrong size are refused before anything is allocated", () => {
    const good = nodeBytes(base);
    const bad: [string, Uint8Array][] = [
      ["empty", new Uint8Array(0)],
      ["header cut", good.slice(0, 10)],
      ["block cut", good.slice(0, good.length - 1)],
      ["a stray byte", concatBytes([good, Uint8Array.of(1)])],
      ["a huge hand count", nodeBytes({ ...base, hands: 2 ** 31, strategy: [], reach: [], values: [], scores: [] })],
      ["not JSON", concatBytes([Uint8Array.of(2, 0, 0, 0), Uint8Array.of(0x7b, 0x7b)])],
    ];
    for (const [name, bytes] of bad) expect([name, () => decodeNode(bytes)]).toSatisfy(([, f]) => {
      try {
        (f as () => unknown)();
        return false;
      } catch (e) {
        return (e as Error).message === UNREADABLE_ANSWER;
      }
    });
  });

  it("seats, equities and hands", () => {
    const seats = decodeSeats(seatsBytes([{ reach: [1, 0.5], scores: [3, 4], values: [1.5, 2] }, { reach: [] }, { reach: [0.25] }]));
    expect(seats.map((s) => Array.from(s.reach))).toEqual([[1, 0.5], [], [0.25]]);
    expect(Array.from(seats[0]!.scores)).toEqual([3, 4]);
    expect(Array.from(seats[0]!.values)).toEqual([1.5, 2]);
    expect(() => decodeSeats(Uint8Array.of(5, 0, 0, 0, 1))).toThrow(UNREADABLE_ANSWER);
    const eq = decodeEquity(concatBytes([
      new Uint8Array(Uint32Array.of(1).buffer), new Uint8Array(Float32Array.of(0.5).buffer),
      new Uint8Array(Uint32Array.of(2).buffer), new Uint8Array(Float32Array.of(0.25, 1).buffer),
    ]));
    expect(eq.map((x) => Array.from(x))).toEqual([[0.5], [0.25, 1]]);
    const hands = decodeHands(concatBytes([Uint8Array.of(51, 50, 49, 48), new Uint8Array(Float32Array.of(0.5).buffer), Uint8Array.of(3, 2, 1, 0), new Uint8Array(Float32Array.of(1).buffer)]));
    expect(hands.count).toBe(2);
    expect(Array.from(hands.cards)).toEqual([51, 50, 49, 48, 3, 2, 1, 0]);
    expect(Array.from(hands.weights)).toEqual([0.5, 1]);
    expect(() => decodeHands(new Uint8Array(7))).toThrow(UNREADABLE_ANSWER);
  });
});

describe("engine methods", () => {
  it("post the operation with its payload; restore parses only after the last piece", async () => {
    const sent: [number, number[]][] = [];
    const engine = makeThreeWayEngine(async (op, payload) => {
      sent.push([op, Array.from(payload ?? [])]);
      return new TextEncoder().encode(op === 85 || op === 72 ? '{"iteration":3}' : "{}");
    });
    expect(await engine.restore(1, Uint8Array.of(9))).toBeNull();
    expect(await engine.restore(2, Uint8Array.of(8))).toEqual({ iteration: 3 });
    expect(await engine.restore(3, new Uint8Array(0))).toEqual({ iteration: 3 });
    await engine.iterate(400);
    await engine.saveTo("/a", Uint8Array.of(7, 7));
    await engine.baseline.from("/b", 12);
    expect(sent).toEqual([
      [85, [1, 9]],
      [85, [2, 8]],
      [85, [3]],
      [72, [144, 1, 0, 0]],
      [96, [2, 0, 0, 0, 7, 7, 47, 97]],
      [98, Array.from(new TextEncoder().encode('{"path":"/b","offset":12}'))],
    ]);
  });
});

/** A source over a table of fabricated nodes and seat answers, counting requests. */
function tableSource(nodes: Record<string, Uint8Array>, seats: Record<string, Uint8Array>) {
  const asked: string[] = [];
  const key = (a: number[], c: number[]) => `${a.join(",")}|${c.join(",")}`;
  return {
    asked,
    source: {
      node: async (a: number[], c: number[]) => {
        asked.push(`node ${key(a, c)}`);
        const b = nodes[key(a, c)];
        if (!b) throw new Error("There is no such line.");
        return decodeNode(b);
      },
      seats: async (a: number[], c: number[]) => {
        asked.push(`seats ${key(a, c)}`);
        return decodeSeats(seats[key(a, c)] ?? seatsBytes([{ reach: [1] }, { reach: [1] }, { reach: [1] }]));
      },
      hands: async () => decodeHands(new Uint8Array(8)),
    },
  };
}

describe("reader", () => {
  // Pot 10 chips at a big blind of 2: 500 hundredths, 166 each and 2 dead.
  const spot = buildSpot(threeDraft({ pot: 10, stack: 50, bigBlind: 2 }));
  const root = nodeBytes({ player: 0, labels: ["Check", "Bet 3.3"], hands: 1, commit: [166, 166, 166], nuts: 77 });
  const afterCheck = nodeBytes({ player: 1, labels: ["Check", "Bet 2"], hands: 1, commit: [166, 166, 166] });
  // Seat 1 bets 2 bb; seat 2 to act, calling closes nothing yet, then seat 0's call closes the flop.
  const facing = nodeBytes({ player: 2, labels: ["Fold", "Call", "Raise 8"], children: ["decision", "decision", "decision"], hands: 1, commit: [166, 366, 166] });
  const lastToCall = nodeBytes({ player: 0, labels: ["Fold", "Call"], children: ["fold", "card"], hands: 1, commit: [166, 366, 366] });
  const turn = nodeBytes({ player: 0, labels: ["Check"], hands: 1, commit: [366, 366, 366], locked: 1, flags: [1] });
  const nodes = {
    "|": root,
    "0|": afterCheck,
    "0,1|": facing,
    "0,1,1|": lastToCall,
    "0,1,1,1,0|5": turn,
  };

  it("the root in chips: pot, commitments and actions", async () => {
    const { source } = tableSource(nodes, { "|": seatsBytes([{ reach: [0.5] }, { reach: [0.25], values: [1.5] }, { reach: [0.125], values: [Infinity] }]) });
    const r = new ThreeWayReader(spot, source);
    const rec = await r.view([]);
    const meta = rec.meta as Record<string, unknown>;
    expect(meta.kind).toBe("decision");
    expect(meta.pot).toBe(10);
    expect(meta.commit).toEqual([0, 0, 0]);
    expect(meta.streetCommit).toEqual([0, 0, 0]);
    expect(meta.street).toBe(0);
    expect(meta.stack).toBe(50);
    expect(meta.nuts).toBe(77);
    expect(meta.locked).toBe(false);
    expect(meta.actions).toEqual([{ kind: "check", amount: 0 }, { kind: "bet", amount: 660 }]);
    expect(rec.reach.length).toBe(3);
    // The actor's figures come from the node, the others' from the seats answer.
    expect(Array.from(rec.reach[0]!)).toEqual([1]);
    expect(Array.from(rec.reach[1]!)).toEqual([0.25]);
    expect(Array.from(rec.ev[1]!)).toEqual([3]);
    expect(Number.isNaN(rec.ev[2 as 1]![0])).toBe(true);
    expect(Array.from(rec.actionEv).every(Number.isNaN)).toBe(true);
    expect(Array.from(rec.lockedHands)).toEqual([0]);
  });

  it("a call that closes the street: the chance node and its cards", async () => {
    const { source } = tableSource(nodes, {});
    const rec = await new ThreeWayReader(spot, source).view([0, 1, 1, 1]);
    const meta = rec.meta as Record<string, unknown>;
    expect(meta.kind).toBe("chance");
    expect(meta.player).toBe(0);
    // The caller is level with the largest commitment: 3 x 366 + 2 dead.
    expect(meta.pot).toBe((2 * (3 * 366 + 2)) / 100);
    expect(meta.commit).toEqual([4, 4, 4]);
    expect(meta.streetCommit).toEqual([4, 4, 4]);
    const board = [51, 45, 20]; // As Kd 7c
    expect(meta.board).toEqual(board);
    expect(meta.dealable).toEqual(Array.from({ length: 52 }, (_, c) => c).filter((c) => !board.includes(c)));
    expect(rec.strategy.length).toBe(0);
  });

  it("a fold ends with the folding seat's facts", async () => {
    const { source } = tableSource(nodes, {});
    const meta = (await new ThreeWayReader(spot, source).view([0, 1, 1, 0])).meta as Record<string, unknown>;
    expect([meta.kind, meta.dealable]).toEqual(["fold", []]);
  });

  it("a path ending in a dealt card reads as the decision after it, on a new street", async () => {
    const { source } = tableSource(nodes, {});
    const rec = await new ThreeWayReader(spot, source).view([0, 1, 1, 1, -6]);
    const meta = rec.meta as Record<string, unknown>;
    expect(meta.kind).toBe("decision");
    expect(meta.board).toEqual([51, 45, 20, 5]);
    expect(meta.street).toBe(1);
    expect(meta.streetCommit).toEqual([0, 0, 0]);
    expect(meta.commit).toEqual([4, 4, 4]);
    expect(meta.locked).toBe(true);
    expect(Array.from(rec.lockedHands)).toEqual([1]);
  });

  it("shapes and street starts are asked once", async () => {
    const { source, asked } = tableSource(nodes, {});
    const r = new ThreeWayReader(spot, source);
    await r.view([0, 1]);
    const before = asked.length;
    await r.streetBegan([0, 1, 1]);
    await r.shape([0, 1]);
    expect(asked.length).toBe(before);
    const meta = (await r.view([0, 1])).meta as Record<string, unknown>;
    expect(meta.streetCommit).toEqual([0, 4, 0]);
  });

  it("labels to actions", () => {
    expect(actionsOf(["Fold", "Call", "Raise 12.5", "Bet 0.333"], 2)).toEqual([
      { kind: "fold", amount: 0 }, { kind: "call", amount: 0 }, { kind: "raise", amount: 2500 }, { kind: "bet", amount: 67 },
    ]);
  });
});
