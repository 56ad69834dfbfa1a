// Module worker: the heads-up solver's way of calling the engine, with
// synchronous requests.
import { endpointAddress } from "/transport.js";
import { frame } from "/frames.js";

function post(op) {
  const request = new XMLHttpRequest();
  request.open("POST", endpointAddress("engine"), false);
  request.responseType = "arraybuffer";
  request.setRequestHeader("Content-Type", "text/plain");
  request.send(frame(op));
  return { status: request.status, bytes: new Uint8Array(request.response ?? new ArrayBuffer(0)) };
}

self.onmessage = () => {
  try {
    const start = post(0);
    const system = post(22);
    self.postMessage({
      start,
      system,
      isolated: self.crossOriginIsolated,
      sharedMemory: typeof SharedArrayBuffer === "function",
    });
  } catch (e) {
    self.postMessage({ error: String(e) });
  }
};
