// The equity worker's loop, apart from the worker global so tests can run
// it in process: one job at a time, worked in 150 ms slices with a result
// posted after each and the message queue heard between them.
import { exactBoards, ExactRun, SampledRun, type EquityJob, type EquityResult, type EquityRun, type Random } from "./methods";

export const SLICE_MS = 150;

export type ToEquityWorker = { type: "start"; id: number; job: EquityJob; selfStop: boolean } | { type: "stop" };
export type FromEquityWorker = { id: number; result: EquityResult } | { id: number; error: string };

export interface EquityWorkerHost {
  post(message: FromEquityWorker): void;
  now(): number;
  yieldToQueue(): Promise<void>;
  random(): Random;
}

export class EquityWorkerCore {
  /** Moved on by every message: a run whose generation is past ends after its slice. */
  private generation = 0;

  constructor(private readonly host: EquityWorkerHost) {}

  receive(message: ToEquityWorker): void {
    this.generation++;
    if (message.type === "stop") return;
    void this.run(message.id, this.generation, message.job, message.selfStop);
  }

  private async run(id: number, generation: number, job: EquityJob, selfStop: boolean): Promise<void> {
    let run: EquityRun;
    try {
      run = exactBoards(job) !== null ? new ExactRun(job) : new SampledRun(job, this.host.random(), selfStop);
    } catch (e) {
      this.host.post({ id, error: `The equity could not be worked out: ${String(e)}` });
      return;
    }
    while (this.generation === generation) {
      const until = this.host.now() + SLICE_MS;
      do run.chunk();
      while (!run.done && this.host.now() < until);
      if (run.error !== null) {
        this.host.post({ id, error: run.error });
        return;
      }
      const result = run.result();
      this.host.post({ id, result });
      if (result.done) return;
      await this.host.yieldToQueue();
    }
  }
}
