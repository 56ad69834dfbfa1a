import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import { EquityCalculator, workerCount, WORKER_FAILED, type CalculatorState, type EquityWorkerLike } from "./calculator";
import type { EquityJob, EquityResult } from "./methods";
import { EquityWorkerCore, type FromEquityWorker, type ToEquityWorker } from "./workerCore";
import { seededRandom } from "./methods";

class FakeWorker implements EquityWorkerLike {
  sent: ToEquityWorker[] = [];
  onmessage: ((event: MessageEvent<FromEquityWorker>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  terminated = false;
  postMessage(message: ToEquityWorker) {
    this.sent.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  reply(message: FromEquityWorker) {
    this.onmessage?.({ data: message } as MessageEvent<FromEquityWorker>);
  }
  lastStart() {
    const starts = this.sent.filter((m) => m.type === "start");
    return starts[starts.length - 1] as Extract<ToEquityWorker, { type: "start" }> | undefined;
  }
}

function setup(workers = 3) {
  const made: FakeWorker[] = [];
  const timers: (() => void)[] = [];
  const states: CalculatorState[] = [];
  const calc = new EquityCalculator({
    createWorker: () => {
      const w = new FakeWorker();
      made.push(w);
      return w;
    },
    workers,
    onChange: (s) => states.push(s),
    setTimer: (run) => timers.push(run),
    clearTimer: () => timers.splice(0),
  });
  const fire = () => timers.splice(0).forEach((t) => t());
  const last = () => states[states.length - 1];
  return { calc, made, fire, last };
}

const job: EquityJob = { board: [], dead: [], players: [] };
const result = (trials: number, equity: number[], exact = false, done = false): EquityResult => ({
  trials, equity, win: equity, tie: equity.map(() => 0), exact, done,
});

describe("workerCount", () => {
  it.each([
    [undefined, 1],
    [0, 1],
    [1, 1],
    [2, 1],
    [4, 3],
    [8, 7],
    [9, 8],
    [64, 8],
  ])("%s cores: %i workers", (cores, workers) => expect(workerCount(cores)).toBe(workers));
});

describe("EquityCalculator", () => {
  it("starts once the inputs rest, on one worker for the exact method", () => {
    const { calc, made, fire, last } = setup();
    calc.change(job, true);
    calc.change(job, true);
    expect(made).toHaveLength(0);
    fire();
    expect(made).toHaveLength(1);
    expect(made[0]?.sent).toEqual([{ type: "start", id: 1, job, selfStop: false }]);
    expect(last()?.ending).toBe("running");
    made[0]?.reply({ id: 1, result: result(400, [0.8, 0.2], true) });
    expect(last()).toMatchObject({ ending: "running", result: { trials: 400 } });
    made[0]?.reply({ id: 1, result: result(820, [0.8195, 0.1805], true, true) });
    expect(last()).toMatchObject({ ending: "done", result: { trials: 820 } });
  });

  it("samples on every worker, merges, and stops all of them by the rule", () => {
    const { calc, made, fire, last } = setup(2);
    calc.change(job, false);
    fire();
    expect(made).toHaveLength(2);
    made[0]?.reply({ id: 1, result: result(10_000, [0.5, 0.5]) });
    expect(last()).toMatchObject({ ending: "running", result: { trials: 10_000 } });
    made[1]?.reply({ id: 1, result: result(500_000, [0.5, 0.5]) });
    expect(last()?.ending).toBe("running");
    made[0]?.reply({ id: 1, result: result(470_000, [0.5, 0.5]) });
    expect(last()).toMatchObject({ ending: "done", result: { trials: 970_000, done: true } });
    for (const w of made) expect(w.sent[w.sent.length - 1]).toEqual({ type: "stop" });
    // Late results of the finished job change nothing.
    made[1]?.reply({ id: 1, result: result(600_000, [0.5, 0.5]) });
    expect(last()?.result?.trials).toBe(970_000);
  });

  it("ignores messages of a replaced job and clears the result on change", () => {
    const { calc, made, fire, last } = setup(1);
    calc.change(job, false);
    fire();
    made[0]?.reply({ id: 1, result: result(1_000, [0.5, 0.5]) });
    calc.change(job, false);
    expect(last()).toEqual({ result: null, error: null, ending: "stopped" });
    expect(made[0]?.sent[made[0].sent.length - 1]).toEqual({ type: "stop" });
    fire();
    expect(made[0]?.lastStart()?.id).toBe(2);
    made[0]?.reply({ id: 1, result: result(9_000, [0.5, 0.5]) });
    expect(last()?.result).toBeNull();
  });

  it("shows a worker's error and stops the others", () => {
    const { calc, made, fire, last } = setup(2);
    calc.change(job, false);
    fire();
    made[1]?.reply({ id: 1, error: "These hands cannot all be dealt at once: every way of dealing them shares a card." });
    expect(last()?.error).toMatch(/cannot all be dealt/);
    expect(made[0]?.sent[made[0].sent.length - 1]).toEqual({ type: "stop" });
  });

  it("Stop keeps the last merged result", () => {
    const { calc, made, fire, last } = setup(1);
    calc.change(job, false);
    fire();
    made[0]?.reply({ id: 1, result: result(30_000, [0.6, 0.4]) });
    calc.stop();
    expect(last()).toMatchObject({ ending: "stopped", result: { trials: 30_000 } });
  });

  it("reports a worker that died", () => {
    const { calc, made, fire, last } = setup(1);
    calc.change(job, false);
    fire();
    made[0]?.onerror?.(new Event("error"));
    expect(last()).toMatchObject({ error: WORKER_FAILED, ending: "stopped" });
    expect(made[0]?.terminated).toBe(true);
  });

  it("does not start a job for inputs that do not read", () => {
    const { calc, made, fire } = setup();
    calc.change(null, false);
    fire();
    expect(made).toHaveLength(0);
  });
});

describe("EquityWorkerCore", () => {
  const cards = (t: string) => Uint8Array.from(parseCards(t) ?? []);
  const flop: EquityJob = {
    board: Array.from(cards("Qh7s2d")),
    dead: [],
    players: [
      { cards: cards("AsAhKsKh"), weights: Float64Array.of(1) },
      { cards: cards("JdTd9c8c"), weights: Float64Array.of(1) },
    ],
  };

  function core() {
    const posted: FromEquityWorker[] = [];
    let clock = 0;
    const yields: (() => void)[] = [];
    const worker = new EquityWorkerCore({
      post: (m) => posted.push(m),
      // Every reading of the clock moves it 100 ms: two chunks make a slice.
      now: () => (clock += 100),
      yieldToQueue: () => new Promise<void>((resolve) => yields.push(resolve)),
      random: () => seededRandom([4, 4, 4, 4]),
    });
    const resume = async () => {
      yields.shift()?.();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { worker, posted, resume, yields };
  }

  it("works in slices, posting after each, and ends with done", async () => {
    const { worker, posted, resume } = core();
    worker.receive({ type: "start", id: 7, job: flop, selfStop: false });
    await new Promise((r) => setTimeout(r, 0));
    expect(posted).toHaveLength(1);
    expect(posted[0]).toMatchObject({ id: 7, result: { trials: 820, exact: true, done: true } });
    await resume();
    expect(posted).toHaveLength(1);
  });

  it("a stop ends a sampled job after its slice; a new start replaces it", async () => {
    const { worker, posted, resume } = core();
    const sampled = { ...flop, board: [] };
    worker.receive({ type: "start", id: 1, job: sampled, selfStop: false });
    await new Promise((r) => setTimeout(r, 0));
    expect(posted).toHaveLength(1);
    expect(posted[0]).toMatchObject({ id: 1, result: { exact: false, done: false } });
    worker.receive({ type: "stop" });
    await resume();
    expect(posted).toHaveLength(1);
    worker.receive({ type: "start", id: 2, job: sampled, selfStop: false });
    await new Promise((r) => setTimeout(r, 0));
    expect(posted[1]).toMatchObject({ id: 2 });
  });

  it("posts the failure to deal", async () => {
    const { worker, posted, resume } = core();
    const clash: EquityJob = {
      board: [],
      dead: [],
      players: [
        { cards: cards("AsAhKsKh"), weights: Float64Array.of(1) },
        { cards: cards("AsQdQcJh"), weights: Float64Array.of(1) },
      ],
    };
    worker.receive({ type: "start", id: 3, job: clash, selfStop: false });
    await new Promise((r) => setTimeout(r, 0));
    for (let i = 0; i < 100 && !posted.some((m) => "error" in m); i++) await resume();
    expect(posted.filter((m) => "result" in m).every((m) => "result" in m && m.result.trials === 0)).toBe(true);
    expect(posted[posted.length - 1]).toEqual({
      id: 3,
      error: "These hands cannot all be dealt at once: every way of dealing them shares a card.",
    });
  });
});
