// The heads-up solver worker: owns the engine sessions, sends their requests
// synchronously and runs the solve loop (see workerCore.ts).
import type { FromWorker, ToWorker } from "./protocol";
import { defaultSend } from "./session";
import { SolverWorker } from "./workerCore";

const scope = self as unknown as {
  postMessage(message: FromWorker, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
};

// The loop yields through a channel of the worker's own, so that messages
// from the page are served between runs.
const channel = new MessageChannel();
const waiting: (() => void)[] = [];
channel.port1.onmessage = () => waiting.shift()?.();

const worker = new SolverWorker({
  send: defaultSend,
  post: (message, transfer = []) => scope.postMessage(message, transfer),
  now: () => performance.now(),
  yieldToQueue: () =>
    new Promise<void>((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(null);
    }),
});

scope.onmessage = (event) => worker.receive(event.data);
