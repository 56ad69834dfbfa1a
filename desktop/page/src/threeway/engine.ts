// The page's side of the three-way endpoint: one method per operation, with
// the encoding of every payload and the decoding of every answer. Amounts in
// answers stay in the engine's units (hundredths of a big blind, values in
// big blinds); the reader turns them into chips.
import { concatBytes, fromUtf8, utf8 } from "../transport/frame";
import { DESKTOP_OPS, THREE_WAY_OPS } from "../transport/operations";
import { postThreeWay } from "../transport/postFrame";

export type Post = (operation: number, payload?: Uint8Array, argument?: number) => Promise<Uint8Array>;

/** The answer could not be read as the operation's answer. */
export const UNREADABLE_ANSWER = "The three-way engine's answer could not be read.";

export interface EngineNode {
  player: number;
  labels: string[];
  children: string[];
  hands: number;
  commit: number[];
  nuts: number;
  locked: number;
  aim: unknown[];
  aimBase: unknown[];
  decisionsLocked: number;
  strategy: Float32Array;
  reach: Float32Array;
  values: Float32Array;
  scores: Uint32Array;
  /** One byte per hand when the decision carries a lock, else null. */
  lockedHands: Uint8Array | null;
}

export interface SeatBlock {
  reach: Float32Array;
  scores: Uint32Array;
  values: Float32Array;
}

export interface SeatHands {
  cards: Uint8Array;
  weights: Float32Array;
  count: number;
}

export interface EngineStatus {
  iteration?: number;
  seconds?: number;
  value?: (number | null)[];
  settling?: { change: number; iteration: number; since: number } | null;
  offTarget?: number | null;
  profiles?: unknown[] | null;
  memoryBytes?: number;
  [other: string]: unknown;
}

export interface Estimate {
  memoryBytes: number;
  decisions: number[];
  hands?: number[];
  /** What a build compares with the memory available: the tables and what they leave out (estimates only). */
  requiredBytes?: number;
}

export interface RunoutRow {
  card: number;
  frequency: number;
  equity: (number | null)[];
}

const u32 = (n: number): Uint8Array => {
  const b = new Uint8Array(4);
  new DataView(b.buffer).setUint32(0, n >>> 0, true);
  return b;
};

const json = (value: unknown): Uint8Array => utf8(JSON.stringify(value));

function parseJson<T>(bytes: Uint8Array): T {
  try {
    return JSON.parse(fromUtf8(bytes)) as T;
  } catch {
    throw new Error(UNREADABLE_ANSWER);
  }
}

/** The engine's path: the action steps with 0 for every dealt card, then the dealt cards. */
export function pathPayload(actions: number[], cards: number[]): Uint8Array {
  return concatBytes([u32(actions.length), ...actions.map(u32), u32(cards.length), ...cards.map(u32)]);
}

/** Reads little-endian numbers from an answer, failing on any read past its end. */
class Cursor {
  at = 0;
  private view: DataView;
  constructor(private bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  get left(): number {
    return this.bytes.length - this.at;
  }
  private need(n: number): void {
    if (!(n >= 0) || this.left < n) throw new Error(UNREADABLE_ANSWER);
  }
  u32(): number {
    this.need(4);
    const v = this.view.getUint32(this.at, true);
    this.at += 4;
    return v;
  }
  raw(n: number): Uint8Array {
    this.need(n);
    const out = this.bytes.slice(this.at, this.at + n);
    this.at += n;
    return out;
  }
  // Copies keep the arrays aligned whatever the offset in the answer.
  f32s(n: number): Float32Array {
    return new Float32Array(this.raw(4 * n).buffer);
  }
  u32s(n: number): Uint32Array {
    return new Uint32Array(this.raw(4 * n).buffer);
  }
}

const numberOr = (v: unknown, fallback: number): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

/** A node answer: u32 L, L bytes of JSON header, then the numeric block. */
export function decodeNode(bytes: Uint8Array): EngineNode {
  const c = new Cursor(bytes);
  const header = parseJson<Record<string, unknown>>(c.raw(c.u32()));
  if (typeof header !== "object" || header === null || Array.isArray(header)) throw new Error(UNREADABLE_ANSWER);
  const labels = Array.isArray(header.labels) ? header.labels.map(String) : [];
  const h = numberOr(header.hands, -1);
  if (!Number.isInteger(h) || h < 0) throw new Error(UNREADABLE_ANSWER);
  // Sizes are checked against the bytes before anything is allocated.
  if (c.left < h * (4 * labels.length + 12)) throw new Error(UNREADABLE_ANSWER);
  const strategy = c.f32s(labels.length * h);
  const reach = c.f32s(h);
  const values = c.f32s(h);
  const scores = c.u32s(h);
  // The flags follow whenever the decision carries a lock, even one of no hand.
  let lockedHands: Uint8Array | null = null;
  if (c.left === h && h > 0) lockedHands = c.raw(h);
  else if (c.left !== 0) throw new Error(UNREADABLE_ANSWER);
  return {
    player: numberOr(header.player, 0),
    labels,
    children: Array.isArray(header.children) ? header.children.map(String) : [],
    hands: h,
    commit: Array.isArray(header.commit) ? header.commit.map((x) => numberOr(x, 0)) : [],
    nuts: numberOr(header.nuts, 0),
    locked: numberOr(header.locked, 0),
    aim: Array.isArray(header.aim) ? header.aim : [],
    aimBase: Array.isArray(header.aimBase) ? header.aimBase : [],
    decisionsLocked: numberOr(header.decisionsLocked, 0),
    strategy,
    reach,
    values,
    scores,
    lockedHands,
  };
}

/** Seat records (u32 n, n f32 reach, n u32 scores, n f32 values) until the bytes end. */
export function decodeSeats(bytes: Uint8Array): SeatBlock[] {
  const c = new Cursor(bytes);
  const out: SeatBlock[] = [];
  while (c.left > 0) {
    const n = c.u32();
    if (c.left < 12 * n) throw new Error(UNREADABLE_ANSWER);
    out.push({ reach: c.f32s(n), scores: c.u32s(n), values: c.f32s(n) });
  }
  return out;
}

/** Per seat a u32 count and that many f32 equities. */
export function decodeEquity(bytes: Uint8Array): Float32Array[] {
  const c = new Cursor(bytes);
  const out: Float32Array[] = [];
  while (c.left > 0) out.push(c.f32s(c.u32()));
  return out;
}

/** One step of equity in steps: run-outs done of all, and the equities once the last is done. */
export interface EquityStep {
  done: number;
  of: number;
  result: Float32Array[] | null;
}

export function decodeEquityStep(bytes: Uint8Array): EquityStep {
  if (bytes.length < 8) throw new Error(UNREADABLE_ANSWER);
  const view = new DataView(bytes.buffer, bytes.byteOffset, 8);
  const done = view.getUint32(0, true);
  const of = view.getUint32(4, true);
  if (done > of) throw new Error(UNREADABLE_ANSWER);
  return { done, of, result: done === of ? decodeEquity(bytes.subarray(8)) : null };
}

/** 8 bytes per hand: four card codes, then an f32 weight. */
export function decodeHands(bytes: Uint8Array): SeatHands {
  if (bytes.length % 8 !== 0) throw new Error(UNREADABLE_ANSWER);
  const count = bytes.length / 8;
  const cards = new Uint8Array(4 * count);
  const weights = new Float32Array(count);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let i = 0; i < count; i++) {
    cards.set(bytes.subarray(8 * i, 8 * i + 4), 4 * i);
    weights[i] = view.getFloat32(8 * i + 4, true);
  }
  return { cards, weights, count };
}

/** The operations a reader can ask of a solve: the current one or the kept baseline. */
export interface NodeSource {
  node(actions: number[], cards: number[]): Promise<EngineNode>;
  seats(actions: number[], cards: number[]): Promise<SeatBlock[]>;
  hands(seat: number): Promise<SeatHands>;
}

export function makeThreeWayEngine(post: Post = postThreeWay) {
  const nodeAt = (op: number) => async (actions: number[], cards: number[]) => decodeNode(await post(op, pathPayload(actions, cards)));
  const seatsAt = (op: number) => async (actions: number[], cards: number[]) => decodeSeats(await post(op, pathPayload(actions, cards)));
  const handsAt = (op: number) => async (seat: number) => decodeHands(await post(op, u32(seat)));
  const restoreAt = (op: number) => (flags: number, bytes: Uint8Array) => post(op, concatBytes([Uint8Array.of(flags), bytes]));
  return {
    start: () => post(DESKTOP_OPS.start),
    threads: (n: number) => post(THREE_WAY_OPS.threads, u32(n)),
    system: async () => parseJson<{ logicalCores?: number; freeMemoryBytes?: number; memoryBytes?: number }>(await post(THREE_WAY_OPS.system)),
    estimate: async (config: unknown) => parseJson<Estimate>(await post(THREE_WAY_OPS.estimate, json(config))),
    create: async (config: unknown) => parseJson<Estimate>(await post(THREE_WAY_OPS.create, json(config))),
    iterate: async (ms: number) => parseJson<EngineStatus>(await post(THREE_WAY_OPS.iterate, u32(ms))),
    node: nodeAt(THREE_WAY_OPS.node),
    hands: handsAt(THREE_WAY_OPS.hands),
    resetAverage: () => post(THREE_WAY_OPS.resetAverage),
    lock: async (path: number[], hands: number[] | null, play: unknown) =>
      parseJson<{ decisions: number }>(await post(THREE_WAY_OPS.lock, json({ path, hands, play }))),
    unlock: async (body: { path?: number[]; hands?: number[] }) => parseJson<{ decisions: number }>(await post(THREE_WAY_OPS.unlock, json(body))),
    snapshot: async () => parseJson<{ bytes: number }>(await post(THREE_WAY_OPS.snapshot)),
    /** The status after the last piece (flags & 2), else null. */
    restore: async (flags: number, bytes: Uint8Array) => {
      const answer = await restoreAt(THREE_WAY_OPS.restore)(flags, bytes);
      return flags & 2 ? parseJson<EngineStatus>(answer) : null;
    },
    snapshotPart: (from: number, to: number) => post(THREE_WAY_OPS.snapshotPart, json({ from, to })),
    seats: seatsAt(THREE_WAY_OPS.seats),
    equity: async (actions: number[], cards: number[]) => decodeEquity(await post(THREE_WAY_OPS.equity, pathPayload(actions, cards))),
    runouts: async (actions: number[], cards: number[]) => parseJson<RunoutRow[]>(await post(THREE_WAY_OPS.runouts, pathPayload(actions, cards))),
    /** Equity over every run-out in steps: the start takes the line's ranges as they are now. */
    equityStart: async (actions: number[], cards: number[]) => parseJson<{ pieces: number }>(await post(THREE_WAY_OPS.equityStart, pathPayload(actions, cards))),
    equityStep: async (ms: number) => decodeEquityStep(await post(THREE_WAY_OPS.equityStep, u32(ms))),
    equityDrop: () => post(THREE_WAY_OPS.equityDrop),
    baseline: {
      keep: () => post(THREE_WAY_OPS.keepBaseline),
      restore: restoreAt(THREE_WAY_OPS.baselineRestore),
      node: nodeAt(THREE_WAY_OPS.baselineNode),
      seats: seatsAt(THREE_WAY_OPS.baselineSeats),
      clear: () => post(THREE_WAY_OPS.baselineDrop),
      hands: handsAt(THREE_WAY_OPS.baselineHands),
      from: (path: string, offset: number) => post(THREE_WAY_OPS.baselineFrom, json({ path, offset })),
    },
    // With a transfer id the desktop program shows the engine's own write or read progress under it.
    saveTo: async (path: string, header: Uint8Array, transfer = 0) =>
      parseJson<unknown>(await post(THREE_WAY_OPS.saveTo, concatBytes([u32(header.length), header, utf8(path)]), transfer)),
    openFrom: async (path: string, offset: number, transfer = 0) =>
      parseJson<EngineStatus>(await post(THREE_WAY_OPS.openFrom, json({ path, offset }), transfer)),
    deviationStart: async () => parseJson<unknown>(await post(THREE_WAY_OPS.deviationStart)),
    deviationStep: async (ms: number) =>
      parseJson<{ seats?: { gain: number | null; error: number | null }[]; seconds?: number }>(await post(THREE_WAY_OPS.deviationStep, u32(ms))),
    deviationStop: () => post(THREE_WAY_OPS.deviationStop),
    profile: async (seat: number, profile: unknown) => parseJson<{ decisions: number }>(await post(THREE_WAY_OPS.profile, json({ seat, profile }))),
  };
}

export type ThreeWayEngine = ReturnType<typeof makeThreeWayEngine>;

/** The one client of the page's three-way endpoint. */
export const threeWayEngine: ThreeWayEngine = makeThreeWayEngine();
