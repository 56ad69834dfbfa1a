import { endpointAddress } from "./endpoint.js";
import { decodeAnswer, encodeFrame, fromUtf8 } from "./frame";
import { plainSystemError } from "./systemError";

/**
 * The request could not be made, or the desktop program answered with a
 * failure status: the endpoint has no usable engine and its caller restarts
 * it. A refusal (negative code) is an ordinary Error instead.
 */
export class EngineFailure extends Error {
  override name = "EngineFailure";
}

/**
 * Sends one request and returns the answer's bytes. Throws EngineFailure for
 * an engine that cannot be reached or has stopped, and an Error carrying the
 * engine's or host's own sentence for a refusal.
 */
export async function postFrame(address: string, label: string, operation: number, payload?: Uint8Array, argument = 0): Promise<Uint8Array> {
  let body: Uint8Array;
  let ok: boolean;
  try {
    const response = await fetch(address, {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body: encodeFrame(operation, argument, payload),
    });
    ok = response.ok;
    body = new Uint8Array(await response.arrayBuffer());
  } catch {
    throw new EngineFailure(`The ${label} engine could not be reached.`);
  }
  if (!ok) throw new EngineFailure(`The ${label} engine stopped, most likely for want of memory.`);
  const answer = decodeAnswer(body);
  // A success status with a body that does not hold what it announces means
  // the exchange broke off: treat it as a lost engine, not as a refusal.
  if (!answer) throw new EngineFailure(`The ${label} engine stopped, most likely for want of memory.`);
  if (answer.code < 0) throw new Error(plainSystemError(fromUtf8(answer.bytes)));
  return answer.bytes;
}

/** The preflop client's requests and every host service (operations 60 to 68). */
export const postPreflop = (operation: number, payload?: Uint8Array) =>
  postFrame(endpointAddress("preflop"), "preflop", operation, payload);

/** The three-way client's requests; `argument` is 0 but for a save that reports under a transfer id. */
export const postThreeWay = (operation: number, payload?: Uint8Array, argument = 0) =>
  postFrame(endpointAddress("threeway"), "three-way", operation, payload, argument);
