// Compare at a flop's full ranges (211,876 hands a side): matching the hands
// of a baseline that lists them in another order, then the four sections.
import { bench, describe } from "vitest";
import { readMeta } from "../node";
import { benchNode } from "../benchNode";
import { actionInfos, handMask } from "../node";
import { changedHands, classRows, matchActions, matchHands, rangePlay, valuesHere, type Side } from "./compare";

const n = 211_876;
const now = benchNode(n, 11);
const other = benchNode(n, 12);
// The baseline's list runs backwards, each hand's cards turned round: matching must go by the cards.
const reversed = new Uint8Array(4 * n);
for (let h = 0; h < n; h++) for (let i = 0; i < 4; i++) reversed[4 * (n - 1 - h) + i] = now.hands[4 * h + 3 - i]!;
const actions = [{ kind: "check" }, { kind: "bet", amount: 500 }, { kind: "bet", amount: 1000 }];
const meta = readMeta({ kind: "decision", player: 0, board: [0, 1, 2], pot: 10, commit: [0, 0], streetCommit: [0, 0], stack: 100, actions });
const baseMeta = readMeta({ ...meta, actions: [{ kind: "check" }, { kind: "bet", amount: 500 }, { kind: "bet", amount: 750 }] });

const side = (node: typeof now.node, m: typeof meta, hands: Uint8Array): Side => ({
  node, meta: m, hands: [hands, hands], masks: [0, 1].map((p) => handMask(node, p, hands, null, m)),
});

describe(`compare, flop, ${n} hands`, () => {
  bench("matching and the four sections", () => {
    const a = side(now.node, meta, now.hands);
    const b = side(other.node, baseMeta, reversed);
    const handMatch = matchHands(now.hands, reversed);
    const match = matchActions(meta, baseMeta);
    valuesHere(a, b);
    rangePlay(a, b, actionInfos(meta), actionInfos(baseMeta), match);
    classRows(a, b, 0, "made", match);
    changedHands(a, b, 0, handMatch, match, "play");
  }, { iterations: 5, time: 0 });
  bench("matching only, lists in one order", () => {
    matchHands(now.hands, now.hands);
  }, { iterations: 5, time: 0 });
  bench("matching only, lists in another order", () => {
    matchHands(now.hands, reversed);
  }, { iterations: 5, time: 0 });
});
