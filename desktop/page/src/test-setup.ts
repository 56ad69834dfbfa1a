import { cleanup, configure } from "@testing-library/preact";
import { afterEach } from "vitest";

// Reading a synthetic save or a fabricated node can take seconds when the
// suite runs beside the engine's tests; a second is too short a wait for it.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => cleanup());

// The desktop program's transfer services (progress, cancel, read-ahead, kept files; operations 112 to 115)
// answer as a program with no transfer running would, so workspaces under test never reach for the network.
const passOn = globalThis.fetch;
globalThis.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
  const body = init?.body;
  if (body instanceof Uint8Array && body.length >= 12) {
    const op = new DataView(body.buffer, body.byteOffset, body.byteLength).getUint32(0, true);
    if (op >= 112 && op <= 115) {
      const answer = new Uint8Array(12 + 17);
      new DataView(answer.buffer).setUint32(8, 17, true);
      return new Response(answer);
    }
  }
  return passOn(input, init);
}) as typeof fetch;
