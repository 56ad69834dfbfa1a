// Reads a MonkerSolver preflop save (".mkr", a ZIP archive) into a
// `PreflopSolution`, without the engine. Every failure is a sentence.
import { type SaveInput, type ZipEntry, openEntry, readDirectory, readEntry } from "./archive";
import {
  AFTER_FLOP,
  DAMAGED,
  NOT_A_SAVE,
  NO_ITERATIONS,
  UNKNOWN_LAYOUT,
  refuse,
} from "./messages";
import type { PreflopSolution } from "./solution";
import { readByteCodes, readDoubles } from "./strategies";
import { layoutOf, readTable, readTree } from "./tree";

export type { SaveInput } from "./archive";

const TREE_LIMIT = 512 * 1024 * 1024;
const SMALL_LIMIT = 1024;

const SEATS: Record<number, string[]> = {
  2: ["BTN", "BB"],
  3: ["SB", "BB", "BTN"],
  4: ["SB", "BB", "CO", "BTN"],
  5: ["SB", "BB", "HJ", "CO", "BTN"],
  6: ["SB", "BB", "UTG", "HJ", "CO", "BTN"],
};

/** The last `width` bytes of a small entry's first 1,024, or null when the entry is missing. */
async function smallEntry(input: SaveInput, entry: ZipEntry | undefined, width: number): Promise<DataView | null> {
  if (!entry) return null;
  const bytes = await readEntry(input, entry, SMALL_LIMIT);
  if (bytes.length < width) refuse(DAMAGED);
  return new DataView(bytes.buffer, bytes.byteOffset + bytes.length - width, width);
}

export async function readMonkerSave(input: SaveInput): Promise<PreflopSolution> {
  const entries = await readDirectory(input);
  const treeEntry = entries.get("tree");
  if (!treeEntry) refuse(NOT_A_SAVE);
  const tree = await readEntry(input, treeEntry, TREE_LIMIT);
  if (tree.length < 48) refuse(DAMAGED);

  const layout = layoutOf(tree);
  const treeView = new DataView(tree.buffer, tree.byteOffset, tree.byteLength);
  if (entries.has("board") || (layout === "older" && treeView.getInt32(32) !== 0)) refuse(AFTER_FLOP);
  const strategyEntry = entries.get(layout === "newer" ? "avg" : "storedstrategy0");
  if (!strategyEntry) refuse(UNKNOWN_LAYOUT);

  const table = readTable(tree, layout);
  const bigBlind = table.blinds[1] ?? 0;
  if (!(bigBlind > 0) || table.stacks.some((s) => !(s > 0))) refuse(DAMAGED);
  const { root, decisions, nodeCount } = readTree(tree, table);

  const iterations = await smallEntry(input, entries.get("iterations"), 8);
  if (!iterations) refuse(NO_ITERATIONS);
  const iterationCount = iterations.getBigInt64(0);
  if (iterationCount < 0n || iterationCount > BigInt(Number.MAX_SAFE_INTEGER)) refuse(DAMAGED);
  const rakePercent = (await smallEntry(input, entries.get("rakepercent"), 8))?.getFloat64(0) ?? 0;
  if (!Number.isFinite(rakePercent) || rakePercent < 0) refuse(DAMAGED);
  const rakeCap = (await smallEntry(input, entries.get("rakecap"), 4))?.getInt32(0) ?? 0;

  const reader = await openEntry(input, strategyEntry, layout === "older");
  let codes: Int8Array[];
  try {
    codes =
      layout === "newer"
        ? await readDoubles(reader, nodeCount, decisions)
        : await readByteCodes(reader, nodeCount, decisions);
  } finally {
    await reader.cancel();
  }

  const players = table.players;
  return {
    seats: SEATS[players] ?? [],
    blinds: table.blinds.map((b) => b / bigBlind),
    stacks: table.stacks.map((s) => s / bigBlind),
    ante: 0,
    rakePct: rakePercent * 100,
    rakeCap: rakeCap / bigBlind,
    iterations: Number(iterationCount),
    details: [],
    postflopOrder: players === 2 ? [1, 0] : Array.from({ length: players }, (_, s) => s),
    root,
    decisions: decisions.length,
    prepare: async () => undefined,
    frequency(node, move, row) {
      const code = codes[node.at]?.[row * node.moves.length + move] ?? 0;
      return (code + 100) / 200;
    },
  };
}
