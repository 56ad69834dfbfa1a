// A scripted stand-in for the engine endpoint, answering the worker's
// synchronous requests in process (tests only).
import { EngineLost } from "../transport/engineRequest";
import { fromUtf8, utf8, type Answer } from "../transport/frame";
import { DESKTOP_OPS, HEADS_UP_OPS } from "../transport/operations";
import type { SpotDescription } from "../core/spot";
import type { FromWorker, ToWorker } from "./protocol";
import type { Send } from "./session";
import { SolverClient } from "./client";
import { SolverWorker } from "./workerCore";

export interface FakeSession {
  spot: SpotDescription;
  iteration: number;
  restored: Uint8Array | null;
}

export interface Sent {
  op: number;
  arg: number;
  payload: Uint8Array;
}

const f64s = (values: number[]) => new Uint8Array(new Float64Array(values).buffer);

function blocks(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + 4 + p.length, 0));
  const view = new DataView(out.buffer);
  let at = 0;
  for (const p of parts) {
    view.setUint32(at, p.length, true);
    out.set(p, at + 4);
    at += 4 + p.length;
  }
  return out;
}

export class FakeEngine {
  sent: Sent[] = [];
  sessions = new Map<number, FakeSession>();
  lastId = 0;
  /** The desktop program's files and kept files, as the transfers leave them. */
  disk = new Map<string, Uint8Array>();
  kept = new Map<number, Uint8Array>();
  lastKept = 0;
  memoryBytes = 16 * 2 ** 30;
  /** What the machine has available now, as the engine reads it at each ask; half the memory when not set. */
  freeMemoryBytes: number | null = null;
  logicalCores = 8;
  hands: [number, number] = [3, 5];
  /** Bytes of memory a session takes (the engine's "requiredBytes"); given the spot. */
  sessionBytes = (_spot: SpotDescription): number => 100 * 2 ** 20;
  /** The part of it the stores take (the engine's "memoryBytes"). */
  storeShare = 0.85;
  /** Refuses a spot with this text when it returns one. */
  refuseSpot = (_spot: SpotDescription): string | null => null;
  /** Exploitability (chips) a quality check reports at an iteration; NaN for none. */
  exploitabilityAt = (_iteration: number): number => 10;
  measureExploitability = 0.001;
  /** Steps a measure in steps answers "under way" before its figures. */
  measureSteps = 0;
  measureDone = 0;
  offTarget = NaN;
  /** Fake milliseconds each iteration takes. */
  iterationMs = 10;
  /** Fake milliseconds each request's round trip takes beside its work. */
  requestMs = 0;
  clock = 0;
  /** Operations answered as a lost engine. */
  lose = new Set<number>();
  /** Operations refused with "The game refused." */
  refuse = new Set<number>();
  /** Bytes appended to a view answer (to check the exact-fill rule). */
  viewTail = new Uint8Array();

  send: Send = (op, arg, payload = new Uint8Array()) => {
    this.sent.push({ op, arg, payload: payload.slice() });
    this.clock += this.requestMs;
    if (this.lose.has(op)) throw new EngineLost("The solver program stopped.");
    if (this.refuse.has(op)) throw new Error("The game refused.");
    return this.answer(op, arg, payload);
  };

  ops(): number[] {
    return this.sent.map((s) => s.op);
  }

  /** The iterations asked for by every iterate request, in all. */
  iterationsAsked(): number {
    return this.sent.filter((s) => s.op === HEADS_UP_OPS.iterate).reduce((n, s) => n + new DataView(s.payload.buffer).getUint32(0, true), 0);
  }

  private ok(code = 0, bytes: Uint8Array = new Uint8Array()): Answer {
    return { code, bytes };
  }

  private refuseWith(text: string): never {
    throw new Error(text);
  }

  private session(arg: number): FakeSession {
    return this.sessions.get(arg) ?? this.refuseWith("No such session.");
  }

  private answer(op: number, arg: number, payload: Uint8Array): Answer {
    const view = new DataView(payload.buffer, payload.byteOffset, payload.byteLength);
    switch (op) {
      case DESKTOP_OPS.start:
        return this.ok();
      case HEADS_UP_OPS.threads:
        return this.ok(view.getUint32(0, true));
      case HEADS_UP_OPS.system:
        return this.ok(
          0,
          utf8(JSON.stringify({ freeMemoryBytes: this.freeMemoryBytes ?? this.memoryBytes / 2, logicalCores: this.logicalCores, memoryBytes: this.memoryBytes, threads: 7 })),
        );
      case HEADS_UP_OPS.create: {
        const spot = JSON.parse(fromUtf8(payload)) as SpotDescription;
        const refusal = this.refuseSpot(spot);
        if (refusal) this.refuseWith(refusal);
        this.sessions.set(++this.lastId, { spot, iteration: 0, restored: null });
        return this.ok(this.lastId);
      }
      case HEADS_UP_OPS.estimate: {
        const spot = JSON.parse(fromUtf8(payload)) as SpotDescription;
        const refusal = this.refuseSpot(spot);
        if (refusal && !refusal.includes("GB available")) this.refuseWith(refusal);
        const budgetBytes = Math.round((spot.maxMemoryMb ?? 3000) * 2 ** 20);
        return this.ok(0, utf8(JSON.stringify({ hands: this.hands, nodes: 9, decisions: 4, memoryBytes: Math.round(this.sessionBytes(spot) * this.storeShare), budgetBytes, freeMemoryBytes: this.freeMemoryBytes ?? this.memoryBytes / 2, requiredBytes: this.sessionBytes(spot) })));
      }
      case HEADS_UP_OPS.free:
        this.sessions.delete(arg);
        return this.ok();
      case HEADS_UP_OPS.info: {
        const s = this.session(arg);
        return this.ok(0, utf8(JSON.stringify({ hands: this.hands, memoryBytes: Math.round(this.sessionBytes(s.spot) * this.storeShare), iteration: s.iteration, abstracted: false, resumable: true, requiredBytes: this.sessionBytes(s.spot) })));
      }
      case HEADS_UP_OPS.hands:
        this.session(arg);
        return this.ok(0, new Uint8Array(4 * this.hands[view.getUint32(0, true)]!));
      case HEADS_UP_OPS.iterate: {
        const s = this.session(arg);
        const n = view.getUint32(0, true);
        s.iteration += n;
        this.clock += this.iterationMs * n;
        return this.ok(s.iteration);
      }
      case HEADS_UP_OPS.resetAverage:
        return this.ok();
      case HEADS_UP_OPS.quality: {
        const s = this.session(arg);
        return this.ok(0, f64s([this.exploitabilityAt(s.iteration), 1, -1, NaN, NaN, NaN, NaN, this.offTarget]));
      }
      case HEADS_UP_OPS.measure: {
        this.session(arg);
        const done = f64s([this.measureExploitability, 1, -1, NaN, NaN, NaN, NaN, this.offTarget]);
        if (payload.length < 4) return this.ok(0, done);
        const ms = view.getUint32(0, true);
        if (ms === 0) {
          this.measureDone = 0;
          return this.ok(0, f64s([NaN, NaN, NaN, NaN, NaN, NaN, NaN, this.offTarget]));
        }
        this.clock += ms;
        if (this.measureDone >= this.measureSteps) {
          this.measureDone = 0;
          return this.ok(0, done);
        }
        const progress = new Uint8Array(8);
        new DataView(progress.buffer).setUint32(0, this.measureDone++, true);
        new DataView(progress.buffer).setUint32(4, this.measureSteps, true);
        return this.ok(1, progress);
      }
      case HEADS_UP_OPS.view:
        return this.view(this.session(arg), payload);
      case HEADS_UP_OPS.lock:
      case HEADS_UP_OPS.lockRange:
      case HEADS_UP_OPS.profile:
      case HEADS_UP_OPS.unlock:
      case HEADS_UP_OPS.lockHands:
        this.session(arg);
        return this.ok(2);
      case HEADS_UP_OPS.snapshot:
        this.session(arg);
        return this.ok(0, utf8("snapshot"));
      case HEADS_UP_OPS.restore:
        this.session(arg).restored = payload.slice();
        return this.ok();
      // The desktop program's transfers, over a disk in memory: an answer to a file or a kept one, a file into a request.
      case DESKTOP_OPS.answerToFile: {
        const n = view.getUint32(8, true);
        const answer = this.send(view.getUint32(0, true), view.getUint32(4, true), payload.slice(12, 12 + n));
        const at = 12 + n;
        const h = view.getUint32(at + 1, true);
        const header = payload.slice(at + 5, at + 5 + h);
        const body = new Uint8Array([...header, ...answer.bytes]);
        const count = new Uint8Array(new BigUint64Array([BigInt(answer.bytes.length)]).buffer);
        if (payload[at] === 1) {
          this.kept.set(++this.lastKept, body);
          return this.ok(this.lastKept, count);
        }
        this.disk.set(fromUtf8(payload.slice(at + 5 + h)), body);
        return this.ok(0, count);
      }
      case DESKTOP_OPS.fileToEngine: {
        const offset = Number(view.getBigUint64(9, true));
        const file = payload[8] === 1 ? this.kept.get(view.getUint32(17, true)) : this.disk.get(fromUtf8(payload.slice(17)));
        if (!file) this.refuseWith(payload[8] === 1 ? "The kept solve is no longer there." : "That file was not chosen here.");
        return this.send(view.getUint32(0, true), view.getUint32(4, true), file!.slice(offset));
      }
      case DESKTOP_OPS.dropKept:
        this.kept.delete(arg);
        return this.ok();
      default:
        return this.refuseWith("The request is not known.");
    }
  }

  /** A tree of bets by the spot's first bet sizes: the root is player 0's check or bets, then player 1 acts. */
  private view(s: FakeSession, payload: Uint8Array): Answer {
    const v = new DataView(payload.buffer, payload.byteOffset, payload.byteLength);
    const path = Array.from({ length: v.getUint32(0, true) }, (_, i) => v.getInt32(4 + 4 * i, true));
    const player = path.length % 2;
    const actions =
      path.length >= 2
        ? []
        : [{ kind: path.length === 0 ? "check" : "call" }, ...(s.spot.sizes[player]?.[0]?.bet ?? []).map((b) => ({ kind: "bet", amount: Math.round(b * s.spot.pot) }))];
    const kind = actions.length ? "decision" : "showdown";
    const meta = utf8(JSON.stringify({ kind, player, actions }));
    const h = this.hands;
    const f = (n: number, x = 0) => new Uint8Array(new Float32Array(n).fill(x).buffer);
    const actor = actions.length ? h[player]! : 0;
    const body = blocks([
      meta,
      f(h[0]),
      f(h[1]),
      f(h[0]),
      f(h[1]),
      f(h[0], 1),
      f(h[1], 2),
      new Uint8Array(4 * h[0]),
      new Uint8Array(4 * h[1]),
      f(actions.length * actor),
      f(actions.length * actor, 3),
      new Uint8Array(actor),
    ]);
    const out = new Uint8Array(body.length + this.viewTail.length);
    out.set(body);
    out.set(this.viewTail, body.length);
    return this.ok(0, out);
  }
}

/** A worker stand-in running the real worker code in process against `engine`; messages cross by timers. */
export function inProcessWorker(engine: FakeEngine) {
  const stand = {
    terminated: 0,
    onmessage: null as ((event: MessageEvent<FromWorker>) => void) | null,
    onerror: null as ((event: Event) => void) | null,
    postMessage: (m: ToWorker) => setTimeout(() => worker.receive(structuredClone(m)), 0),
    terminate: () => stand.terminated++,
  };
  const worker = new SolverWorker({
    send: (op, arg, payload) => engine.send(op, arg, payload),
    post: (m) => setTimeout(() => stand.onmessage?.({ data: m } as MessageEvent<FromWorker>), 0),
    now: () => engine.clock,
    yieldToQueue: () => new Promise<void>((r) => setTimeout(r, 0)),
  });
  return stand;
}

/** Clients whose workers run in process against `engine`, each kept as it is made (tests only). */
export function fakeClients(engine: FakeEngine, processors = 8) {
  const workers: ReturnType<typeof inProcessWorker>[] = [];
  const made: SolverClient[] = [];
  const factory = (threads: number) => {
    const c = new SolverClient(threads, {
      processors,
      sharedMemory: true,
      createWorker: () => {
        const w = inProcessWorker(engine);
        workers.push(w);
        return w;
      },
    });
    made.push(c);
    return c;
  };
  return { workers, made, factory };
}
