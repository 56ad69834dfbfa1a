// The equity worker: a module worker of its own, one per slot of the calculator.
import { seededRandom } from "./methods";
import { EquityWorkerCore, type FromEquityWorker, type ToEquityWorker } from "./workerCore";

const scope = self as unknown as {
  postMessage(message: FromEquityWorker): void;
  onmessage: ((event: MessageEvent<ToEquityWorker>) => void) | null;
};

// Yielding through a channel of the worker's own lets "stop" and a new
// "start" be served between slices without a timer's delay.
const channel = new MessageChannel();
const waiting: (() => void)[] = [];
channel.port1.onmessage = () => waiting.shift()?.();

const core = new EquityWorkerCore({
  post: (message) => scope.postMessage(message),
  now: () => performance.now(),
  yieldToQueue: () =>
    new Promise<void>((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(null);
    }),
  random: () => seededRandom(crypto.getRandomValues(new Uint32Array(4))),
});

scope.onmessage = (event) => core.receive(event.data);
