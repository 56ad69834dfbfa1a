// The study figures of a three-action flop node at full ranges (211,876 hands
// a side), a river's 178,365 and the example's 27,089.
import { bench, describe } from "vitest";
import { classList } from "../core/handClasses";
import type { NodeRecord } from "../solver/protocol";
import { bucketMask, cardSums, equityBuckets, strengthBins, strengthCurve } from "./study";

function fakeNode(n: number): { node: NodeRecord; hands: Uint8Array; equity: Float32Array } {
  let seed = 11;
  const next = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const reach = Float32Array.from({ length: n }, () => next());
  const strategy = new Float32Array(3 * n);
  for (let h = 0; h < n; h++) {
    const a = next(), b = next() * (1 - a);
    strategy[h] = a; strategy[n + h] = b; strategy[2 * n + h] = 1 - a - b;
  }
  // Four different cards per hand, none of the board's 0, 1 and 2.
  const hands = new Uint8Array(4 * n);
  for (let h = 0; h < n; h++) {
    const used = new Set<number>();
    while (used.size < 4) used.add(3 + Math.floor(next() * 49));
    hands.set([...used], 4 * h);
  }
  const score = Uint32Array.from({ length: n }, () => (Math.floor(next() * 7) << 20) | Math.floor(next() * 1000));
  const node = {
    path: [], meta: {}, reach: [reach, reach], mass: [reach, reach], ev: [Float32Array.from(reach, (r) => r - 0.5), reach],
    score: [score, score], strategy, actionEv: strategy, lockedHands: new Uint8Array(n),
  } as unknown as NodeRecord;
  return { node, hands, equity: Float32Array.from(reach, () => next()) };
}

for (const [name, n] of [["flop", 211_876], ["river", 178_365], ["example", 27_089]] as const) {
  const { node, hands, equity } = fakeNode(n);
  const mask = new Uint8Array(n).fill(1);
  const board = [0, 1, 2];
  describe(`${name}, ${n} hands`, () => {
    bench("made and draw classes of both players", () => {
      for (let p = 0; p < 2; p++) {
        classList(hands, board, node.score[p === 0 ? 0 : 1], "made");
        classList(hands, board, node.score[p === 0 ? 0 : 1], "draw");
      }
    }, { iterations: 3, time: 0 });
    bench("strength bins, buckets, blockers and two curves", () => {
      strengthBins(node, 0, mask, equity, 3);
      equityBuckets(node, 0, mask, equity, 3);
      equityBuckets(node, 1, mask, equity, null);
      bucketMask(mask, equity, 2);
      cardSums(node, 0, mask, hands, 3);
      strengthCurve(equity, node.reach[0], node.mass[0], mask);
      strengthCurve(equity, node.reach[1], node.mass[1], mask);
    }, { iterations: 3, time: 0 });
  });
}
