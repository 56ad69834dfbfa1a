// Saved solves for tests, written from the book layout the engine appends:
// a small heads-up tree over the full class table, and a file in memory that
// counts the bytes asked of it.
import { classTable, CLASSES } from "./monker/classTable";
import type { SaveInput } from "./monker/archive";

/** The first hand (ascending card codes) and size of every class row. */
function classRecords(): { cards: number[]; size: number }[] {
  const { cards, rows, sizes } = classTable();
  const out: { cards: number[]; size: number }[] = new Array(CLASSES);
  for (let h = 0; h < rows.length; h++) {
    const row = rows[h] ?? 0;
    if (!out[row]) out[row] = { cards: Array.from(cards.subarray(4 * h, 4 * h + 4)), size: sizes[row] ?? 0 };
  }
  return out;
}
const RECORDS = classRecords();

export interface Fixture {
  header?: Record<string, unknown>;
  players?: number;
  root: unknown;
  /** File class i is page row order[i]; reversed by default, so a reader that ignores the records is caught. */
  order?: number[];
  /** Per decision in numbering order: value of (file class, action). */
  values: ((fileClass: number, action: number) => number)[];
  moves: number[];
  padding?: number;
  magic?: string;
  mendRecords?: (records: Uint8Array) => void;
  mendTree?: (tree: Record<string, unknown>) => void;
  bookLength?: (real: number) => bigint;
  tag?: string;
}

/** A saved solve as the engine lays it out: magic, header, the engine's own part (zeros), then the book. */
export function writeSave(f: Fixture): Uint8Array {
  const enc = new TextEncoder();
  const header = enc.encode(JSON.stringify(f.header ?? { iteration: 12, seconds: 20, saved: 0, config: { stack: 2000 } }));
  const treeObject: Record<string, unknown> = { classes: CLASSES, decisions: f.values.length, players: f.players ?? 2, root: f.root };
  f.mendTree?.(treeObject);
  const tree = enc.encode(JSON.stringify(treeObject));
  const order = f.order ?? Array.from({ length: CLASSES }, (_, i) => CLASSES - 1 - i);
  const records = new Uint8Array(5 * CLASSES);
  order.forEach((row, i) => {
    const r = RECORDS[row]!;
    records.set(r.cards, 5 * i);
    records[5 * i + 4] = r.size;
  });
  f.mendRecords?.(records);
  const T = f.moves.reduce((s, a) => s + a * CLASSES, 0);
  const block = new Uint8Array(2 * T);
  const bv = new DataView(block.buffer);
  let at = 0;
  f.values.forEach((value, d) => {
    const A = f.moves[d] ?? 0;
    for (let c = 0; c < CLASSES; c++) for (let a = 0; a < A; a++) bv.setUint16(2 * (at + c * A + a), value(c, a), true);
    at += A * CLASSES;
  });
  const bookLength = 4 + tree.length + records.length + block.length;
  const padding = f.padding ?? 64;
  const total = 12 + header.length + padding + bookLength + 16;
  const out = new Uint8Array(total);
  const v = new DataView(out.buffer);
  out.set(enc.encode(f.magic ?? "QVPF0001"), 0);
  v.setUint32(8, header.length, true);
  out.set(header, 12);
  let p = 12 + header.length + padding;
  v.setUint32(p, tree.length, true);
  out.set(tree, p + 4);
  out.set(records, p + 4 + tree.length);
  out.set(block, p + 4 + tree.length + records.length);
  p += bookLength;
  v.setBigUint64(p, f.bookLength ? f.bookLength(bookLength) : BigInt(bookLength), true);
  out.set(enc.encode(f.tag ?? "QVPFBOOK"), p + 8);
  return out;
}

/** A file in memory that counts the bytes asked for. */
export function memoryFile(bytes: Uint8Array): SaveInput & { read: number } {
  const file = {
    size: bytes.length,
    read: 0,
    slice(start = 0, end = bytes.length) {
      const part = bytes.slice(start, end);
      return {
        arrayBuffer: async () => {
          file.read += part.length;
          return part.buffer;
        },
        stream: () => new Blob([part]).stream(),
      };
    },
  };
  return file;
}

export const end = (commit: number[], flop: boolean) => ({ commit, flop });
// Heads-up, 20 bb: SB folds, calls or raises to 3 bb; after the raise BB folds or calls.
export const HEADS_UP = {
  at: 0,
  commit: [50, 100],
  moves: [
    { amount: 0, kind: "fold", next: end([50, 100], false) },
    { amount: 50, kind: "call", next: end([100, 100], true) },
    {
      amount: 300,
      kind: "raise",
      next: {
        at: 3 * CLASSES,
        commit: [300, 100],
        moves: [
          { amount: 0, kind: "fold", next: end([300, 100], false) },
          { amount: 200, kind: "call", next: end([300, 300], true) },
        ],
        seat: 1,
      },
    },
  ],
  seat: 0,
};
export const headsUp = (over: Partial<Fixture> = {}): Fixture => ({
  root: HEADS_UP,
  moves: [3, 2],
  values: [(c, a) => (c * 3 + a) % 65536, (c, a) => (a === 0 ? 65535 : c % 2)],
  ...over,
});
