// Request frames and answer bodies of the engine endpoints (all integers
// little-endian). Request: u32 operation, u32 argument, u32 payload length,
// payload. Answer: i64 code, u32 length n, n bytes (on failure an English
// sentence); bytes after them are ignored.

export function encodeFrame(operation: number, argument: number, payload: Uint8Array = new Uint8Array()): Uint8Array<ArrayBuffer> {
  const body = new Uint8Array(12 + payload.length);
  const view = new DataView(body.buffer);
  view.setUint32(0, operation, true);
  view.setUint32(4, argument, true);
  view.setUint32(8, payload.length, true);
  body.set(payload, 12);
  return body;
}

export type Answer = { code: number; bytes: Uint8Array };

/** The code and bytes of an answer body, or null when it is too short to hold what it announces. */
export function decodeAnswer(body: Uint8Array): Answer | null {
  if (body.length < 12) return null;
  const view = new DataView(body.buffer, body.byteOffset, body.byteLength);
  const n = view.getUint32(8, true);
  if (body.length - 12 < n) return null;
  return { code: Number(view.getBigInt64(0, true)), bytes: body.subarray(12, 12 + n) };
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export const utf8 = (text: string): Uint8Array => encoder.encode(text);
export const fromUtf8 = (bytes: Uint8Array): string => decoder.decode(bytes);

/** Joins byte arrays (and little-endian integers written by the caller) into one payload. */
export function concatBytes(parts: Uint8Array[]): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
