// Reading and writing whole-deck ranges away from the page's main thread. A
// preflop line hands over ranges of a hundred thousand hands and more:
// writing each as text and reading it back for the boxes' counts held the
// page for over a second in one piece. One worker serves every job, one at a
// time: a worker started for each job and ended with its answer left the web
// process larger by hundreds of megabytes a hand-over (measured in the window).
import { pptRangeBytes } from "../core/classRange";
import { rangeStats, type RangeStats } from "../core/rangeStats";

// A saved solve's header carries its spot's ranges twice (the spot and the draft): megabytes of JSON for a
// three-player solve from a preflop line, which the page wrote and read in one piece for over a second.
export type RangeJob =
  | { kind: "stats"; texts: string[]; board: number[] }
  | { kind: "text"; table: Uint8Array; weights: Float64Array; decimals: number }
  | { kind: "json"; value: unknown }
  | { kind: "parse"; bytes: Uint8Array };

/** A text comes back as its ASCII bytes, handed over whole rather than copied, and read as text once in the page. */
export type RangeAnswer =
  | { kind: "stats"; stats: RangeStats[] }
  | { kind: "text"; bytes: Uint8Array }
  | { kind: "json"; bytes: Uint8Array }
  | { kind: "parse"; value: unknown }
  | { kind: "error"; message: string };

/** The job's answer, worked out where it is run (the worker, or the page when it has no workers). */
export function runRangeJob(job: RangeJob): RangeAnswer {
  try {
    if (job.kind === "stats") return { kind: "stats", stats: job.texts.map((t) => rangeStats(t, job.board)) };
    if (job.kind === "json") return { kind: "json", bytes: new TextEncoder().encode(JSON.stringify(job.value)) };
    if (job.kind === "parse") return { kind: "parse", value: JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(job.bytes)) };
    return { kind: "text", bytes: pptRangeBytes(job.table, job.weights, job.decimals) };
  } catch (e) {
    return { kind: "error", message: e instanceof Error ? e.message : String(e) };
  }
}

interface WorkerLike {
  onmessage: ((event: MessageEvent<RangeAnswer>) => void) | null;
  onerror: ((event: unknown) => void) | null;
  postMessage(job: RangeJob): void;
  terminate(): void;
}

const startWorker = (): WorkerLike | null => {
  if (typeof Worker !== "function") return null;
  try {
    return new Worker(new URL("./rangeWorker.ts", import.meta.url), { type: "module", name: "ranges" }) as unknown as WorkerLike;
  } catch {
    return null;
  }
};

/** Ran in the page, after a turn of its queue, when no worker can be had. */
const inPage = (job: RangeJob) => new Promise<RangeAnswer>((resolve) => setTimeout(() => resolve(runRangeJob(job)), 0));

// The worker every job goes to, started with the first; a worker that fails is let go and the next job starts another.
let shared: { worker: WorkerLike; waiting: ((answer: RangeAnswer | null) => void)[] } | null = null;

function run(job: RangeJob, start: () => WorkerLike | null = startWorker): Promise<RangeAnswer> {
  // A caller's own start (a test's) gets a worker of its own, ended with the answer.
  if (start !== startWorker) return runOnce(job, start);
  if (!shared) {
    const worker = start();
    if (!worker) return inPage(job);
    const held = { worker, waiting: [] as ((answer: RangeAnswer | null) => void)[] };
    worker.onmessage = (event) => held.waiting.shift()?.(event.data);
    worker.onerror = () => {
      if (shared === held) shared = null;
      worker.terminate();
      for (const give of held.waiting.splice(0)) give(null);
    };
    shared = held;
  }
  const held = shared;
  return new Promise<RangeAnswer>((resolve) => {
    held.waiting.push((answer) => resolve(answer ?? runRangeJob(job)));
    held.worker.postMessage(job);
  });
}

function runOnce(job: RangeJob, start: () => WorkerLike | null): Promise<RangeAnswer> {
  const worker = start();
  if (!worker) return inPage(job);
  return new Promise<RangeAnswer>((resolve) => {
    let settled = false;
    const finish = (answer: RangeAnswer | null) => {
      if (settled) return;
      settled = true;
      worker.terminate();
      resolve(answer ?? runRangeJob(job));
    };
    worker.onmessage = (event) => finish(event.data);
    // A worker that cannot load (or dies) leaves the job to the page.
    worker.onerror = () => finish(null);
    worker.postMessage(job);
  });
}

const answered = <K extends RangeAnswer["kind"]>(answer: RangeAnswer, kind: K): Extract<RangeAnswer, { kind: K }> => {
  if (answer.kind === "error") throw new Error(answer.message);
  if (answer.kind !== kind) throw new Error("The range reader answered another question.");
  return answer as Extract<RangeAnswer, { kind: K }>;
};

/** Each text's counts on a board, read aside. */
export async function rangeStatsAside(texts: string[], board: readonly number[], start?: () => WorkerLike | null): Promise<RangeStats[]> {
  return answered(await run({ kind: "stats", texts, board: [...board] }, start), "stats").stats;
}

/** The "hand@percent" text of a reach over the classes of a combination table, written aside. */
export async function rangeTextAside(table: Uint8Array, weights: ArrayLike<number>, decimals: number, start?: () => WorkerLike | null): Promise<string> {
  const { bytes } = answered(await run({ kind: "text", table, weights: Float64Array.from(weights), decimals }, start), "text");
  return new TextDecoder().decode(bytes);
}

/** A value's JSON as UTF-8 bytes, written aside. */
export async function jsonBytesAside(value: unknown, start?: () => WorkerLike | null): Promise<Uint8Array> {
  return answered(await run({ kind: "json", value }, start), "json").bytes;
}

/** UTF-8 JSON read aside; it throws when the bytes are not that. */
export async function parseJsonAside(bytes: Uint8Array, start?: () => WorkerLike | null): Promise<unknown> {
  return answered(await run({ kind: "parse", bytes }, start), "parse").value;
}

export type { WorkerLike as RangeWorkerLike };
