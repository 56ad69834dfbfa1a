import { describe, expect, it } from "vitest";
import { concatBytes, fromUtf8, utf8 } from "../transport/frame";
import { amountText, buttonSeat, decodeClasses, decodeDecision, decodeLineEnd, decodeReach, flopTableToChoose, makePreflopEngine, seatNames, u32List } from "./engine";

/** An answer as the engine frames it: u32 length, JSON, then floats. */
function answer(head: unknown, floats: number[], misalign = false): Uint8Array {
  // A JSON text of odd length puts the floats off a 4-byte boundary.
  let text = JSON.stringify(head);
  if (misalign && text.length % 4 === 0) text += " ";
  const body = utf8(text);
  return concatBytes([u32List([body.length]), body, new Uint8Array(Float32Array.from(floats).buffer)]);
}

describe("decision answers", () => {
  const C = 16_432;
  const head = { player: 0, labels: ["Fold", "Call", "Raise 3"], commit: [50, 100], children: ["fold", "decision", "decision"], combos: 1, overall: [0.2, 0.3, 0.5], current: [0.2, 0.3, 0.5] };
  const floats = (n: number) => Array.from({ length: n }, (_, i) => i);

  it.each([
    ["action values present", true, 8 * C, true],
    ["action values marked absent", false, 8 * C, false],
    ["no action values key", undefined, 5 * C, false],
  ])("%s", (_, flag, count, present) => {
    const json = flag === undefined ? head : { ...head, actionValues: flag };
    const d = decodeDecision(answer(json, floats(count), true));
    expect(d.strategy.length).toBe(3 * C);
    expect(d.reach.length).toBe(C);
    expect(d.values.length).toBe(C);
    // Each array starts where the one before it ends.
    expect(d.reach[0]).toBe(3 * C);
    expect(d.values[0]).toBe(4 * C);
    expect(d.actionValues === null).toBe(!present);
    if (d.actionValues) {
      expect(d.actionValues.length).toBe(3 * C);
      expect(d.actionValues[0]).toBe(5 * C);
    }
    expect(d.labels).toEqual(head.labels);
    expect(d.player).toBe(0);
  });

  it("counts floats: 131,456 with the key, 82,160 without", () => {
    expect(decodeDecision(answer({ ...head, actionValues: false }, floats(131_456))).reach.length).toBe(C);
    expect(decodeDecision(answer(head, floats(82_160))).reach.length).toBe(C);
  });

  it("refuses an answer shorter than its announced JSON", () => {
    const bytes = answer(head, []);
    expect(() => decodeDecision(bytes.subarray(0, 10))).toThrow("too short");
    expect(() => decodeDecision(new Uint8Array(2))).toThrow("too short");
  });
});

describe("reach and line end answers", () => {
  it("splits reach into one array per seat", () => {
    const r = decodeReach(answer({ player: 1, live: [0, 1, 2], commit: [0, 50, 100] }, [1, 2, 3, 4, 5, 6]));
    expect(r.reach.map((a) => [...a])).toEqual([[1, 2], [3, 4], [5, 6]]);
  });
  it("splits a line end by live seat, and gives none for no live seat", () => {
    const l = decodeLineEnd(answer({ kind: "flop", live: [1, 2], commit: [0, 100, 100] }, [1, 2, 3, 4]));
    expect(l.reach.map((a) => [...a])).toEqual([[1, 2], [3, 4]]);
    expect(decodeLineEnd(answer({ kind: "fold", live: [], commit: [50, 100] }, [])).reach).toEqual([]);
  });
});

it("reads the class table's five-byte records", () => {
  const t = decodeClasses(Uint8Array.from([3, 2, 1, 0, 1, 51, 50, 49, 48, 1, 7, 6, 5, 4, 24]));
  expect(t.count).toBe(3);
  expect([...t.cards.subarray(4, 8)]).toEqual([51, 50, 49, 48]);
  expect([...t.size]).toEqual([1, 1, 24]);
});

describe("requests", () => {
  function recorder(answers: Record<number, Uint8Array | Error>) {
    const sent: { op: number; payload?: Uint8Array }[] = [];
    const post = async (op: number, payload?: Uint8Array) => {
      sent.push({ op, payload });
      const a = answers[op];
      if (a instanceof Error) throw a;
      return a ?? new Uint8Array();
    };
    return { sent, engine: makePreflopEngine(post) };
  }

  it("sends an equity request of 8 + 4 × C × (m + 1) bytes", async () => {
    const { sent, engine } = recorder({ 58: new Uint8Array(Float32Array.from([0.5, NaN]).buffer) });
    const C = 16_432;
    const got = await engine.equity(new Float32Array(C), [new Float32Array(C), new Float32Array(C)]);
    expect(sent[0]!.payload!.length).toBe(8 + 197_184);
    const view = new DataView(sent[0]!.payload!.buffer);
    expect([view.getUint32(0, true), view.getUint32(4, true)]).toEqual([500, 2]);
    expect(got[0]).toBe(0.5);
  });

  it("threads answers the count the engine reports, not the one asked for", async () => {
    const { sent, engine } = recorder({ 22: utf8(JSON.stringify({ memoryBytes: 1, logicalCores: 8, threads: 6, freeMemoryBytes: 1 })) });
    expect(await engine.threads(12)).toBe(6);
    expect(sent.map((s) => s.op)).toEqual([20, 22]);
    expect([...sent[0]!.payload!]).toEqual([12, 0, 0, 0]);
  });

  it("a refused thread change rejects and asks nothing more", async () => {
    const { sent, engine } = recorder({ 20: new Error("No.") });
    await expect(engine.threads(2)).rejects.toThrow("No.");
    expect(sent.map((s) => s.op)).toEqual([20]);
  });

  it("a cancelled folder dialog gives null, a chosen one its text", async () => {
    expect(await recorder({}).engine.chooseFolder("/home")).toBeNull();
    const { sent, engine } = recorder({ 60: utf8("/data/solves") });
    expect(await engine.chooseFolder("/home")).toBe("/data/solves");
    expect(fromUtf8(sent[0]!.payload!)).toBe("/home");
  });

  it("encodes lines and names", async () => {
    const { sent, engine } = recorder({ 50: utf8('{"spot":{},"status":{}}'), 44: answer({ labels: [] }, []) });
    await engine.decision([2, 1]);
    await engine.open("Deep 6-max");
    await engine.readPart("a", 0, 10);
    expect([...sent[0]!.payload!]).toEqual([2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0]);
    expect(fromUtf8(sent[1]!.payload!)).toBe('{"name":"Deep 6-max"}');
    expect(fromUtf8(sent[2]!.payload!)).toBe('{"name":"a","from":0,"to":10}');
    await engine.open("t", "/home/ana/flops.qvft");
    expect(fromUtf8(sent[3]!.payload!)).toBe('{"name":"t","flopTable":"/home/ana/flops.qvft"}');
  });

  it.each([
    ["The saved solve could not be opened: This solve reads the flop table /home/ana/flops, 2.qvft, which was not chosen here. Choose that file to open the solve.", "/home/ana/flops, 2.qvft"],
    ["The saved solve could not be opened: The flop table /x could not be read: not a Quorvanta flop table", null],
    ["That file was not chosen here.", null],
  ])("the table a refused open asks for: %s", (refusal, table) => {
    expect(flopTableToChoose(refusal)).toBe(table);
  });
});

describe("seats", () => {
  it.each([
    [2, ["SB", "BB"], 0],
    [3, ["BTN", "SB", "BB"], 0],
    [4, ["CO", "BTN", "SB", "BB"], 1],
    [6, ["UTG", "HJ", "CO", "BTN", "SB", "BB"], 3],
  ])("%i players", (n, names, button) => {
    expect(seatNames(n)).toEqual(names);
    expect(buttonSeat(n)).toBe(button);
  });
  it.each([[1050, "10.5"], [100, "1"], [10000, "100"], [1234.6, "12.35"]])("amount %d", (h, t) => expect(amountText(h)).toBe(t));
});
