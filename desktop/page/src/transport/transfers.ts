// Solves moved by the desktop program between an engine and a file, never
// through the page: the request layouts of operations 110 and 111 (sent by
// the solver worker on its engine), and the progress, cancelling and reading
// ahead that the page asks for on its own (operations 112 to 115, answered by
// the desktop program without an engine).
import { endpointAddress } from "./endpoint.js";
import { concatBytes, encodeFrame, fromUtf8, utf8 } from "./frame";
import { DESKTOP_OPS } from "./operations";
import { plainSystemError } from "./systemError";

export const OP_ANSWER_TO_FILE = DESKTOP_OPS.answerToFile;
export const OP_FILE_TO_ENGINE = DESKTOP_OPS.fileToEngine;
const OP_READ_AHEAD = DESKTOP_OPS.readAhead;
const OP_PROGRESS = DESKTOP_OPS.transferProgress;
const OP_CANCEL = DESKTOP_OPS.cancelTransfer;
export const OP_DROP_KEPT = DESKTOP_OPS.dropKept;

/** The desktop program's refusal of a cancelled transfer. */
export const CANCELLED = "The transfer was cancelled.";
export const isCancelled = (e: unknown): boolean => e instanceof Error && e.message === CANCELLED;

/** Where a solve's bytes come from: a saved file from the body's offset on, or a file the program keeps. */
export type SolveSource = { kind: "path"; path: string; offset: number } | { kind: "kept"; id: number };
/** Where they go: a saved file after its header, or a new kept file. */
export type SolveDestination = { kind: "path"; path: string; header: Uint8Array } | { kind: "kept" };

function u32(value: number): Uint8Array {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value >>> 0, true);
  return bytes;
}

function u64(value: number): Uint8Array {
  const bytes = new Uint8Array(8);
  new DataView(bytes.buffer).setBigUint64(0, BigInt(Math.max(0, Math.floor(value))), true);
  return bytes;
}

/** Operation 110's payload: the engine request whose answer goes to `to`. */
export function answerToFilePayload(operation: number, argument: number, payload: Uint8Array, to: SolveDestination): Uint8Array {
  const request = encodeFrame(operation, argument, payload);
  if (to.kind === "kept") return concatBytes([request, new Uint8Array([1]), u32(0)]);
  return concatBytes([request, new Uint8Array([0]), u32(to.header.length), to.header, utf8(to.path)]);
}

/** Operation 111's payload: the engine request (operation, argument) whose payload is read from `from`. */
export function fileToEnginePayload(operation: number, argument: number, from: SolveSource): Uint8Array {
  const head = concatBytes([u32(operation), u32(argument)]);
  if (from.kind === "kept") return concatBytes([head, new Uint8Array([1]), u64(0), u32(from.id)]);
  return concatBytes([head, new Uint8Array([0]), u64(from.offset), utf8(from.path)]);
}

/** The count of bytes written, from an answer of operation 110. */
export function writtenBytes(bytes: Uint8Array): number {
  return bytes.length >= 8 ? Number(new DataView(bytes.buffer, bytes.byteOffset, 8).getBigUint64(0, true)) : 0;
}

let lastId = 0;
/** A fresh id for one transfer, so its progress and cancel reach it and no other. */
export function newTransferId(): number {
  lastId = (lastId + 1 + Math.floor(Math.random() * 1000)) % 0xffff_ff00;
  return lastId + 1;
}

export interface TransferProgress {
  done: number;
  total: number;
  running: boolean;
  /** Which of the moves made under one id this is, from 1 (a solve kept and taken back is two). */
  part?: number;
}

async function post(operation: number, argument: number, payload = new Uint8Array()): Promise<Uint8Array> {
  // The transfer's id travels in the frame's argument, which postPreflop leaves 0.
  const response = await fetch(endpointAddress("preflop"), {
    method: "POST",
    headers: { "Content-Type": "text/plain" },
    body: encodeFrame(operation, argument, payload),
  });
  const body = new Uint8Array(await response.arrayBuffer());
  if (!response.ok || body.length < 12) throw new Error("The desktop program did not answer.");
  const view = new DataView(body.buffer, body.byteOffset, body.byteLength);
  const n = view.getUint32(8, true);
  const bytes = body.subarray(12, 12 + n);
  if (view.getBigInt64(0, true) < 0n) throw new Error(plainSystemError(fromUtf8(bytes)));
  return bytes;
}

export async function transferProgress(id: number): Promise<TransferProgress> {
  const bytes = await post(OP_PROGRESS, id);
  if (bytes.length < 17) return { done: 0, total: 0, running: false };
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const part = bytes.length >= 21 ? view.getUint32(17, true) : 1;
  return { done: Number(view.getBigUint64(0, true)), total: Number(view.getBigUint64(8, true)), running: bytes[16] === 1, part };
}

export const cancelTransfer = (id: number): Promise<unknown> => post(OP_CANCEL, id);

/** Reads a saved solve's body through once, so the engine later gets it at memory speed; throws CANCELLED when cancelled. */
export async function readAhead(path: string, offset: number, id: number): Promise<number> {
  return writtenBytes(await post(OP_READ_AHEAD, id, concatBytes([u64(offset), utf8(path)])));
}

/** Asks for the progress of a transfer every `everyMs` until the returned function is called. */
export function watchTransfer(id: number, seen: (p: TransferProgress) => void, everyMs = 120): () => void {
  let stopped = false;
  const tick = async () => {
    while (!stopped) {
      try {
        const p = await transferProgress(id);
        if (!stopped && p.running) seen(p);
      } catch {
        // No progress this time; the transfer's own answer says how it ended.
      }
      await new Promise((r) => setTimeout(r, everyMs));
    }
  };
  void tick();
  return () => {
    stopped = true;
  };
}

/** Lets the desktop program close a kept file (it is gone once closed). */
export const dropKept = (id: number): Promise<unknown> => post(OP_DROP_KEPT, id);
