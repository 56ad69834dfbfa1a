// The worker behind rangeAside.ts: one job, one answer.
import { runRangeJob, type RangeAnswer, type RangeJob } from "./rangeAside";

const scope = self as unknown as {
  postMessage(message: RangeAnswer, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<RangeJob>) => void) | null;
};

scope.onmessage = (event) => {
  const answer = runRangeJob(event.data);
  scope.postMessage(answer, answer.kind === "text" || answer.kind === "json" ? [answer.bytes.buffer as ArrayBuffer] : []);
};
