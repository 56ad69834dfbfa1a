// A synthetic three-action node for the benchmarks: random reach, play,
// scores and equities over hands of four different cards off a 2c2d2h board.
import type { NodeRecord } from "../solver/protocol";

export function benchNode(n: number, seed = 7): { node: NodeRecord; hands: Uint8Array; equity: Float32Array } {
  const next = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const reach = Float32Array.from({ length: n }, () => next());
  const strategy = new Float32Array(3 * n);
  for (let h = 0; h < n; h++) {
    const a = next(), b = next() * (1 - a);
    strategy[h] = a; strategy[n + h] = b; strategy[2 * n + h] = 1 - a - b;
  }
  const hands = new Uint8Array(4 * n);
  for (let h = 0; h < n; h++) {
    const used = new Set<number>();
    while (used.size < 4) used.add(3 + Math.floor(next() * 49));
    hands.set([...used], 4 * h);
  }
  const score = Uint32Array.from({ length: n }, () => (Math.floor(next() * 7) << 20) | (1 + Math.floor(next() * 1000)));
  const node = {
    path: [], meta: {}, reach: [reach, reach], mass: [reach, reach], ev: [Float32Array.from(reach, (r) => r - 0.5), reach],
    score: [score, score], strategy, actionEv: Float32Array.from(strategy, (s) => s - 0.3), lockedHands: new Uint8Array(n),
  } as unknown as NodeRecord;
  return { node, hands, equity: Float32Array.from(reach, () => next()) };
}
