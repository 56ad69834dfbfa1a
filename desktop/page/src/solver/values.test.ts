import { describe, expect, it } from "vitest";
import { buildSpot, defaultDraft } from "../core/spot";
import { rangeValue } from "../postflop/node";
import { ThreeWayReader } from "../threeway/reader";
import type { EngineNode, SeatBlock } from "../threeway/engine";
import { utf8 } from "../transport/frame";
import type { NodeRecord, Path } from "./protocol";
import { decodeNode } from "./session";

// A small game played out in the test with the engine's way of counting: a
// hand's value is what it ends with minus every chip its player put in since
// the spot began (the starting pot goes to the winner). Each node record is
// then made as the engine would answer it, read by the page's own readers,
// and checked for what a player reads: a fold now is worth 0, and without
// rake the players' range values add up to the pot at the node.

type Act = { label: string; kind: "fold" | "check" | "call" | "bet" | "raise"; to: Tree };
type Tree = { player: number; commit: number[]; acts: Act[] } | { end: true; commit: number[] };

const isEnd = (t: Tree): t is { end: true; commit: number[] } => "end" in t;

/** One decision: the actor's moves; a move's `put` is the actor's commitment after it (the others keep theirs). */
function decide(player: number, commit: number[], acts: [string, Act["kind"], (c: number[]) => Tree][]): Tree {
  return {
    player,
    commit,
    acts: acts.map(([label, kind, child]) => ({ label, kind, to: child(commit) })),
  };
}
const put = (commit: number[], p: number, amount: number) => commit.map((c, i) => (i === p ? amount : c));
const end = (commit: number[]): Tree => ({ end: true, commit });

/** A deterministic mixed strategy per decision and hand. */
function sigma(at: string, hand: number, k: number, count: number): number {
  const weight = (j: number) => 1 + ((at.length * 7 + hand * 5 + j * 3) % 4);
  let total = 0;
  for (let j = 0; j < count; j++) total += weight(j);
  return weight(k) / total;
}

interface Game {
  pot: number;
  strength: number[][];
  start: number[][];
  tree: Tree;
}

function nodeAt(g: Game, path: number[]): { node: Tree; folded: Set<number>; reach: number[][] } {
  let node = g.tree;
  const folded = new Set<number>();
  const reach = g.start.map((r) => [...r]);
  path.forEach((k, i) => {
    if (isEnd(node)) throw new Error("a path past the end");
    const at = path.slice(0, i).join(",");
    const here = node;
    reach[here.player] = reach[here.player]!.map((r, h) => r * sigma(at, h, k, here.acts.length));
    if (here.acts[k]!.kind === "fold") folded.add(here.player);
    node = here.acts[k]!.to;
  });
  return { node, folded, reach };
}

/** Every player's value of one deal of hands below a node, counted from the spot's start. */
function outcome(g: Game, node: Tree, at: string, folded: Set<number>, hands: number[]): number[] {
  if (isEnd(node)) {
    const n = node.commit.length;
    const live = [...Array(n).keys()].filter((p) => !folded.has(p));
    const best = Math.max(...live.map((p) => g.strength[p]![hands[p]!]!));
    const winners = live.filter((p) => g.strength[p]![hands[p]!] === best);
    const total = g.pot + node.commit.reduce((a, b) => a + b, 0);
    return node.commit.map((c, p) => (winners.includes(p) ? total / winners.length : 0) - c);
  }
  const sum = new Array<number>(node.commit.length).fill(0);
  node.acts.forEach((a, k) => {
    const s = sigma(at, hands[node.player]!, k, node.acts.length);
    const next = a.kind === "fold" ? new Set([...folded, node.player]) : folded;
    outcome(g, a.to, at === "" ? String(k) : `${at},${k}`, next, hands).forEach((v, p) => (sum[p]! += s * v));
  });
  return sum;
}

/** Every deal of one hand per player. */
function deals(sizes: number[]): number[][] {
  return sizes.reduce<number[][]>((all, n) => all.flatMap((d) => [...Array(n).keys()].map((h) => [...d, h])), [[]]);
}

/** Per player and hand, the engine's value at `path`: the mean over the others' hands weighted by their reach there. */
function engineValues(g: Game, path: number[], from: Tree = nodeAt(g, path).node): number[][] {
  const { folded, reach } = nodeAt(g, path);
  const at = path.join(",");
  const sums = g.start.map((r) => r.map(() => 0));
  const weights = g.start.map((r) => r.map(() => 0));
  for (const d of deals(g.start.map((r) => r.length))) {
    const v = outcome(g, from, at, folded, d);
    d.forEach((h, p) => {
      const w = d.reduce((x, hq, q) => (q === p ? x : x * reach[q]![hq]!), 1);
      sums[p]![h]! += w * v[p]!;
      weights[p]![h]! += w;
    });
  }
  return sums.map((s, p) => s.map((x, h) => (weights[p]![h]! > 0 ? x / weights[p]![h]! : NaN)));
}

const f32 = (xs: number[]) => new Uint8Array(Float32Array.from(xs).buffer);
const u32 = (xs: number[]) => new Uint8Array(Uint32Array.from(xs).buffer);

/** Operation 9's answer for a heads-up node, as the engine writes it. */
function headsUpAnswer(g: Game, path: number[]): Uint8Array {
  const { node, folded, reach } = nodeAt(g, path);
  const ev = engineValues(g, path);
  const decision = !isEnd(node);
  const kind = decision ? "decision" : folded.size > 0 ? "fold" : "showdown";
  const actor = decision ? node.player : folded.size > 0 ? [...folded][0]! : 0;
  const actions = decision ? node.acts : [];
  const actionEv = actions.flatMap((_, k) => engineValues(g, [...path, k])[actor]!);
  const strategy = actions.flatMap((_, k) => reach[actor]!.map((__, h) => sigma(path.join(","), h, k, actions.length)));
  const mass = [reach[1]!.reduce((a, b) => a + b, 0), reach[0]!.reduce((a, b) => a + b, 0)];
  const meta = {
    kind, player: actor, street: 0, board: [], pot: g.pot + node.commit[0]! + node.commit[1]!, commit: node.commit, streetCommit: node.commit, stack: 90,
    nuts: 0, locked: false, aim: [], aimable: true, profiled: false, aimBase: [], actions: actions.map((a) => ({ kind: a.kind })), dealable: [],
  };
  const blocks = [
    utf8(JSON.stringify(meta)),
    f32(reach[0]!), f32(reach[1]!),
    f32(reach[0]!.map(() => mass[0]!)), f32(reach[1]!.map(() => mass[1]!)),
    f32(ev[0]!), f32(ev[1]!),
    u32(reach[0]!.map(() => 1)), u32(reach[1]!.map(() => 1)),
    f32(strategy), f32(actionEv),
    new Uint8Array(0),
  ];
  const out: number[] = [];
  for (const b of blocks) out.push(...u32([b.length]), ...b);
  return Uint8Array.from(out);
}

const all = (n: number) => new Uint8Array(n).fill(1);

/** What a player reads at a node: each range's value and, at a decision, the fold's value per hand. */
function read(node: NodeRecord) {
  const values = node.ev.map((ev, p) => rangeValue(node, p, all(ev.length)).ev);
  const meta = node.meta as { kind: string; player: number; pot: number; actions: { kind: string }[] };
  const fold = meta.kind === "decision" ? meta.actions.findIndex((a) => a.kind === "fold") : -1;
  const n = node.reach[meta.player]?.length ?? 0;
  return {
    sum: values.reduce((a, b) => a + b, 0),
    pot: meta.pot,
    foldValues: fold < 0 ? [] : Array.from(node.actionEv.subarray(fold * n, fold * n + n)),
    foldedValues: meta.kind === "fold" ? Array.from(node.ev[meta.player] ?? []) : [],
  };
}

// Heads-up: pot 20, stacks 90. OOP bets 15; IP folds, calls or raises to 60; the next street after a call; all-ins.
const headsUp: Game = {
  pot: 20,
  strength: [[1, 4, 6], [2, 3, 5]],
  start: [[1, 0.5, 0.8], [0.7, 1, 0.6]],
  tree: decide(0, [0, 0], [
    ["Check", "check", (c) => decide(1, c, [
      ["Check", "check", end],
      ["Bet 20", "bet", (c) => decide(0, put(c, 1, 20), [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 0, 20))]])],
    ])],
    ["Bet 15", "bet", (c) => decide(1, put(c, 0, 15), [
      ["Fold", "fold", end],
      ["Call", "call", (c) => decide(0, put(c, 1, 15), [
        ["Check", "check", end],
        ["All-in", "bet", (c) => decide(1, put(c, 0, 90), [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 1, 90))]])],
      ])],
      ["Raise 60", "raise", (c) => decide(0, put(c, 1, 60), [
        ["Fold", "fold", end],
        ["Call", "call", (c) => end(put(c, 0, 60))],
        ["All-in", "raise", (c) => decide(1, put(c, 0, 90), [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 1, 90))]])],
      ])],
    ])],
  ]),
};

describe("values count from the node on, folding now worth 0", () => {
  it.each([
    { name: "the root", path: [], pot: 20, folds: false },
    { name: "facing a check's bet", path: [0, 1], pot: 40, folds: true },
    { name: "facing a bet", path: [1], pot: 35, folds: true },
    { name: "facing a raise", path: [1, 2], pot: 95, folds: true },
    { name: "the next street after a call", path: [1, 1], pot: 50, folds: false },
    { name: "facing an all-in on the next street", path: [1, 1, 1], pot: 125, folds: true },
    { name: "facing an all-in over a raise", path: [1, 2, 2], pot: 170, folds: true },
    { name: "after a fold to the raise", path: [1, 2, 0], pot: 95, folds: true },
    { name: "after a fold to the all-in", path: [1, 1, 1, 0], pot: 125, folds: true },
    { name: "a showdown after the all-in is called", path: [1, 2, 2, 1], pot: 200, folds: false },
  ])("heads-up: $name", ({ path, pot, folds }) => {
    const r = read(decodeNode(path, headsUpAnswer(headsUp, path)));
    expect(r.pot).toBe(pot);
    expect(r.sum).toBeCloseTo(pot, 3);
    for (const v of [...r.foldValues, ...r.foldedValues]) expect(v).toBeCloseTo(0, 5);
    expect(r.foldValues.length + r.foldedValues.length).toBe(folds ? 3 : 0);
  });

  // Three players: pot 30 (10 a seat), stacks 90, big blind 1. Values exist at flop decisions only.
  const threeWay: Game = {
    pot: 30,
    strength: [[1, 6], [4, 2], [3, 5]],
    start: [[1, 0.6], [0.8, 1], [0.5, 0.9]],
    tree: decide(0, [0, 0, 0], [
      ["Check", "check", (c) => decide(1, c, [["Check", "check", (c) => decide(2, c, [["Check", "check", end]])]])],
      ["Bet 15", "bet", (c) => decide(1, put(c, 0, 15), [
        ["Fold", "fold", (c) => decide(2, c, [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 2, 15))]])],
        ["Call", "call", (c) => decide(2, put(c, 1, 15), [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 2, 15))]])],
        ["Raise 60", "raise", (c) => decide(2, put(c, 1, 60), [
          ["Fold", "fold", (c) => decide(0, c, [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 0, 60))]])],
          ["All-in", "raise", (c) => decide(0, put(c, 2, 90), [
            ["Fold", "fold", (c) => decide(1, c, [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 1, 90))]])],
            ["Call", "call", (c) => decide(1, put(c, 0, 90), [["Fold", "fold", end], ["Call", "call", (c) => end(put(c, 1, 90))]])],
          ])],
        ])],
      ])],
    ]),
  };

  /** The three-way engine's answers: amounts in hundredths of a big blind with a third of the pot on each seat, values in big blinds. */
  function threeWaySource(g: Game) {
    const share = (100 * g.pot) / 3;
    const node = async (actions: number[]): Promise<EngineNode> => {
      const { node: n, reach } = nodeAt(g, actions);
      if (isEnd(n)) throw new Error("That line does not end at a decision.");
      const ev = engineValues(g, actions);
      return {
        player: n.player, labels: n.acts.map((a) => a.label), children: n.acts.map((a) => (isEnd(a.to) ? "showdown" : "decision")),
        hands: reach[n.player]!.length, commit: n.commit.map((c) => share + 100 * c), nuts: 0, locked: 0, aim: [], aimBase: [], decisionsLocked: 0,
        strategy: Float32Array.from(n.acts.flatMap((_, k) => reach[n.player]!.map((__, h) => sigma(actions.join(","), h, k, n.acts.length)))),
        reach: Float32Array.from(reach[n.player]!), values: Float32Array.from(ev[n.player]!), scores: new Uint32Array(reach[n.player]!.length).fill(1),
        lockedHands: null,
      };
    };
    const seats = async (actions: number[]): Promise<SeatBlock[]> => {
      const { reach } = nodeAt(g, actions);
      const ev = engineValues(g, actions);
      return reach.map((r, p) => ({ reach: Float32Array.from(r), scores: new Uint32Array(r.length).fill(1), values: Float32Array.from(ev[p]!) }));
    };
    return { node, seats, hands: async () => { throw new Error("not asked"); } };
  }

  it.each([
    { name: "the root", path: [], pot: 30 },
    { name: "facing a bet", path: [1], pot: 45 },
    { name: "facing a bet and a call", path: [1, 1], pot: 60 },
    { name: "facing a bet after a fold", path: [1, 0], pot: 45 },
    { name: "facing a raise", path: [1, 2], pot: 105 },
    { name: "facing an all-in over a raise", path: [1, 2, 1], pot: 195 },
    { name: "facing an all-in and a call", path: [1, 2, 1, 1], pot: 270 },
  ])("three players: $name", async ({ path, pot }) => {
    const spot = buildSpot({ ...defaultDraft(), board: "AsKd7c", players: 3, third: "AA", pot: 30, stack: 90, bigBlind: 1 });
    const reader = new ThreeWayReader(spot, threeWaySource(threeWay) as never);
    const node = await reader.view(path as Path);
    const r = read(node);
    expect(r.pot).toBeCloseTo(pot, 6);
    expect(r.sum).toBeCloseTo(pot, 3);
    // A seat that folded earlier has nothing at stake: its value is 0 however it would have played.
    const meta = node.meta as { commit: number[] };
    const { folded } = nodeAt(threeWay, path);
    for (const p of folded) for (const v of node.ev[p] ?? []) expect([p, v]).toEqual([p, expect.closeTo(0, 5)]);
    expect(meta.commit.reduce((a, b) => a + b, 0) + 30).toBeCloseTo(pot, 6);
  });
});
