import { beforeAll, describe, expect, it } from "vitest";
import { readDirectory, readEntry } from "./archive";
import { type EntryRecipe, countingInput, inflateForTests, nodeInflater, writeZip } from "./testSaves";
import { useInflater } from "./inflate";

beforeAll(inflateForTests);

const pattern = (n: number, seed: number) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed * 7 + (i >> 9)) & 0xff);
const entries = (extra: Partial<EntryRecipe>): EntryRecipe[] => [
  { name: "tree", data: pattern(5000, 1), ...extra },
  { name: "avg", data: pattern(300_000, 2), ...extra },
  { name: "empty", data: new Uint8Array(0), ...extra },
];

/** Byte-for-byte equality; expect's deep equality is slow on large arrays. */
const same = (a: Uint8Array | undefined, b: Uint8Array) => a?.length === b.length && a.every((x, i) => x === b[i]);

async function roundTrip(bytes: Uint8Array, names: string[]) {
  const { input } = countingInput(bytes, 4096);
  const directory = await readDirectory(input);
  return Promise.all(
    names.map(async (name) => {
      const entry = directory.get(name);
      if (!entry) throw new Error(`no ${name}`);
      return readEntry(input, entry, 1 << 30);
    }),
  );
}

describe("archive", () => {
  it.each([
    ["stored", writeZip(entries({ method: 0 }))],
    ["deflated", writeZip(entries({ method: 8 }))],
    ["with a ZIP64 end record", writeZip(entries({ method: 8 }), { zip64Record: true })],
    ["with ZIP64 extra fields", writeZip(entries({ method: 0, zip64Extra: true }))],
    ["with UTF-16 names", writeZip(entries({ method: 8, utf16Name: true }))],
    ["with a comment, past 70,000 bytes of lead", writeZip(entries({ method: 8 }), { comment: "x".repeat(500), lead: 80_000 })],
  ])("gives back each entry exactly: %s", async (_name, bytes) => {
    const [tree, avg, empty] = await roundTrip(bytes, ["tree", "avg", "empty"]);
    expect(same(tree, pattern(5000, 1))).toBe(true);
    expect(same(avg, pattern(300_000, 2))).toBe(true);
    expect(empty?.length).toBe(0);
  });

  it("reads entries through node:zlib when put in place", async () => {
    useInflater(nodeInflater);
    try {
      const [avg] = await roundTrip(writeZip(entries({ method: 8 })), ["avg"]);
      expect(same(avg, pattern(300_000, 2))).toBe(true);
    } finally {
      useInflater(null);
      inflateForTests();
    }
  });

  it("reads only what is asked of a large deflated entry", async () => {
    let seed = 12_345;
    const noise = Uint8Array.from({ length: 4_000_000 }, () => (seed = (Math.imul(seed, 1_103_515_245) + 12_345) >>> 0) >>> 24);
    const bytes = writeZip([{ name: "big", data: noise, method: 8 }]);
    const { counter, input } = countingInput(bytes, 4096);
    const entry = (await readDirectory(input)).get("big");
    if (!entry) throw new Error("no entry");
    const before = counter.read;
    const head = await readEntry(input, entry, 1024);
    expect(head).toEqual(noise.subarray(0, 1024));
    expect(counter.read - before).toBeLessThan(bytes.length / 4);
  });

  const good = writeZip(entries({ method: 0 }), { zip64Record: true });
  const patched = (from: number, write: (v: DataView, at: number) => void) => {
    const b = good.slice();
    write(new DataView(b.buffer), from);
    return b;
  };
  const recordAt = good.length - 22 - 56 - 20;
  it.each([
    ["an entry count past safe integers", patched(recordAt + 32, (v, at) => v.setBigUint64(at, 1n << 60n, true))],
    ["a directory beyond the file", patched(recordAt + 48, (v, at) => v.setBigUint64(at, BigInt(good.length), true))],
    ["a bad ZIP64 record signature", patched(recordAt, (v, at) => v.setUint32(at, 0, true))],
    ["a locator pointing past the end", patched(good.length - 22 - 20 + 8, (v, at) => v.setBigUint64(at, 1n << 40n, true))],
    ["a local offset beyond the file", patched(good.length - 22 - 56 - 20 - 46 - 5 + 42, (v, at) => v.setUint32(at, 1 << 30, true))],
  ])("refuses %s as damaged", async (_name, bytes) => {
    await expect(roundTrip(bytes, ["tree", "avg", "empty"])).rejects.toThrow(new Error("The file is damaged."));
  });

  it("keeps the sentence of a failed file read under a decompression stream", async () => {
    const bytes = writeZip(entries({ method: 8 }));
    const { input } = countingInput(bytes);
    const failing = {
      size: input.size,
      slice(start?: number, end?: number) {
        const part = input.slice(start, end);
        return {
          arrayBuffer: () => part.arrayBuffer(),
          stream: () => new ReadableStream<Uint8Array>({ pull: (c) => c.error(new Error("The file could not be read.")) }),
        };
      },
    };
    const entry = (await readDirectory(failing)).get("avg");
    if (!entry) throw new Error("no entry");
    await expect(readEntry(failing, entry, 100)).rejects.toThrow(new Error("The file could not be read."));
  });
});
