// Fabricated three-way engine answers for tests.
import { concatBytes, utf8 } from "../transport/frame";

const u32s = (...xs: number[]) => new Uint8Array(Uint32Array.from(xs).buffer);
const f32s = (...xs: number[]) => new Uint8Array(Float32Array.from(xs).buffer);

export interface FakeNode {
  player?: number;
  labels?: string[];
  children?: string[];
  commit?: number[];
  locked?: number;
  nuts?: number;
  aim?: unknown[];
  decisionsLocked?: number;
  hands: number;
  strategy?: number[];
  reach?: number[];
  values?: number[];
  scores?: number[];
  flags?: number[] | null;
}

/** A node answer: u32 L, the JSON header, strategy, reach, values, scores and the flags when given. */
export function nodeBytes(n: FakeNode): Uint8Array {
  const labels = n.labels ?? [];
  const header = utf8(
    JSON.stringify({
      player: n.player ?? 0,
      labels,
      children: n.children ?? labels.map(() => "decision"),
      hands: n.hands,
      commit: n.commit ?? [0, 0, 0],
      nuts: n.nuts ?? 0,
      locked: n.locked ?? 0,
      aim: n.aim ?? [],
      aimBase: [],
      decisionsLocked: n.decisionsLocked ?? 0,
    }),
  );
  const fill = (xs: number[] | undefined, len: number, v: number) => xs ?? new Array<number>(len).fill(v);
  return concatBytes([
    u32s(header.length),
    header,
    f32s(...fill(n.strategy, labels.length * n.hands, 1 / Math.max(1, labels.length))),
    f32s(...fill(n.reach, n.hands, 1)),
    f32s(...fill(n.values, n.hands, 0)),
    u32s(...fill(n.scores, n.hands, 1)),
    n.flags ? Uint8Array.from(n.flags) : new Uint8Array(0),
  ]);
}

/** Seat blocks: per seat u32 n, reach, scores, values. */
export function seatsBytes(seats: { reach: number[]; scores?: number[]; values?: number[] }[]): Uint8Array {
  return concatBytes(
    seats.flatMap((s) => [
      u32s(s.reach.length),
      f32s(...s.reach),
      u32s(...(s.scores ?? s.reach.map(() => 1))),
      f32s(...(s.values ?? s.reach.map(() => 0))),
    ]),
  );
}

export const json = (v: unknown) => utf8(JSON.stringify(v));

type Handler = (payload: Uint8Array, argument: number) => Uint8Array | Promise<Uint8Array>;

/** A stand-in for the three-way endpoint: answers by operation, records every request. */
export function fakeEndpoint(over: Record<number, Handler> = {}) {
  const sent: { op: number; payload: Uint8Array; argument: number }[] = [];
  let iterations = 0;
  const defaults: Record<number, Handler> = {
    0: () => new Uint8Array(0),
    20: () => new Uint8Array(0),
    22: () => json({ logicalCores: 8 }),
    70: () => json({ decisions: [3, 10, 20], memoryBytes: 1000, hands: [1, 1, 1] }),
    71: () => json({ decisions: [3, 10, 20], memoryBytes: 1234, hands: [1, 1, 1] }),
    72: () => json({ iteration: ++iterations, seconds: iterations * 0.4, value: [1, 2, 3], settling: null, offTarget: null, memoryBytes: 1234 }),
    74: () => nodeBytes({ player: 0, labels: ["Check", "Bet 2", "Bet 4"], hands: 1, commit: [166, 166, 166] }),
    75: () => new Uint8Array([3, 2, 1, 0, 0, 0, 128, 63]),
    76: () => new Uint8Array(0),
    82: () => json({ decisions: 1 }),
    83: () => json({ decisions: 0 }),
    85: () => json({ iteration: 7, seconds: 3, value: [0, 0, 0], memoryBytes: 99 }),
    87: () => seatsBytes([{ reach: [1] }, { reach: [1] }, { reach: [1] }]),
    89: () => json([]),
    90: () => new Uint8Array(0),
    91: () => new Uint8Array(0),
    92: () => nodeBytes({ player: 0, labels: ["Bet 2", "Bet 4"], hands: 1, commit: [166, 166, 166] }),
    93: () => seatsBytes([{ reach: [1] }, { reach: [1] }, { reach: [1] }]),
    94: () => new Uint8Array(0),
    95: () => new Uint8Array([3, 2, 1, 0, 0, 0, 128, 63]),
    99: () => json({ memoryBytes: 10 }),
    101: () => new Uint8Array(0),
    102: () => json({ decisions: 2 }),
  };
  const handlers = { ...defaults, ...over };
  const post = async (op: number, payload: Uint8Array = new Uint8Array(0), argument = 0) => {
    sent.push({ op, payload, argument });
    // An answer arrives as a task of its own, as a real exchange does.
    await new Promise((r) => setTimeout(r, 0));
    const h = handlers[op];
    if (!h) throw new Error("This engine cannot do that yet.");
    return h(payload, argument);
  };
  return { sent, ops: () => sent.map((s) => s.op), post, handlers };
}

