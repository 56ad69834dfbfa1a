// The worker's handle of one engine session and the byte layouts of its
// requests and answers. Every request goes through one function (`Send`), so
// a different transport can replace the synchronous one in a single place.
import { engineRequest } from "../transport/engineRequest";
import { fromUtf8, utf8, type Answer } from "../transport/frame";
import { HEADS_UP_OPS } from "../transport/operations";
import {
  answerToFilePayload,
  fileToEnginePayload,
  OP_ANSWER_TO_FILE,
  OP_DROP_KEPT,
  OP_FILE_TO_ENGINE,
  type SolveDestination,
  type SolveSource,
} from "../transport/transfers";
import type { SpotDescription } from "../core/spot";
import { UNREADABLE, type NodeRecord, type Path, type Profile, type Quality } from "./protocol";
import { valuesFromHere } from "./values";

export type Send = (operation: number, argument: number, payload?: Uint8Array) => Answer;

export const defaultSend: Send = engineRequest;

/** Little-endian payload pieces. */
export class Payload {
  private bytes: number[] = [];
  private view = new DataView(new ArrayBuffer(4));
  u32(value: number): this {
    this.view.setUint32(0, value >>> 0, true);
    for (let i = 0; i < 4; i++) this.bytes.push(this.view.getUint8(i));
    return this;
  }
  i32(value: number): this {
    this.view.setInt32(0, value | 0, true);
    for (let i = 0; i < 4; i++) this.bytes.push(this.view.getUint8(i));
    return this;
  }
  f32(value: number): this {
    this.view.setFloat32(0, value, true);
    for (let i = 0; i < 4; i++) this.bytes.push(this.view.getUint8(i));
    return this;
  }
  path(path: Path): this {
    this.u32(path.length);
    for (const step of path) this.i32(step);
    return this;
  }
  floats(values: number[]): this {
    this.u32(values.length);
    for (const v of values) this.f32(v);
    return this;
  }
  hands(values: number[]): this {
    this.u32(values.length);
    for (const v of values) this.u32(v);
    return this;
  }
  done(): Uint8Array {
    return Uint8Array.from(this.bytes);
  }
}

const nanToNull = (v: number): number | null => (Number.isNaN(v) ? null : v);

/** Eight little-endian f64 values of operations 7 and 8; NaN means absent. */
export function decodeQuality(bytes: Uint8Array): Quality {
  if (bytes.length < 64) throw new Error(UNREADABLE);
  const view = new DataView(bytes.buffer, bytes.byteOffset, 64);
  const v = Array.from({ length: 8 }, (_, i) => view.getFloat64(8 * i, true));
  return {
    exploitability: nanToNull(v[0]!),
    ev: Number.isNaN(v[1]!) ? null : [v[1]!, v[2]!],
    settling: Number.isNaN(v[3]!) ? null : { change: v[3]!, iteration: v[4]!, since: v[5]!, turnChange: nanToNull(v[6]!) },
    offTarget: nanToNull(v[7]!),
  };
}

/** Copies `length` bytes at `at` into a fresh buffer, so it can be transferred and aligned. */
function block(bytes: Uint8Array, at: number, length: number): ArrayBuffer {
  const out = new ArrayBuffer(length);
  new Uint8Array(out).set(bytes.subarray(at, at + length));
  return out;
}

/**
 * The node record from operation 9's twelve blocks. Blocks that do not fill
 * the answer exactly, or typed arrays of a length that is no whole number of
 * elements, are refused rather than shown misread. Its values count from
 * the node on (folding now is worth 0).
 */
export function decodeNode(path: Path, bytes: Uint8Array): NodeRecord {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const blocks: ArrayBuffer[] = [];
  let at = 0;
  for (let i = 0; i < 12; i++) {
    if (bytes.length - at < 4) throw new Error(UNREADABLE);
    const n = view.getUint32(at, true);
    at += 4;
    if (bytes.length - at < n) throw new Error(UNREADABLE);
    if (i > 0 && i < 11 && n % 4 !== 0) throw new Error(UNREADABLE);
    blocks.push(block(bytes, at, n));
    at += n;
  }
  if (at !== bytes.length) throw new Error(UNREADABLE);
  let meta: unknown;
  try {
    meta = JSON.parse(fromUtf8(new Uint8Array(blocks[0]!)));
  } catch {
    throw new Error(UNREADABLE);
  }
  if (typeof meta !== "object" || meta === null || Array.isArray(meta)) throw new Error(UNREADABLE);
  const f = (i: number) => new Float32Array(blocks[i]!);
  const u = (i: number) => new Uint32Array(blocks[i]!);
  return valuesFromHere({
    path: [...path],
    meta: meta as Record<string, unknown>,
    reach: [f(1), f(2)],
    mass: [f(3), f(4)],
    ev: [f(5), f(6)],
    score: [u(7), u(8)],
    strategy: f(9),
    actionEv: f(10),
    lockedHands: new Uint8Array(blocks[11]!),
  });
}

/** The ten number arrays' buffers plus the locked hands, for transfer. */
export function nodeBuffers(node: NodeRecord): ArrayBuffer[] {
  return [
    ...node.reach,
    ...node.mass,
    ...node.ev,
    ...node.score,
    node.strategy,
    node.actionEv,
    node.lockedHands,
  ].map((a) => a.buffer as ArrayBuffer);
}

function json(bytes: Uint8Array): unknown {
  try {
    return JSON.parse(fromUtf8(bytes));
  } catch {
    throw new Error(UNREADABLE);
  }
}

const copy = (bytes: Uint8Array): Uint8Array => bytes.slice();

/**
 * The memory a session needs: the engine's whole figure ("requiredBytes": its stores and what its walks hold
 * besides on the engine's threads, the figure a create is checked against) where it gives one, else its stores'
 * estimate ("memoryBytes").
 */
function neededBytes(value: Record<string, unknown>): number {
  const required = Number(value.requiredBytes);
  if (Number.isFinite(required) && required > 0) return required;
  const stores = Number(value.memoryBytes);
  if (!Number.isFinite(stores) || stores < 0) throw new Error(UNREADABLE);
  return stores;
}

export class EngineSession {
  constructor(
    private send: Send,
    public id: number,
  ) {}

  /** The spot's size and its budget, with nothing built (operation 25). */
  static estimate(send: Send, spot: SpotDescription): { hands: number[]; decisions: number; memoryBytes: number; budgetBytes: number; freeMemoryBytes: number } {
    const value = json(send(HEADS_UP_OPS.estimate, 0, utf8(JSON.stringify(spot))).bytes) as Record<string, unknown> | null;
    if (!value || typeof value !== "object" || !Array.isArray(value.hands)) throw new Error(UNREADABLE);
    const n = (key: string) => {
      const x = Number(value[key]);
      if (!Number.isFinite(x) || x < 0) throw new Error(UNREADABLE);
      return x;
    };
    return {
      hands: value.hands.map(Number),
      decisions: n("decisions"),
      memoryBytes: neededBytes(value),
      budgetBytes: n("budgetBytes"),
      freeMemoryBytes: n("freeMemoryBytes"),
    };
  }

  static create(send: Send, spot: SpotDescription): EngineSession {
    return new EngineSession(send, send(HEADS_UP_OPS.create, 0, utf8(JSON.stringify(spot))).code);
  }

  free(): void {
    if (this.id === 0) return;
    const id = this.id;
    this.id = 0;
    this.send(HEADS_UP_OPS.free, id);
  }

  private call(op: number, payload?: Uint8Array): Answer {
    return this.send(op, this.id, payload);
  }

  info(): Record<string, unknown> {
    const value = json(this.call(HEADS_UP_OPS.info).bytes);
    if (typeof value !== "object" || value === null || Array.isArray(value)) throw new Error(UNREADABLE);
    const info = value as Record<string, unknown>;
    const required = Number(info.requiredBytes);
    return Number.isFinite(required) && required > 0 ? { ...info, memoryBytes: required } : info;
  }
  hands(player: number): Uint8Array {
    return copy(this.call(HEADS_UP_OPS.hands, new Payload().u32(player).done()).bytes);
  }
  /** With a progress id (not 0), the engine notes how far the running iteration is, under that id. */
  iterate(n: number, progressId = 0): number {
    const payload = new Payload().u32(n);
    if (progressId !== 0) payload.u32(progressId);
    return this.call(HEADS_UP_OPS.iterate, payload.done()).code;
  }
  resetAverage(): void {
    this.call(HEADS_UP_OPS.resetAverage);
  }
  /** With a progress id (not 0), an exact game's measure is noted under that id as it runs. */
  quality(progressId = 0): Quality {
    return decodeQuality(this.call(HEADS_UP_OPS.quality, progressId !== 0 ? new Payload().u32(progressId).done() : undefined).bytes);
  }
  measure(): Quality {
    return decodeQuality(this.call(HEADS_UP_OPS.measure).bytes);
  }
  /** A step of about `ms` of the measure: its figures once done, else how many turn cards of how many are walked. */
  measureStep(ms: number): { quality: Quality } | { done: number; of: number } {
    const answer = this.call(HEADS_UP_OPS.measure, new Payload().u32(ms).done());
    if (answer.code === 0) return { quality: decodeQuality(answer.bytes) };
    if (answer.bytes.length < 8) throw new Error(UNREADABLE);
    const view = new DataView(answer.bytes.buffer, answer.bytes.byteOffset, answer.bytes.byteLength);
    return { done: view.getUint32(0, true), of: view.getUint32(4, true) };
  }
  /** Gives up a measure under way; the solve is untouched. */
  stopMeasure(): void {
    this.call(HEADS_UP_OPS.measure, new Payload().u32(0).done());
  }
  view(path: Path): NodeRecord {
    return decodeNode(path, this.call(HEADS_UP_OPS.view, new Payload().path(path).done()).bytes);
  }
  equity(path: Path, count: number): [Float32Array, Float32Array] {
    const bytes = this.call(HEADS_UP_OPS.equity, new Payload().path(path).done()).bytes;
    if (bytes.length % 4 !== 0 || bytes.length / 4 < count) throw new Error(UNREADABLE);
    const all = new Float32Array(block(bytes, 0, bytes.length));
    return [all.slice(0, count), all.slice(count)];
  }
  lock(path: Path, frequencies: number[] | null): number {
    return this.call(HEADS_UP_OPS.lock, new Payload().path(path).floats(frequencies ?? []).done()).code;
  }
  lockRange(path: Path, frequencies: number[]): number {
    return this.call(HEADS_UP_OPS.lockRange, new Payload().path(path).floats(frequencies).done()).code;
  }
  profile(player: number, profile: Profile | null): number {
    const p = profile ?? { fold: 1, raise: 1, bet: 1, betMin: 0, raiseMin: 0 };
    const payload = new Payload().u32(player).f32(p.fold).f32(p.raise).f32(p.bet).f32(p.betMin).f32(p.raiseMin);
    return this.call(HEADS_UP_OPS.profile, payload.u32(profile ? 1 : 0).done()).code;
  }
  unlock(path: Path | null): number {
    return this.call(HEADS_UP_OPS.unlock, new Payload().u32(path === null ? 1 : 0).path(path ?? []).done()).code;
  }
  lockHands(path: Path, hands: number[], frequencies: number[] | null, fix: boolean): number {
    const payload = new Payload().path(path).hands(hands).floats(frequencies ?? []).u32(fix ? 1 : 0);
    return this.call(HEADS_UP_OPS.lockHands, payload.done()).code;
  }
  snapshot(compact: boolean): Uint8Array {
    return copy(this.call(HEADS_UP_OPS.snapshot, new Payload().u32(compact ? 1 : 0).done()).bytes);
  }
  restore(bytes: Uint8Array): void {
    this.call(HEADS_UP_OPS.restore, bytes);
  }
  /**
   * The snapshot written by the desktop program straight from the engine's
   * answer to a file (after its header) or to a kept file, whose id it returns.
   */
  snapshotTo(compact: boolean, to: SolveDestination, transfer = 0): number {
    const payload = answerToFilePayload(HEADS_UP_OPS.snapshot, this.id, new Payload().u32(compact ? 1 : 0).done(), to);
    return this.send(OP_ANSWER_TO_FILE, transfer, payload).code;
  }
  /** Restores from a saved file or a kept one, which the desktop program hands to the engine itself. */
  restoreFrom(from: SolveSource, transfer = 0): void {
    this.send(OP_FILE_TO_ENGINE, transfer, fileToEnginePayload(HEADS_UP_OPS.restore, this.id, from));
  }
  runouts(path: Path): unknown {
    return json(this.call(HEADS_UP_OPS.runouts, new Payload().path(path).done()).bytes);
  }
  summary(): unknown {
    return json(this.call(HEADS_UP_OPS.summary).bytes);
  }

  /** Lets the desktop program drop a kept file. */
  static dropKept(send: Send, id: number): void {
    send(OP_DROP_KEPT, id);
  }

  /** Imports a MonkerSolver turn save (no session of its own). */
  static openMonker(send: Send, file: Uint8Array, memoryMb: number) {
    const head = new Payload().u32(Math.round(memoryMb)).done();
    const payload = new Uint8Array(head.length + file.length);
    payload.set(head);
    payload.set(file, head.length);
    const bytes = send(HEADS_UP_OPS.openMonker, 0, payload).bytes;
    if (bytes.length < 4) throw new Error(UNREADABLE);
    const n = new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, true);
    if (bytes.length - 4 < n) throw new Error(UNREADABLE);
    const head2 = json(bytes.subarray(4, 4 + n)) as { config?: unknown; iterations?: unknown } | null;
    if (!head2 || typeof head2 !== "object") throw new Error(UNREADABLE);
    return { config: head2.config as SpotDescription, iterations: Number(head2.iterations), snapshot: bytes.slice(4 + n) };
  }
}
