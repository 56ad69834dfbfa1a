import { endpointAddress } from "./endpoint.js";
import { decodeAnswer, encodeFrame, fromUtf8, type Answer } from "./frame";
import { plainSystemError } from "./systemError";

/**
 * The heads-up engine is gone (it could not be reached or stopped): kept
 * apart from a refusal, so that the solver worker starts a new one.
 */
export class EngineLost extends Error {
  override name = "EngineLost";
}

/**
 * The heads-up solver worker's request: synchronous, so the worker can run
 * tight solve loops without a round trip through its event loop. Workers
 * only; it blocks its thread until the engine answers.
 */
export function engineRequest(operation: number, argument = 0, payload?: Uint8Array): Answer {
  const request = new XMLHttpRequest();
  let status: number;
  let body: Uint8Array;
  try {
    request.open("POST", endpointAddress("engine"), false);
    request.responseType = "arraybuffer";
    request.setRequestHeader("Content-Type", "text/plain");
    request.send(encodeFrame(operation, argument, payload));
    status = request.status;
    body = new Uint8Array((request.response as ArrayBuffer | null) ?? new ArrayBuffer(0));
  } catch {
    throw new EngineLost("The solver program could not be reached.");
  }
  if (status === 0) throw new EngineLost("The solver program could not be reached.");
  if (status !== 200) throw new EngineLost("The solver program stopped.");
  const answer = decodeAnswer(body);
  if (!answer) throw new EngineLost("The solver program stopped.");
  if (answer.code < 0) throw new Error(plainSystemError(fromUtf8(answer.bytes)));
  return answer;
}
