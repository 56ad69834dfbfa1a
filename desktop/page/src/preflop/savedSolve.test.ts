import { describe, expect, it } from "vitest";
import { CLASSES } from "./monker/classTable";
import { lineNodes } from "./monker/solution";
import {
  NO_BOOK,
  durationText,
  folderFile,
  readPreflopSolution,
  readSavedSolve,
  savedDetails,
} from "./savedSolve";
import { HEADS_UP, end, headsUp, memoryFile, writeSave, type Fixture } from "./savedSolveFixtures";

const DAMAGED = "The file is damaged.";

describe("reading a saved solve", () => {
  it("gives the table, the tree and the strategies by page class row", async () => {
    const file = memoryFile(writeSave(headsUp()));
    const s = await readPreflopSolution(file);
    expect(s.seats).toEqual(["SB", "BB"]);
    expect(s.postflopOrder).toEqual([1, 0]);
    expect(s.blinds).toEqual([0.5, 1]);
    expect(s.stacks).toEqual([20, 20]);
    expect(s.iterations).toBe(12);
    expect(s.decisions).toBe(2);
    expect(s.root.moves.map((m) => [m.kind, m.amount])).toEqual([["fold", 0], ["call", 0.5], ["raise", 3]]);
    const [fold, call, raise] = s.root.moves.map((m) => m.next);
    expect(fold!.live).toEqual([false, true]);
    expect([fold!.toFlop, call!.toFlop, fold!.seat, fold!.at]).toEqual([false, true, -1, -1]);
    expect(raise!.invested).toEqual([3, 1]);
    expect(raise!.moves[0]!.next.live).toEqual([true, false]);
    expect(s.root.size).toBe(6);
    // File class i holds page row CLASSES - 1 - i.
    for (const row of [0, 1, 5000, CLASSES - 1]) {
      const i = CLASSES - 1 - row;
      for (let a = 0; a < 3; a++) expect(s.frequency(s.root, a, row)).toBeCloseTo(((i * 3 + a) % 65536) / 65535, 12);
    }
    await s.prepare(lineNodes(s, [2]));
    expect(s.frequency(raise!, 0, 7)).toBe(1);
    expect(s.frequency(raise!, 1, CLASSES - 1)).toBe(0);
    expect(s.frequency(raise!, 1, CLASSES - 2)).toBe(1 / 65535);
  });

  it("reads the header, the book's text and records and only the strategies visited", async () => {
    const bytes = writeSave(headsUp({ padding: 3_000_000 }));
    const file = memoryFile(bytes);
    const s = await readSavedSolve(file);
    const root = 2 * 3 * CLASSES;
    expect(file.read).toBeLessThan(bytes.length - 3_000_000 - 2 * 2 * CLASSES + 1);
    const before = file.read;
    await s.prepare([s.root, s.root.moves[2]!.next]);
    await s.prepare([s.root.moves[2]!.next]);
    expect(file.read - before).toBe(2 * 2 * CLASSES);
    expect(before).toBeGreaterThan(root);
  });

  it("opens a 4 GB save and walks three lines reading well under 10 MB", async () => {
    const bytes = writeSave(headsUp({ padding: 0 }));
    const headEnd = 12 + new DataView(bytes.buffer).getUint32(8, true);
    const gap = 4 * 1024 ** 3;
    const size = bytes.length + gap;
    // The engine's own tables in between read as zeros, never held.
    const byteAt = (at: number) => (at < headEnd ? bytes[at]! : at >= headEnd + gap ? bytes[at - gap]! : 0);
    const file = {
      size,
      read: 0,
      slice(start = 0, end = size) {
        return {
          arrayBuffer: async () => {
            const out = new Uint8Array(end - start);
            for (let i = 0; i < out.length; i++) out[i] = byteAt(start + i);
            file.read += out.length;
            return out.buffer;
          },
          stream: () => new ReadableStream<Uint8Array>(),
        };
      },
    };
    const s = await readPreflopSolution(file);
    for (const line of [[0], [1], [2, 1]]) await s.prepare(lineNodes(s, line).filter((n) => n.seat >= 0));
    expect(s.frequency(s.root.moves[2]!.next, 1, CLASSES - 2)).toBe(1 / 65535);
    expect(file.read).toBeLessThan(10 * 1024 ** 2);
  });

  it("names six seats from the first to act and puts the small blind first after the flop", async () => {
    const six = {
      at: 0,
      commit: [0, 0, 0, 0, 50, 100],
      moves: [{ amount: 0, kind: "fold", next: end([0, 0, 0, 0, 50, 100], true) }],
      seat: 0,
    };
    const s = await readSavedSolve(memoryFile(writeSave({ root: six, players: 6, moves: [1], values: [() => 65535] })));
    expect(s.seats).toEqual(["UTG", "HJ", "CO", "BTN", "SB", "BB"]);
    expect(s.postflopOrder).toEqual([4, 5, 0, 1, 2, 3]);
    expect(s.root.moves[0]!.next.live).toEqual([false, true, true, true, true, true]);
  });

  it("takes the blinds from the header, and 100 and 50 when it has none", async () => {
    const withBlinds = { iteration: 1, config: { bigBlind: 200, smallBlind: 100, stack: 4000, rake: { percent: 5, cap: 3 } } };
    const s = await readSavedSolve(memoryFile(writeSave(headsUp({ header: withBlinds }))));
    expect([s.blinds, s.stacks, s.root.moves[2]!.amount, s.rakePct, s.rakeCap]).toEqual([[0.5, 1], [20, 20], 1.5, 5, 3]);
    const bare = await readSavedSolve(memoryFile(writeSave(headsUp({ header: { config: { stack: 1000 } } }))));
    expect([bare.blinds, bare.stacks[0], bare.rakePct, bare.rakeCap]).toEqual([[0.5, 1], 10, 0, 0]);
  });

  /** Sets the book's tree length field from the book's length. */
  const setTreeLength = (b: Uint8Array, length: (book: number) => number) => {
    const v = new DataView(b.buffer);
    const book = Number(v.getBigUint64(b.length - 16, true));
    v.setUint32(b.length - 16 - book, length(book), true);
    return b;
  };
  /** "QVPF0001", a two-byte header "{}" and zeros up to the given size. */
  const tiny = (size: number) => {
    const b = new Uint8Array(size);
    b.set(new TextEncoder().encode("QVPF0001\x02\x00\x00\x00{}"));
    return b;
  };
  const duplicate = (r: Uint8Array) => r.copyWithin(5, 0, 5);
  const refusals: [string, Partial<Fixture> | ((b: Uint8Array) => Uint8Array), string][] = [
    ["no book tag", { tag: "QVPFBOOX" }, NO_BOOK],
    ["a header and no room for a trailer", () => tiny(27), NO_BOOK],
    ["a header cut short", (b) => b.slice(0, 27), DAMAGED],
    ["cut at the end", (b) => b.slice(0, b.length - 5), NO_BOOK],
    ["cut at the start of the book", (b) => b.slice(200), DAMAGED],
    ["book longer than the file", { bookLength: (n) => BigInt(n) + 1000n }, DAMAGED],
    ["book length beyond any number", { bookLength: () => 2n ** 64n - 1n }, DAMAGED],
    ["tree text beyond the book", (b) => setTreeLength(b, (book) => book - 3), DAMAGED],
    ["class records beyond the book", (b) => setTreeLength(b, (book) => book - 4 - 5 * CLASSES + 1), DAMAGED],
    ["bytes missing inside the book", (b) => new Uint8Array([...b.slice(0, b.length - 1000), ...b.slice(b.length - 16)]), DAMAGED],
    ["a class met twice", { mendRecords: duplicate }, DAMAGED],
    ["a class of the wrong size", { mendRecords: (r) => void (r[4] = (r[4] ?? 0) + 1) }, DAMAGED],
    ["a hand that is no hand", { mendRecords: (r) => void (r[0] = r[1] ?? 0) }, DAMAGED],
    ["another class count", { mendTree: (t) => void (t.classes = 16_431) }, DAMAGED],
    ["seven players", { mendTree: (t) => void (t.players = 7) }, "This reader knows tables of two to six players."],
    ["one player", { mendTree: (t) => void (t.players = 1) }, "This reader knows tables of two to six players."],
    ["the root's strategy beyond the block", { moves: [1, 1], values: [() => 0, () => 0] }, DAMAGED],
    ["a move of an unknown kind", { root: { ...HEADS_UP, moves: [{ amount: 0, kind: "limp", next: end([50, 100], true) }] } }, DAMAGED],
    ["a commit list of the wrong length", { root: { ...HEADS_UP, commit: [50] } }, DAMAGED],
    ["no stack in the header", { header: { config: {} } }, DAMAGED],
    ["a header longer than the file", (b) => (new DataView(b.buffer).setUint32(8, b.length, true), b), DAMAGED],
    ["a header that is not JSON", (b) => (b.fill(0x7b, 12, 14), b), DAMAGED],
  ];
  it.each(refusals)("refuses a file with %s", async (_, change, sentence) => {
    const bytes = typeof change === "function" ? change(writeSave(headsUp())) : writeSave(headsUp(change));
    await expect(readSavedSolve(memoryFile(bytes))).rejects.toThrow(sentence);
  });

  it("refuses a decision below the root whose strategy lies beyond the block when it is visited", async () => {
    const s = await readSavedSolve(memoryFile(writeSave(headsUp({ moves: [3, 1], values: [() => 0, () => 0] }))));
    await expect(s.prepare([s.root.moves[2]!.next])).rejects.toThrow(DAMAGED);
  });

  it("hands anything else to the MonkerSolver reader", async () => {
    await expect(readPreflopSolution(memoryFile(new TextEncoder().encode("PK junk that is no archive at all")))).rejects.toThrow(
      "This is not a MonkerSolver save.",
    );
    const multi = await readPreflopSolution(memoryFile(writeSave(headsUp({ magic: "QVPM0001" }))));
    expect(multi.seats).toEqual(["SB", "BB"]);
  });
});

describe("a saved solve of the folder", () => {
  it("is read in clamped pieces of bounded size", async () => {
    const bytes = writeSave(headsUp());
    const asked: [string, number, number][] = [];
    const file = folderFile({ name: "My solve", bytes: bytes.length }, async (name, from, to) => {
      asked.push([name, from, to]);
      return bytes.slice(from, to);
    }, 1000);
    const got = new Uint8Array(await file.slice(-5, 2500).arrayBuffer());
    expect(got).toEqual(bytes.slice(0, 2500));
    expect(asked).toEqual([["My solve", 0, 1000], ["My solve", 1000, 2000], ["My solve", 2000, 2500]]);
    asked.length = 0;
    expect((await file.slice(bytes.length - 10, bytes.length + 50).arrayBuffer()).byteLength).toBe(10);
    expect((await file.slice(bytes.length + 5, bytes.length + 50).arrayBuffer()).byteLength).toBe(0);
    expect(asked).toEqual([["My solve", bytes.length - 10, bytes.length]]);
    const s = await readPreflopSolution(file);
    expect(s.root.moves).toHaveLength(3);
  });

  it("passes the endpoint's refusal on and calls a short answer damage", async () => {
    const tooMuch = folderFile({ name: "a", bytes: 100 }, () => Promise.reject(new Error("Ask for at most 256 MB of a saved solve at a time.")));
    await expect(readPreflopSolution(tooMuch)).rejects.toThrow("Ask for at most 256 MB of a saved solve at a time.");
    const short = folderFile({ name: "a", bytes: 100 }, async (_, from, to) => new Uint8Array(Math.max(0, to - from - 1)));
    await expect(short.slice(0, 50).arrayBuffer()).rejects.toThrow(DAMAGED);
  });
});

describe("a saved solve's details", () => {
  it.each([
    [20, "20 seconds"],
    [29, "29 seconds"],
    [30, "1 min"],
    [600, "10 min"],
    [3569, "59 min"],
    [3570, "1 h 0 min"],
    [7500, "2 h 5 min"],
  ])("%i seconds read %s", (seconds, text) => expect(durationText(seconds)).toBe(text));

  it.each([
    ["compact", "8-bit after the flop"],
    ["full", "32-bit"],
    ["half", "16-bit"],
  ])("calls %s deals %s", (precision, bits) => {
    const details = savedDetails({ config: { boards: 1200, deals: 40000, precision } });
    expect(details.find(([label]) => label === "Deals")?.[1]).toBe(`1,200 boards of 40,000 hands an iteration, ${bits}`);
  });

  it("describes the betting and the buckets", () => {
    const config = {
      raises: [100, 50],
      maxRaises: 5,
      limp: true,
      openLimp: false,
      postflop: { bet: [33, 75], raise: [100], maxRaises: 4, grain: { graded: { flop: "perfect", turn: "small", river: "small", strength: 14, riverStrength: 30 } } },
    };
    const details = new Map(savedDetails({ iteration: 12345, seconds: 7500, config }));
    expect(details.get("Solve")).toMatch(/^12,345 iterations in 2 h 5 min, saved \d+ \w{3} \d{4}, \d\d:\d\d$/);
    expect(new Map(savedDetails({ iteration: 1, seconds: 1, config })).get("Solve")).toMatch(/^1 iteration in /);
    expect(details.get("Preflop")).toBe("raises of 100, 50% of the pot, at most 5, small blind may limp");
    expect(details.get("Postflop")).toBe("bets of 33, 75%, raises of 100%, at most 4; textures perfect, small, small, 14 and 30 strength buckets");
    const coarse = new Map(savedDetails({ config: { limp: true, openLimp: true, postflop: { grain: "coarse" } } }));
    expect(coarse.get("Preflop")).toMatch(/limps allowed$/);
    expect(coarse.get("Postflop")).toMatch(/; coarse buckets$/);
    expect(new Map(savedDetails({ config: { limp: false } })).get("Preflop")).toMatch(/no limps$/);
  });
});
