// Test helper: writes synthetic MonkerSolver saves from the format as this
// reader understands it, so tests never need a real save. Node only.
import { Duplex } from "node:stream";
import { createInflate, createInflateRaw, deflateRawSync, deflateSync } from "node:zlib";
import { CLASSES } from "./classTable";
import { type Inflater, useInflater } from "./inflate";

/** A betting tree as the file holds it: children in file order, or an end with its after-flop node count. */
export type FileTree = { kids: [number, FileTree][] } | { after: number };

export interface SaveRecipe {
  layout: "newer" | "older";
  /** Per seat, file units (the newer layout keeps only the first two). */
  blinds: number[];
  stacks: number[];
  tree: FileTree;
  /** Weight of a move for a class at the nth decision in pre-order (moves in the reader's order). */
  weights?: (decision: number, row: number, move: number) => number;
  rakePercent?: number;
  rakeCap?: number;
  /** null leaves the entry out. */
  iterations?: number | null;
  board?: boolean;
  method?: 0 | 8;
  /** Changes the tree entry after it is written (header fields, cuts). */
  patchTree?: (tree: Uint8Array) => Uint8Array;
  /** Changes the strategy entry's content (before the zlib layer of the older layout). */
  patchStrategies?: (bytes: Uint8Array) => Uint8Array;
  /** Leaves out the strategy entry. */
  noStrategies?: boolean;
  /** The strategy entry's content as given, in place of the one written from the tree. */
  strategyData?: Uint8Array;
}

export interface EntryRecipe {
  name: string;
  data: Uint8Array;
  method?: 0 | 8 | number;
  utf16Name?: boolean;
  /** Sizes and offset stored as 0xFFFFFFFF with the id-1 extra field. */
  zip64Extra?: boolean;
}

export interface ZipOptions {
  zip64Record?: boolean;
  comment?: string;
  /** Bytes written before the first entry (more than the directory search covers, say). */
  lead?: number;
}

class Writer {
  private bytes = new Uint8Array(1024);
  length = 0;
  private room(n: number) {
    if (this.length + n <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(this.length + n, this.bytes.length * 2));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
  }
  private view(n: number) {
    this.room(n);
    const v = new DataView(this.bytes.buffer, this.length, n);
    this.length += n;
    return v;
  }
  u8(x: number) {
    this.view(1).setUint8(0, x);
    return this;
  }
  u16(x: number, little = false) {
    this.view(2).setUint16(0, x, little);
    return this;
  }
  u32(x: number, little = false) {
    this.view(4).setUint32(0, x >>> 0, little);
    return this;
  }
  i32(x: number) {
    this.view(4).setInt32(0, x);
    return this;
  }
  u64(x: number, little = false) {
    this.view(8).setBigUint64(0, BigInt(x), little);
    return this;
  }
  f64(x: number) {
    this.view(8).setFloat64(0, x);
    return this;
  }
  raw(b: Uint8Array) {
    this.room(b.length);
    this.bytes.set(b, this.length);
    this.length += b.length;
    return this;
  }
  done() {
    return this.bytes.slice(0, this.length);
  }
}

/** Nodes of each subtree, after-flop nodes included; iterative, as trees may be deep. */
function sizes(tree: FileTree): Map<FileTree, number> {
  const out = new Map<FileTree, number>();
  const stack: [FileTree, boolean][] = [[tree, false]];
  for (let top = stack.pop(); top; top = stack.pop()) {
    const [t, seen] = top;
    if ("after" in t) out.set(t, t.after);
    else if (seen) out.set(t, 1 + t.kids.reduce((s, [, k]) => s + (out.get(k) ?? 0), 0));
    else {
      stack.push([t, true]);
      for (const [, k] of t.kids) stack.push([k, false]);
    }
  }
  return out;
}

/** Pre-order over the reader's move order (the file's reversed): ids and decisions. */
function numbering(tree: FileTree) {
  const size = sizes(tree);
  const decisions: { id: number; moves: number }[] = [];
  const stack: [FileTree, number][] = [[tree, 0]];
  for (let top = stack.pop(); top; top = stack.pop()) {
    const [t, id] = top;
    if ("after" in t) continue;
    decisions.push({ id, moves: t.kids.length });
    let next = id + 1;
    const kids: [FileTree, number][] = [];
    for (const [, kid] of [...t.kids].reverse()) {
      kids.push([kid, next]);
      next += size.get(kid) ?? 0;
    }
    stack.push(...kids.reverse());
  }
  return { nodeCount: size.get(tree) ?? 0, decisions };
}

function writeTree(w: Writer, tree: FileTree) {
  // Items are subtrees to write or move codes to write before them.
  const stack: (FileTree | number)[] = [tree];
  for (let top = stack.pop(); top !== undefined; top = stack.pop()) {
    if (typeof top === "number") {
      w.u16(top);
      continue;
    }
    if ("after" in top) {
      // An after-flop subtree of n nodes, as a chain.
      for (let i = 0; i < top.after; i++) {
        w.u16(i + 1 < top.after ? 1 : 0);
        if (i + 1 < top.after) w.u16(7);
      }
      continue;
    }
    w.u16(top.kids.length);
    for (let k = top.kids.length - 1; k >= 0; k--) {
      const [code, kid] = top.kids[k] ?? [0, { after: 1 }];
      stack.push(kid, code);
    }
  }
}

export function treeEntry(recipe: SaveRecipe): Uint8Array {
  const w = new Writer();
  const players = recipe.blinds.length;
  if (recipe.layout === "newer") {
    w.u16(0xfeff).u16(0).u16(players).u16(0).u32(0);
    w.i32(recipe.blinds[0] ?? 0).i32(recipe.blinds[1] ?? 0).i32(0);
    for (let s = 0; s < players; s++) w.u16(0);
    for (const stack of recipe.stacks) w.u16(stack / 1000);
  } else {
    for (let i = 0; i < 10; i++) w.i32(i === 5 ? players : 0);
    for (const b of recipe.blinds) w.i32(b);
    for (const s of recipe.stacks) w.i32(s);
  }
  writeTree(w, recipe.tree);
  while (w.length < 64) w.u8(0);
  const tree = w.done();
  return recipe.patchTree ? recipe.patchTree(tree) : tree;
}

export const defaultWeights = (decision: number, row: number, move: number) => ((row * 7 + move * 3 + decision) % 5) * 0.5;

/** The codes a class gets from its move weights. */
export function codesOf(values: readonly number[]): number[] {
  const sum = values.reduce((a, b) => a + b, 0);
  return values.map((v) => (sum > 0 ? Math.round((v / sum) * 200) - 100 : Math.round(200 / values.length) - 100));
}

function classDesc(w: Writer, name: string, first: boolean) {
  if (!first) return w.u8(0x71).u32(0x7e0002);
  w.u8(0x72).u16(name.length).raw(new TextEncoder().encode(name));
  return w.raw(new Uint8Array(13));
}

export function strategyEntry(recipe: SaveRecipe): Uint8Array {
  const { nodeCount, decisions } = numbering(recipe.tree);
  const weights = recipe.weights ?? defaultWeights;
  const w = new Writer();
  w.u32(0xaced0005);
  const byId = new Map(decisions.map((d, i) => [d.id, { ...d, index: i }]));
  let first = true;
  if (recipe.layout === "newer") {
    w.u8(0x75);
    classDesc(w, "[[D", true);
    w.u32(nodeCount + 1).u8(0x70);
  } else {
    w.u8(0x77).u8(4).u32(nodeCount + 1);
  }
  for (let id = 0; id < nodeCount; id++) {
    const d = byId.get(id);
    if (!d) {
      w.u8(0x70);
      continue;
    }
    w.u8(0x75);
    classDesc(w, recipe.layout === "newer" ? "[D" : "[B", first);
    first = false;
    w.u32(CLASSES * d.moves);
    for (let row = 0; row < CLASSES; row++) {
      const values = Array.from({ length: d.moves }, (_, m) => weights(d.index, row, m));
      if (recipe.layout === "newer") for (const v of values) w.f64(v);
      else for (const c of codesOf(values)) w.u8(c & 0xff);
    }
  }
  const bytes = recipe.patchStrategies ? recipe.patchStrategies(w.done()) : w.done();
  return recipe.layout === "newer" ? bytes : new Uint8Array(deflateSync(bytes));
}

const big64 = (x: number) => new Writer().u64(x).done();
const big32 = (x: number) => new Writer().i32(x).done();
const f64 = (x: number) => new Writer().f64(x).done();

export function saveEntries(recipe: SaveRecipe): EntryRecipe[] {
  const method = recipe.method ?? 8;
  const entries: EntryRecipe[] = [{ name: "tree", data: treeEntry(recipe), method }];
  if (!recipe.noStrategies)
    entries.push({ name: recipe.layout === "newer" ? "avg" : "storedstrategy0", data: recipe.strategyData ?? strategyEntry(recipe), method });
  if (recipe.rakePercent !== undefined) entries.push({ name: "rakepercent", data: f64(recipe.rakePercent), method });
  if (recipe.rakeCap !== undefined) entries.push({ name: "rakecap", data: big32(recipe.rakeCap), method });
  if (recipe.iterations !== null) entries.push({ name: "iterations", data: big64(recipe.iterations ?? 1000), method });
  if (recipe.board) entries.push({ name: "board", data: new Uint8Array([1, 2, 3]), method });
  return entries;
}

export function writeSave(recipe: SaveRecipe, options: ZipOptions = {}): Uint8Array {
  return writeZip(saveEntries(recipe), options);
}

function nameBytes(e: EntryRecipe): Uint8Array {
  if (!e.utf16Name) return new TextEncoder().encode(e.name);
  const w = new Writer().u16(0xfeff);
  for (const ch of e.name) w.u16(ch.charCodeAt(0));
  return w.done();
}

export function writeZip(entries: EntryRecipe[], options: ZipOptions = {}): Uint8Array {
  const w = new Writer();
  if (options.lead) w.raw(new Uint8Array(options.lead));
  const central = new Writer();
  for (const e of entries) {
    const packed = e.method === 8 ? new Uint8Array(deflateRawSync(e.data)) : e.data;
    const name = nameBytes(e);
    const offset = w.length;
    const big = e.zip64Extra === true;
    const localExtra = big ? new Writer().u16(1, true).u16(16, true).u64(e.data.length, true).u64(packed.length, true).done() : new Uint8Array(0);
    w.u32(0x04034b50, true).u16(45, true).u16(0, true).u16(e.method ?? 0, true).u32(0, true).u32(0, true);
    w.u32(big ? 0xffffffff : packed.length, true).u32(big ? 0xffffffff : e.data.length, true);
    w.u16(name.length, true).u16(localExtra.length, true).raw(name).raw(localExtra).raw(packed);
    const extra = big
      ? new Writer().u16(1, true).u16(24, true).u64(e.data.length, true).u64(packed.length, true).u64(offset, true).done()
      : new Uint8Array(0);
    central.u32(0x02014b50, true).u16(45, true).u16(45, true).u16(0, true).u16(e.method ?? 0, true).u32(0, true);
    central.u32(0, true).u32(big ? 0xffffffff : packed.length, true).u32(big ? 0xffffffff : e.data.length, true);
    central.u16(name.length, true).u16(extra.length, true).u16(0, true).u16(0, true).u16(0, true).u32(0, true);
    central.u32(big ? 0xffffffff : offset, true).raw(name).raw(extra);
  }
  const directoryAt = w.length;
  const directory = central.done();
  w.raw(directory);
  if (options.zip64Record) {
    const recordAt = w.length;
    w.u32(0x06064b50, true).u64(44, true).u16(45, true).u16(45, true).u32(0, true).u32(0, true);
    w.u64(entries.length, true).u64(entries.length, true).u64(directory.length, true).u64(directoryAt, true);
    w.u32(0x07064b50, true).u32(0, true).u64(recordAt, true).u32(1, true);
  }
  const comment = new TextEncoder().encode(options.comment ?? "");
  const z = options.zip64Record === true;
  w.u32(0x06054b50, true).u16(0, true).u16(0, true).u16(z ? 0xffff : entries.length, true).u16(z ? 0xffff : entries.length, true);
  w.u32(z ? 0xffffffff : directory.length, true).u32(z ? 0xffffffff : directoryAt, true).u16(comment.length, true).raw(comment);
  return w.done();
}

/** A file-like input over bytes that counts what is read from it. */
export function countingInput(bytes: Uint8Array, chunk = 1 << 16) {
  const counter = { read: 0 };
  const over = (from: number, to: number) => ({
    async arrayBuffer() {
      counter.read += to - from;
      return bytes.slice(from, to).buffer;
    },
    stream() {
      let at = from;
      return new ReadableStream<Uint8Array>({
        pull(controller) {
          if (at >= to) return controller.close();
          const end = Math.min(to, at + chunk);
          counter.read += end - at;
          controller.enqueue(bytes.slice(at, end));
          at = end;
        },
      });
    },
  });
  const clamp = (x: number) => Math.min(bytes.length, Math.max(0, x < 0 ? bytes.length + x : x));
  return {
    counter,
    input: {
      size: bytes.length,
      slice(start = 0, end = bytes.length) {
        const a = clamp(start);
        return over(a, Math.max(a, clamp(end)));
      },
    },
  };
}

/** node:zlib in place of the platform's streams, for a Node without "deflate-raw". */
export const nodeInflater: Inflater = (format) =>
  Duplex.toWeb(format === "deflate-raw" ? createInflateRaw() : createInflate()) as unknown as ReadableWritablePair<
    Uint8Array,
    Uint8Array
  >;

/** Puts node:zlib in place when this Node's DecompressionStream lacks "deflate-raw". */
export function inflateForTests(): void {
  try {
    new DecompressionStream("deflate-raw");
  } catch {
    useInflater(nodeInflater);
  }
}
