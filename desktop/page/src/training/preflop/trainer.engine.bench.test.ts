// Figures for the notes, not a check: "Anywhere" deals on a real six-player
// engine solve, through the decision cache the trainer uses.
// Run with QUORVANTA_BENCH=1 QUORVANTA_ENGINE=/path/to/quorvanta-engine npx vitest run trainer.engine.bench
import { spawn } from "node:child_process";
import { describe, it } from "vitest";
import { makePreflopEngine } from "../../preflop/engine";
import { buildConfig, DEFAULT_SETTINGS } from "../../preflop/settings";
import { seededRandom } from "../../seededRandom";
import { askAbout } from "./deal";
import { decisionCache, findScenario } from "./scenario";

const enginePath = process.env["QUORVANTA_ENGINE"] ?? "";
const run = process.env["QUORVANTA_BENCH"] === "1" && enginePath !== "";

/** Frames over the engine's standard input and output, one exchange at a time. */
function engineOverPipes(path: string) {
  const child = spawn(path, [], { stdio: ["pipe", "pipe", "inherit"] });
  let buffered = Buffer.alloc(0);
  let waiting: (() => void) | null = null;
  child.stdout.on("data", (chunk: Buffer) => {
    buffered = Buffer.concat([buffered, chunk]);
    waiting?.();
  });
  const take = async (n: number): Promise<Buffer> => {
    while (buffered.length < n) await new Promise<void>((r) => (waiting = r));
    const out = buffered.subarray(0, n);
    buffered = buffered.subarray(n);
    return out;
  };
  let queue = Promise.resolve();
  const post = (op: number, payload: Uint8Array = new Uint8Array()) => {
    const exchange = queue.then(async () => {
      const head = Buffer.alloc(12);
      head.writeUInt32LE(op, 0);
      head.writeUInt32LE(0, 4);
      head.writeUInt32LE(payload.length, 8);
      child.stdin.write(Buffer.concat([head, Buffer.from(payload)]));
      const answer = await take(12);
      const code = answer.readBigInt64LE(0);
      const body = new Uint8Array(await take(answer.readUInt32LE(8)));
      if (code < 0n) throw new Error(`operation ${op}: ${new TextDecoder().decode(body)}`);
      return body;
    });
    queue = exchange.then(() => undefined, () => undefined);
    return exchange;
  };
  return { post, close: () => child.kill() };
}

describe.runIf(run)("trainer on the engine", () => {
  it("Anywhere on a six-player solve", { timeout: 600_000 }, async () => {
    const pipes = engineOverPipes(enginePath);
    const engine = makePreflopEngine(pipes.post);
    try {
      // Operation 0 is the desktop program's (it starts a new engine): a bare engine starts with its process.
      await engine.threads(2);
      const config = buildConfig({ ...DEFAULT_SETTINGS, players: 6, stackBb: 20, grades: { ...DEFAULT_SETTINGS.grades, flop: "small", turn: "small", river: "small" } });
      const estimate = await engine.estimate(config);
      console.log(`six players, 20 bb: ${(estimate.memoryBytes / 2 ** 30).toFixed(2)} GiB estimated`);
      await engine.create(config);
      for (let k = 0; k < 5; k++) await engine.iterate(1_000);
      const table = await engine.classes();
      for (const [label, live] of [["live solve (20 s cache)", true], ["as a file (cache kept)", false]] as const) {
        let requests = 0;
        const cache = decisionCache((line) => {
          requests++;
          return engine.decision(line);
        }, live);
        const random = seededRandom(17);
        const times: number[] = [];
        let most = 0;
        for (let k = 0; k < 30; k++) {
          const before = requests;
          const t0 = performance.now();
          const s = await findScenario("any", null, 6, cache.get, random);
          if (s) askAbout(s, table, () => true, random);
          times.push(performance.now() - t0);
          most = Math.max(most, requests - before);
        }
        times.sort((a, b) => a - b);
        const { hits } = cache.stats;
        console.log(
          `${label}: ${(requests / 30).toFixed(2)} op 44 requests a deal (most ${most}), ${((100 * hits) / (hits + requests)).toFixed(1)}% from the cache; ` +
            `deal time median ${times[15]!.toFixed(0)} ms, range ${times[0]!.toFixed(0)}..${times[29]!.toFixed(0)} ms`,
        );
      }
    } finally {
      pipes.close();
    }
  });
});
