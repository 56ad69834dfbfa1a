import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { fileSize, hostFileBlob } from "../../transport/files";
import { readMonkerSave } from "./readSave";
import { inflateForTests, writeSave } from "./testSaves";

beforeAll(inflateForTests);
afterEach(() => vi.unstubAllGlobals());

const save = writeSave({
  layout: "older",
  blinds: [50, 100],
  stacks: [10_000, 10_000],
  tree: { kids: [[0, { after: 1 }], [40050, { kids: [[0, { after: 1 }], [1, { after: 2 }]] }]] },
  iterations: 5,
});

/** The desktop program's ranged reads (64) and file size (65) over one file. */
function serveFile(bytes: Uint8Array) {
  const reads: [number, number][] = [];
  vi.stubGlobal("fetch", async (_url: string, init: RequestInit) => {
    const body = init.body as Uint8Array;
    const view = new DataView(body.buffer, body.byteOffset, body.byteLength);
    const op = view.getUint32(0, true);
    let out: Uint8Array;
    if (op === 65) {
      out = new Uint8Array(8);
      new DataView(out.buffer).setBigUint64(0, BigInt(bytes.length), true);
    } else {
      const offset = Number(view.getBigUint64(12, true));
      const length = view.getUint32(20, true);
      reads.push([offset, length]);
      out = bytes.slice(offset, offset + length);
    }
    const answer = new Uint8Array(12 + out.length);
    new DataView(answer.buffer).setUint32(8, out.length, true);
    answer.set(out, 12);
    return new Response(answer);
  });
  return reads;
}

describe("save inputs", () => {
  it("reads a save through the host's ranged reads, asking only for ranges inside the file", async () => {
    const reads = serveFile(save);
    const s = await readMonkerSave(hostFileBlob("/saves/a.mkr", await fileSize("/saves/a.mkr")));
    expect(s.root.moves.map((m) => [m.kind, m.amount])).toEqual([["raise", 2], ["fold", 0]]);
    expect(s.iterations).toBe(5);
    for (const [offset, length] of reads) expect(offset + length).toBeLessThanOrEqual(save.length);
  });

  it("reads a save from a web Blob", async () => {
    const s = await readMonkerSave(new Blob([new Uint8Array(save)]));
    expect(s.decisions).toBe(2);
  });
});
