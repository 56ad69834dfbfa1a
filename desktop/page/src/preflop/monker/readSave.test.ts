import { beforeAll, describe, expect, it } from "vitest";
import { CLASSES } from "./classTable";
import { readMonkerSave } from "./readSave";
import { lineNodes, spotFromLine } from "./solution";
import {
  type FileTree,
  type SaveRecipe,
  codesOf,
  countingInput,
  defaultWeights,
  inflateForTests,
  saveEntries,
  writeSave,
  writeZip,
} from "./testSaves";

beforeAll(inflateForTests);

// Heads-up, blinds 50/100, stacks 10,000, in file order: fold, limp, raise
// 50% of the pot, all-in. The reader lists moves last to first.
const HEADS_UP: FileTree = {
  kids: [
    [0, { after: 1 }],
    [1, { kids: [[1, { after: 4 }]] }],
    [40050, { kids: [[0, { after: 1 }], [1, { after: 6 }]] }],
    [3, { kids: [[0, { after: 1 }], [1, { after: 1 }]] }],
  ],
};

const headsUp = (extra: Partial<SaveRecipe> = {}): SaveRecipe => ({
  layout: "newer",
  blinds: [50, 100],
  stacks: [10_000, 10_000],
  tree: HEADS_UP,
  rakePercent: 0.05,
  rakeCap: 300,
  iterations: 123_456,
  ...extra,
});

const read = (bytes: Uint8Array) => readMonkerSave(countingInput(bytes).input);

describe("readMonkerSave", () => {
  it.each(["newer", "older"] as const)("reads the heads-up %s-layout save's table, tree and money", async (layout) => {
    const s = await read(writeSave(headsUp({ layout })));
    expect(s.seats).toEqual(["BTN", "BB"]);
    expect(s.postflopOrder).toEqual([1, 0]);
    expect(s.blinds).toEqual([0.5, 1]);
    expect(s.stacks).toEqual([100, 100]);
    expect(s.rakePct).toBeCloseTo(5);
    expect(s.rakeCap).toBe(3);
    expect(s.iterations).toBe(123_456);
    expect(s.decisions).toBe(4);
    const root = s.root;
    expect(root.seat).toBe(0);
    expect(root.moves.map((m) => [m.kind, m.amount])).toEqual([
      ["allin", 100],
      ["raise", 2],
      ["call", 0.5],
      ["fold", 0],
    ]);
    // Pre-order over the reversed moves, after-flop nodes counted.
    expect(root.moves.map((m) => m.next.id)).toEqual([1, 4, 12, 17]);
    expect(root.size).toBe(18);
    const limp = root.moves[2]?.next;
    expect(limp?.seat).toBe(1);
    expect(limp?.moves.map((m) => m.kind)).toEqual(["check"]);
    expect(limp?.moves[0]?.next).toMatchObject({ seat: -1, toFlop: true, size: 4, invested: [1, 1] });
    expect(root.moves[0]?.next.moves.map((m) => [m.kind, m.amount])).toEqual([
      ["call", 99],
      ["fold", 0],
    ]);
  });

  it("gives a raise of 100% of the pot from the button as a raise to 3 big blinds", async () => {
    const tree: FileTree = { kids: [[0, { after: 1 }], [40100, { kids: [[0, { after: 1 }], [1, { after: 2 }]] }]] };
    const s = await read(writeSave(headsUp({ tree })));
    expect(s.root.moves[0]).toMatchObject({ kind: "raise", amount: 3 });
  });

  it.each(["newer", "older"] as const)("%s layout: frequencies follow the weights' shares", async (layout) => {
    const s = await read(writeSave(headsUp({ layout })));
    const nodes = [s.root, s.root.moves[1]?.next, s.root.moves[2]?.next];
    nodes.forEach((node, index) => {
      if (!node) throw new Error("missing node");
      for (const row of [0, 1, 777, CLASSES - 1]) {
        const values = node.moves.map((_, m) => defaultWeights(index === 0 ? 0 : index === 1 ? 2 : 3, row, m));
        const expected = codesOf(values).map((c) => (c + 100) / 200);
        expect(node.moves.map((_, m) => s.frequency(node, m, row))).toEqual(expected);
      }
    });
  });

  it("gives a class whose move weights sum to 0 a quarter for each of four moves", async () => {
    const s = await read(writeSave(headsUp({ weights: (_d, row, m) => (row === 9 ? 0 : m + 1) })));
    expect([0, 1, 2, 3].map((m) => s.frequency(s.root, m, 9))).toEqual([0.25, 0.25, 0.25, 0.25]);
    expect(s.frequency(s.root, 0, 10)).toBe(0.1);
  });

  it("reads the same solution from stored, deflated and ZIP64 archives", async () => {
    const recipe = headsUp();
    const plain = await read(writeSave({ ...recipe, method: 0 }));
    const forms = [
      writeSave({ ...recipe, method: 8 }, { zip64Record: true, comment: "made by hand" }),
      writeZip(saveEntries({ ...recipe, method: 0 }).map((e) => ({ ...e, zip64Extra: true, utf16Name: true }))),
    ];
    for (const bytes of forms) {
      const s = await read(bytes);
      expect(s.decisions).toBe(plain.decisions);
      expect(s.root.moves.map((m) => m.next.id)).toEqual(plain.root.moves.map((m) => m.next.id));
      expect(s.frequency(s.root, 1, 500)).toBe(plain.frequency(plain.root, 1, 500));
    }
  });

  it("reads a six-player tree where everyone folds to the big blind or it goes to the flop", async () => {
    // UTG, HJ, CO, BTN fold; SB completes and BB checks, or SB folds.
    const sbToAct: FileTree = { kids: [[0, { after: 1 }], [1, { kids: [[1, { after: 3 }]] }]] };
    let tree: FileTree = sbToAct;
    for (let i = 0; i < 4; i++) tree = { kids: [[0, tree]] };
    const recipe: SaveRecipe = {
      layout: "older",
      blinds: [50, 100, 0, 0, 0, 0],
      stacks: [10_000, 8_000, 10_000, 10_000, 10_000, 10_000],
      tree,
    };
    const s = await read(writeSave(recipe));
    expect(s.seats).toEqual(["SB", "BB", "UTG", "HJ", "CO", "BTN"]);
    expect(s.postflopOrder).toEqual([0, 1, 2, 3, 4, 5]);
    expect(lineNodes(s, [0, 0, 0, 0]).map((n) => n.seat)).toEqual([2, 3, 4, 5, 0]);
    const spot = await spotFromLine(s, [0, 0, 0, 0, 0, 0]);
    expect(spot).toMatchObject({ names: ["SB", "BB"], pot: 2, stack: 79, bigBlind: 1 });
    await expect(spotFromLine(s, [0, 0, 0, 0, 1])).rejects.toThrow("Everyone else folded, so there is no flop.");
  });
});

const setU16 = (at: number, value: number) => (t: Uint8Array) => {
  new DataView(t.buffer, t.byteOffset).setUint16(at, value);
  return t;
};
const setI32 = (at: number, value: number) => (t: Uint8Array) => {
  new DataView(t.buffer, t.byteOffset).setInt32(at, value);
  return t;
};

describe("refusals", () => {
  const older = (extra: Partial<SaveRecipe>) => writeSave(headsUp({ layout: "older", ...extra }));
  const newer = (extra: Partial<SaveRecipe>) => writeSave(headsUp(extra));
  const good = newer({});
  const endRecordAt = good.length - 22;
  const withEnd = (at: number, value: number) => {
    const b = good.slice();
    new DataView(b.buffer).setUint32(endRecordAt + at, value, true);
    return b;
  };
  const cases: [string, Uint8Array, string][] = [
    ["a short file", new Uint8Array(21), "This is not a MonkerSolver save."],
    ["no end record", new Uint8Array(5000).fill(7), "This is not a MonkerSolver save."],
    ["no tree entry", writeZip([{ name: "avg", data: new Uint8Array(10) }]), "This is not a MonkerSolver save."],
    ["a directory past the end", withEnd(16, good.length), "The file is damaged."],
    ["a ZIP64 mark without its locator", withEnd(16, 0xffffffff), "The file is damaged."],
    ["a cut file", good.subarray(0, good.length - 30), "This is not a MonkerSolver save."],
    [
      "an unknown packing",
      writeZip(saveEntries(headsUp()).map((e) => (e.name === "tree" ? { ...e, method: 12 } : e))),
      "The file is packed in a way this reader does not know.",
    ],
    ["a short tree", newer({ patchTree: (t) => t.slice(0, 40) }), "The file is damaged."],
    ["a board entry", newer({ board: true }), "This save starts after the flop. Use Open a MonkerSolver turn save instead."],
    ["an older save's board", older({ patchTree: setI32(32, 1) }), "This save starts after the flop. Use Open a MonkerSolver turn save instead."],
    ["no strategies", newer({ noStrategies: true }), "This save is laid out in a way this reader does not know."],
    ["an unknown header word", newer({ patchTree: setU16(6, 1) }), "This save is laid out in a way this reader does not know."],
    ["seven players", newer({ patchTree: setU16(4, 7) }), "This reader knows tables of two to six players."],
    ["one player (older)", older({ patchTree: setI32(20, 1) }), "This reader knows tables of two to six players."],
    ["a straddle", newer({ patchTree: setI32(20, 200) }), "This save has antes or a straddle, which this reader cannot place yet."],
    ["an ante", newer({ patchTree: setU16(26, 10) }), "This save has antes or a straddle, which this reader cannot place yet."],
    ["an older ante", older({ patchTree: setI32(36, 10) }), "This save has antes or a straddle, which this reader cannot place yet."],
    ["a big blind of 0", newer({ blinds: [0, 0] }), "The file is damaged."],
    ["a stack of 0", older({ stacks: [10_000, 0] }), "The file is damaged."],
    ["an unknown move code", newer({ tree: { kids: [[2, { after: 1 }]] } }), "This save has a betting tree this reader does not know."],
    ["a decision without moves", newer({ tree: { kids: [[1, { kids: [] }]] } }), "This save has a betting tree this reader does not know."],
    ["a cut tree", newer({ patchTree: (t) => t.slice(0, 48), tree: deepTree(40) }), "The file is damaged."],
    ["no iteration count", newer({ iterations: null }), "This save has no iteration count; it may be incomplete."],
    ["a wrong node count", newer({ patchStrategies: setI32(24, 5) }), "The strategies in this save do not fit its betting tree."],
    ["an older wrong node count", older({ patchStrategies: setI32(6, 5) }), "The strategies in this save do not fit its betting tree."],
    ["cut strategies", newer({ patchStrategies: (b) => b.slice(0, 29) }), "The strategies in this save do not fit its betting tree."],
    ["older cut strategies", older({ patchStrategies: (b) => b.slice(0, 10) }), "The strategies in this save do not fit its betting tree."],
    ["a wrong array class", newer({ patchStrategies: setU16(33, 0x5b49) }), "The file is damaged."],
  ];
  it.each(cases)("%s", async (_name, bytes, sentence) => {
    await expect(read(bytes)).rejects.toThrow(new Error(sentence));
  });

  it("refuses strategies beyond 2 GiB by their size, before reading them", async () => {
    // 140,000 decisions of one move each: 2.14 GiB of codes.
    const { counter, input } = countingInput(writeSave(headsUp({ tree: deepTree(140_000), strategyData: new Uint8Array(1 << 20), method: 0 })));
    await expect(readMonkerSave(input)).rejects.toThrow(
      "This save's strategies need more than 2 GiB of memory, more than this reader can hold.",
    );
    // The tail and the tree are read; the strategies are not.
    expect(counter.read).toBeLessThan(input.size / 2);
  }, 120_000);

  it("walks a tree deeper than any call stack", async () => {
    // The tree is read whole before the strategies, which are left out here.
    const bytes = writeSave(headsUp({ tree: deepTree(100_000), strategyData: new Uint8Array(64) }));
    await expect(read(bytes)).rejects.toThrow("The file is damaged.");
  }, 120_000);
});

/** n decisions in a row, each a raise of nothing; the last one checks through. */
function deepTree(n: number): FileTree {
  let tree: FileTree = { kids: [[1, { after: 1 }]] };
  for (let i = 1; i < n; i++) tree = { kids: [[40000, tree]] };
  return tree;
}
