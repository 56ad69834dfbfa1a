// Reading a three-action node at full ranges: on a flop each side holds
// C(49, 4) = 211,876 hands; 178,365 on a river; 27,089 in the example.
import { bench, describe } from "vitest";
import type { NodeRecord } from "../solver/protocol";
import { handMask, handOrder, rangeFrequencies } from "./node";
import { nodeTable } from "./export";
import { readMeta, actionInfos } from "./node";

function fakeNode(n: number): { node: NodeRecord; hands: Uint8Array } {
  let seed = 7;
  const next = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const reach = Float32Array.from({ length: n }, () => next());
  const strategy = new Float32Array(3 * n);
  for (let h = 0; h < n; h++) {
    const a = next(), b = next() * (1 - a);
    strategy[h] = a; strategy[n + h] = b; strategy[2 * n + h] = 1 - a - b;
  }
  const node = {
    path: [], meta: {},
    reach: [reach, reach], mass: [reach, reach],
    ev: [Float32Array.from(reach, (r) => r - 0.5), reach],
    score: [Uint32Array.from({ length: n }, () => 1 + Math.floor(next() * 7_000_000)), new Uint32Array(n)],
    strategy, actionEv: Float32Array.from(strategy, (s) => s - 0.3), lockedHands: new Uint8Array(n),
  } as unknown as NodeRecord;
  return { node, hands: Uint8Array.from({ length: 4 * n }, (_, i) => i % 52) };
}

const meta = readMeta({ kind: "decision", player: 0, board: [0, 1, 2], pot: 20, commit: [0, 0], streetCommit: [0, 0], stack: 100,
  actions: [{ kind: "check" }, { kind: "bet", amount: 1000 }, { kind: "bet", amount: 2000 }] });

for (const [name, n] of [["flop", 211_876], ["river", 178_365], ["example", 27_089]] as const) {
  const { node, hands } = fakeNode(n);
  describe(`${name}, ${n} hands`, () => {
    bench("mask, frequencies and the three actions' orders", () => {
      const mask = handMask(node, 0, hands, null, meta);
      rangeFrequencies(node, 0, 3, mask);
      for (let a = 0; a < 3; a++) handOrder(node, 0, mask, a, "frequency");
    }, { iterations: 5, time: 0 });
    bench("node table", () => void nodeTable(node, hands, 0, actionInfos(meta), true), { iterations: 3, time: 0 });
  });
}
