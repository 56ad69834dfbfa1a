// Reading a three-action node at full ranges: on a flop each side holds
// C(49, 4) = 211,876 hands; 178,365 on a river; 27,089 in the example.
import { bench, describe } from "vitest";
import { benchNode } from "./benchNode";
import { handMask, handOrder, rangeFrequencies } from "./node";
import { nodeTable } from "./export";
import { readMeta, actionInfos } from "./node";

const meta = readMeta({ kind: "decision", player: 0, board: [0, 1, 2], pot: 20, commit: [0, 0], streetCommit: [0, 0], stack: 100,
  actions: [{ kind: "check" }, { kind: "bet", amount: 1000 }, { kind: "bet", amount: 2000 }] });

for (const [name, n] of [["flop", 211_876], ["river", 178_365], ["example", 27_089]] as const) {
  const { node, hands } = benchNode(n, 7);
  describe(`${name}, ${n} hands`, () => {
    bench("mask, frequencies and the three actions' orders", () => {
      const mask = handMask(node, 0, hands, null, meta);
      rangeFrequencies(node, 0, 3, mask);
      for (let a = 0; a < 3; a++) handOrder(node, 0, mask, a, "frequency");
    }, { iterations: 5, time: 0 });
    bench("node table", () => void nodeTable(node, hands, 0, actionInfos(meta), true), { iterations: 3, time: 0 });
  });
}
