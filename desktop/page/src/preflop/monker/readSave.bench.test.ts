// Figures for the notes, not a check: read time, bytes read and memory for
// large synthetic saves. Run with QUORVANTA_BENCH=1 npx vitest run readSave.bench
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { describe, it } from "vitest";
import { classTable } from "./classTable";
import { readMonkerSave } from "./readSave";
import { type FileTree, type SaveRecipe, countingInput, inflateForTests, saveEntries, writeZip } from "./testSaves";

const run = process.env["QUORVANTA_BENCH"] === "1";

/** A full collection before the baseline, so the fixture's garbage is not counted against the read. */
async function collect(): Promise<void> {
  setFlagsFromString("--expose-gc");
  const gc = runInNewContext("gc") as () => void;
  // Array buffers' memory is given back after the collection that finds them dead.
  for (let i = 0; i < 3; i++) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Fold or raise first, then n raises of nothing, each answered by a fold, a call or the next. */
function chain(n: number, first: FileTree = { after: 1 }): FileTree {
  let tree: FileTree = { kids: [[0, { after: 1 }], [1, { after: 1 }]] };
  tree = { kids: [[0, { after: 1 }], [1, { after: 3 }], [3, tree]] };
  for (let i = 1; i < n; i++) tree = { kids: [[0, { after: 1 }], [1, { after: 3 }], [40000, tree]] };
  return { kids: [[0, first], [40000, tree]] };
}

/** The save's file alone: what went into it is garbage before the baseline is taken. */
function saveFile(recipe: SaveRecipe, other: number): Uint8Array {
  const entries = saveEntries(recipe);
  if (other) entries.push({ name: "storedstrategy1", data: new Uint8Array(other).fill(7), method: 0 });
  return writeZip(entries);
}

async function measure(name: string, recipe: SaveRecipe, other = 0) {
  const bytes = saveFile(recipe, other);
  const { counter, input } = countingInput(bytes, 1 << 20);
  await collect();
  const base = process.memoryUsage();
  const baseline = base.heapUsed + base.arrayBuffers;
  let peak = 0;
  const sample = () => {
    const m = process.memoryUsage();
    peak = Math.max(peak, m.heapUsed + m.arrayBuffers - baseline);
  };
  const timer = setInterval(sample, 5);
  const start = performance.now();
  const s = await readMonkerSave(input);
  const ms = performance.now() - start;
  sample();
  clearInterval(timer);
  await collect();
  const after = process.memoryUsage();
  const kept = after.heapUsed + after.arrayBuffers - baseline;
  let codes = 0;
  const stack = [s.root];
  for (let node = stack.pop(); node; node = stack.pop()) {
    if (node.seat >= 0) codes += 16_432 * node.moves.length;
    for (const m of node.moves) stack.push(m.next);
  }
  const mb = (x: number) => (x / 1e6).toFixed(1);
  console.log(
    `${name}: ${s.decisions} decisions, file ${mb(bytes.length)} MB, read ${mb(counter.read)} MB in ${ms.toFixed(0)} ms, ` +
      `codes ${mb(codes)} MB, peak extra memory ${mb(peak)} MB, kept ${mb(kept)} MB`,
  );
}

describe.runIf(run)("save reader figures", () => {
  it("class table build", () => {
    const start = performance.now();
    classTable();
    console.log(`class table: ${(performance.now() - start).toFixed(0)} ms`);
  });

  const two = (layout: "newer" | "older"): SaveRecipe => ({
    layout,
    blinds: [50, 100],
    stacks: [100_000, 100_000],
    tree: chain(198),
    weights: (d, row, m) => ((row + d + m) % 7) + 0.5,
  });
  it.each(["newer", "older"] as const)("2 players, %s layout, a large unrelated entry", async (layout) => {
    inflateForTests();
    await measure(`2 players ${layout} (stored)`, { ...two(layout), method: 0 }, 50_000_000);
    await measure(`2 players ${layout} (deflated)`, two(layout), 50_000_000);
  }, 600_000);

  it("6 players, older layout", async () => {
    inflateForTests();
    // Four folds to the small blind, then the blinds' chain.
    let tree = chain(1996);
    for (let i = 0; i < 4; i++) tree = { kids: [[0, tree]] };
    await measure("6 players older (deflated)", {
      layout: "older",
      blinds: [50, 100, 0, 0, 0, 0],
      stacks: Array(6).fill(100_000),
      tree,
      weights: (d, row, m) => ((row + d + m) % 7) + 0.5,
    });
  }, 600_000);
});
