import { describe, expect, it } from "vitest";
import { defaultDraft } from "../core/spot";
import {
  draftFromConfig,
  draftOfHeader,
  readSolve,
  readSolveHeader,
  readSpotFile,
  readWhole,
  solveFileName,
  solveHeaderBytes,
  spotFileName,
  spotFileText,
  type ReadPiece,
} from "./files";

const config = {
  board: "QsJd8h7h", pot: 54, stack: 108, bigBlind: 2, ranges: ["AA", "KK"],
  sizes: [[{ bet: [50, 100], raise: [100] }, { bet: [33], raise: [] }, { bet: [75], raise: [100] }],
    [{ bet: [50], raise: [100] }, { bet: [66], raise: [] }, { bet: [], raise: [] }]],
  maxRaises: 3, allinThreshold: 0.1, rakePct: 5, rakeCap: 4, maxMemoryMb: 3000,
};

function raw(h: number, header: string, body: number[] = []): Uint8Array {
  const text = new TextEncoder().encode(header);
  const out = new Uint8Array(12 + text.length + body.length);
  out.set(new TextEncoder().encode("PLOSAVE1"));
  new DataView(out.buffer).setUint32(8, h < 0 ? text.length : h, true);
  out.set(text, 12);
  out.set(body, 12 + text.length);
  return out;
}

const reader = (bytes: Uint8Array): ReadPiece => async (_p, offset, length) => bytes.slice(offset, offset + length);

describe("saved solve files", () => {
  it("writes the header keys in order and reads the body back", () => {
    const header = solveHeaderBytes({ config, draft: defaultDraft(), compact: true, iteration: 120, elapsedMs: 5, savedAt: "2026-12-14T05:00:00.000Z" });
    const file = new Uint8Array([...header, 0x50, 0x4c, 0x4f, 0x53]);
    expect(new TextDecoder().decode(file.subarray(0, 8))).toBe("PLOSAVE1");
    const read = readSolve(file);
    expect(Object.keys(read.header)).toEqual(["app", "config", "draft", "compact", "iteration", "elapsedMs", "savedAt"]);
    expect(read.header.config).toEqual(config);
    expect([...read.body]).toEqual([0x50, 0x4c, 0x4f, 0x53]);
  });

  it.each([
    [new Uint8Array(11), "That file is not a saved solve."],
    [new TextEncoder().encode("PLOSAVE2\0\0\0\0"), "That file is not a saved solve."],
    [raw(0, ""), "The saved solve is damaged."],
    [raw(50, "{}"), "The saved solve is cut short."],
    [raw(4, "nope"), "The saved solve is damaged."],
    [raw(-1, '{"config":{}}'), "The saved solve does not describe a spot."],
    [raw(-1, '{"config":{"board":"","ranges":[]}}'), "The saved solve does not describe a spot."],
    [raw(-1, '{"config":{"board":"QsJd8h","ranges":["",""]}}'), "The saved solve does not describe a spot."],
    [raw(-1, '{"config":{"board":"QsJd8h","ranges":"x","sizes":[]}}'), "The saved solve does not describe a spot."],
  ])("refuses from bytes %#", (bytes, message) => {
    expect(() => readSolve(bytes)).toThrow(message);
  });

  it.each([
    [raw(0, ""), "s.plosolve: the saved solve is damaged."],
    [raw(1 << 30, "{}"), "s.plosolve: the saved solve is cut short."],
    [new Uint8Array(5), "s.plosolve is not a saved solve."],
    [raw(-1, '{"config":{}}'), "s.plosolve: the saved solve does not describe a spot."],
    [raw(-1, '{"config":{"board":"QsJd8h","ranges":["",""]}}'), "s.plosolve: the saved solve does not describe a spot."],
    [raw(-1, '{"config":{"board":"QsJd8h","ranges":"x","sizes":[]}}'), "s.plosolve: the saved solve does not describe a spot."],
  ])("refuses from a path %#", async (bytes, message) => {
    await expect(readSolveHeader("/home/me/s.plosolve", reader(bytes))).rejects.toThrow(message);
  });

  it("names the file when the system cannot read it", async () => {
    const missing: ReadPiece = async () => {
      throw new Error("No such file or directory (os error 2)");
    };
    await expect(readSolveHeader("/home/me/gone.plosolve", missing)).rejects.toThrow(
      /^gone\.plosolve could not be read: No such file or directory \(os error 2\)$/);
  });

  it("finds the body's offset from a path", async () => {
    const header = '{"config":{"board":"As","ranges":[],"sizes":[]}}';
    const bytes = raw(-1, header, [1, 2]);
    const got = await readSolveHeader("C:\\solves\\x.plosolve", reader(bytes));
    expect(got).toMatchObject({ name: "x.plosolve", offset: 12 + header.length });
  });

  it("moves the header's share with its bytes, and to its whole only once the header is understood", async () => {
    const header = JSON.stringify({ config: { board: "As", ranges: ["x".repeat(3 << 20)], sizes: [] } });
    const bytes = raw(-1, header, [1, 2]);
    const moves: [number, number][] = [];
    let parsedAt = -1;
    const read: ReadPiece = async (path, offset, length) => {
      // The last piece read: whatever moves after it came after the reading.
      if (offset + length >= 12 + header.length) parsedAt = moves.length + 1;
      return reader(bytes)(path, offset, length);
    };
    await readSolveHeader("/s/x.plosolve", read, (done, of) => moves.push([done, of]));
    const whole = moves[0]![1];
    expect(moves.every(([, of]) => of === whole)).toBe(true);
    expect(moves.map(([done]) => done).every((d, k, all) => k === 0 || d > all[k - 1]!)).toBe(true);
    // The bytes read fill most of it, never all: the last step is the header understood.
    expect(moves[parsedAt - 1]![0]).toBe(12 + header.length);
    expect(moves[parsedAt - 1]![0] / whole).toBeGreaterThan(0.7);
    expect(moves.slice(parsedAt)).toEqual([[whole, whole]]);
    // A header that does not describe a spot never shows its whole.
    const damaged: [number, number][] = [];
    await expect(readSolveHeader("/s/x.plosolve", reader(raw(-1, '{"config":{}}')), (d, o) => damaged.push([d, o]))).rejects.toThrow();
    expect(damaged.length).toBeGreaterThan(0);
    expect(damaged.every(([d, o]) => d < o)).toBe(true);
  });

  it("reads a whole file in pieces, also when it ends on a piece", async () => {
    for (const n of [0, 7, 8, 9, 24]) {
      const bytes = Uint8Array.from({ length: n }, (_, i) => i);
      expect([...(await readWhole("f", reader(bytes), 8))]).toEqual([...bytes]);
    }
  });
});

describe("drafts of saved solves", () => {
  it("follows the description when the header has no draft", () => {
    const d = draftOfHeader({ config: { ...config, abstraction: { buckets: 40, texture: "large", turnExact: true } } as never });
    expect(d).toMatchObject({
      board: "QsJd8h7h", pot: 54, stack: 108, bigBlind: 2, ranges: ["AA", "KK"], maxRaises: 3, allinThreshold: 0.1,
      rakePct: 5, rakeCap: 4, buckets: 40, texture: "large", turnExact: true, names: ["OOP", "IP"], situation: null,
    });
    expect(d.sizes[0]).toEqual([{ bet: "50, 100", raise: "100" }, { bet: "33", raise: "" }, { bet: "75", raise: "100" }]);
  });
  it("takes defaults where the description is silent", () => {
    const d = draftFromConfig({ board: "AsKsQs", pot: 10, stack: 20, ranges: [], sizes: [] });
    expect(d).toMatchObject({ bigBlind: 2, rakePct: 0, rakeCap: 0, turnExact: false, buckets: 30, texture: "medium", ranges: ["", ""] });
  });
  it("type-checks the header's own draft key by key", () => {
    expect(draftOfHeader({ config: config as never, draft: { board: "2c3c4c", pot: "x" } })).toEqual({ ...defaultDraft(), board: "2c3c4c" });
  });
});

describe("spot files", () => {
  it("round-trips", () => {
    const draft = { ...defaultDraft(), board: "AsKsQs" };
    expect(readSpotFile(spotFileText("BTN vs BB", draft))).toEqual({ name: "BTN vs BB", draft });
  });
  it.each([
    ["not json", "That file is not a spot file."],
    ['{"kind":"batch","version":1,"draft":{"board":""}}', "That file is not a spot file."],
    ['{"kind":"spot","version":1,"draft":[]}', "That file is not a spot file."],
    ['{"kind":"spot","version":1,"draft":{"board":5}}', "That file is not a spot file."],
    ['{"kind":"spot","version":2,"draft":{"board":""}}', "The spot file comes from a newer version of the app."],
    ['{"kind":"spot","version":0,"draft":{"board":""}}', "The spot file comes from a newer version of the app."],
    ['{"kind":"spot","draft":{"board":""}}', "The spot file comes from a newer version of the app."],
  ])("refuses %s", (text, message) => {
    expect(() => readSpotFile(text)).toThrow(message);
  });
  it.each([[undefined], [""], [7]])("names a spot without a name %o", (name) => {
    expect(readSpotFile(JSON.stringify({ kind: "spot", version: 1, name, draft: { board: "" } })).name).toBe("Imported spot");
  });
});

describe("file names", () => {
  it.each([
    ["BTN vs BB · QsJd8h", "BTN-vs-BB-QsJd8h.plospot"],
    ["  ··· ", "spot.plospot"],
    ["a/b\\c", "a-b-c.plospot"],
  ])("%s", (name, want) => expect(spotFileName(name)).toBe(want));
  it("names a saved solve by its board, pot and stack", () => {
    expect(solveFileName({ board: "Qs Jd 8h 7h", pot: 54, stack: 108 })).toBe("QsJd8h7h_pot54_stack108.plosolve");
  });
});
