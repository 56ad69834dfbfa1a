// The study figures of a three-action flop node at full ranges (211,876 hands
// a side), a river's 178,365 and the example's 27,089.
import { bench, describe } from "vitest";
import { classList } from "../core/handClasses";
import { benchNode } from "./benchNode";
import { bucketMask, cardSums, equityBuckets, strengthBins, strengthCurve } from "./study";


for (const [name, n] of [["flop", 211_876], ["river", 178_365], ["example", 27_089]] as const) {
  const { node, hands, equity } = benchNode(n, 11);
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
