// The worker behind rangeAside.ts: one job, one answer.
import { runRangeJob, type RangeAnswer, type RangeJob } from "./rangeAside";

const scope = self as unknown as {
  postMessage(message: RangeAnswer): void;
  onmessage: ((event: MessageEvent<RangeJob>) => void) | null;
};

scope.onmessage = (event) => scope.postMessage(runRangeJob(event.data));
