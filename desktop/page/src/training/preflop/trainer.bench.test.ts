// Figures for the notes, not a check: decision requests per "Anywhere" deal on
// a six-player tree with the cache, drawing a hand over every class, and the
// stored session list at its cap.
// Run with QUORVANTA_BENCH=1 npx vitest run trainer.bench
import { describe, it } from "vitest";
import { seededRandom } from "../../seededRandom";
import { fakeDecision } from "./fakeTree";
import { addAnswer, parseSessions, type PreflopSession } from "./sessions";
import { decisionCache, drawClass, findScenario } from "./scenario";

const run = process.env["QUORVANTA_BENCH"] === "1";

describe.runIf(run)("trainer figures", () => {
  it("decision requests per Anywhere deal, six players", async () => {
    for (const [label, gapMs, live] of [
      ["saved file, cache kept", 0, false],
      ["live solve, a deal every 3 s", 3_000, true],
      ["live solve, a deal every 30 s (cache always stale)", 30_000, true],
    ] as const) {
      let t = 0;
      let sent = 0;
      const cache = decisionCache((line) => {
        sent++;
        return Promise.resolve(fakeDecision(6, line));
      }, live, () => t);
      const random = seededRandom(5);
      const deals = 500;
      let most = 0;
      for (let k = 0; k < deals; k++) {
        const before = sent;
        await findScenario("any", null, 6, cache.get, random);
        most = Math.max(most, sent - before);
        t += gapMs;
      }
      const { requests, hits } = cache.stats;
      console.log(`${label}: ${(requests / deals).toFixed(2)} requests a deal (most ${most}), ${(hits / (hits + requests) * 100).toFixed(1)}% from the cache, ${((requests + hits) / deals).toFixed(2)} decisions read a deal`);
    }
  });

  it("drawing a class over 16,432 classes", () => {
    const C = 16_432;
    const random = seededRandom(3);
    const reach = Float32Array.from({ length: C }, () => random());
    const size = Uint8Array.from({ length: C }, (_, i) => [4, 12, 24][i % 3]!);
    const times = 2_000;
    const t0 = performance.now();
    for (let k = 0; k < times; k++) drawClass(reach, size, () => true, random);
    console.log(`drawClass: ${((performance.now() - t0) / times * 1000).toFixed(1)} µs a draw`);
  });

  it("100 stored sessions: size, read and write", () => {
    let list: PreflopSession[] = [];
    for (let k = 0; k < 100; k++) for (let h = 0; h < 50; h++) list = addAnswer(list, `MonkerSolver 6-max 100 bb save number ${k} · Facing a 3-bet as BTN`, h % 5 === 0 ? "blunder" : "best", 0.3, k * 10_000_000 + h);
    const times = 200;
    let text = "";
    const t0 = performance.now();
    for (let k = 0; k < times; k++) {
      text = JSON.stringify(list);
      localStorage.setItem("preflop-training.v1", text);
    }
    const t1 = performance.now();
    for (let k = 0; k < times; k++) parseSessions(localStorage.getItem("preflop-training.v1"));
    const t2 = performance.now();
    console.log(`100 sessions: ${text.length.toLocaleString("en-US")} characters, write ${((t1 - t0) / times).toFixed(3)} ms, read ${((t2 - t1) / times).toFixed(3)} ms`);
  });
});
