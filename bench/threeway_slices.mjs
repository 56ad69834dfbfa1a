// What an operation-72 slice costs beyond its iterations, and the stdin rate against the slice length, on one
// three-way spot (figures in docs/benchmarks.md):
//   node bench/threeway_slices.mjs ENGINE SPOT.json SECONDS [SLICE_MS ...]
// SPOT.json is a three-way spot as operation 71 takes it (`bench/window_timing.sh` writes the window step's one to OUT/three.json).
import { engineOverStdin, u32 } from "../desktop/tests/e2e/engine_stdin.mjs";
import { readFileSync } from "node:fs";
const [engine, spotFile, secs, ...sl] = process.argv.slice(2);
const { ask, close } = engineOverStdin(engine, { refusals: "throw" });
await ask(71, 0, Buffer.from(readFileSync(spotFile)));
const slice = async (ms) => JSON.parse((await ask(72, 0, u32(ms))).bytes.toString());
// one-iteration slices (0 ms): time per request, and the engine's own seconds
await slice(0); await slice(0);
{
  const rows = [];
  for (let i = 0; i < 10; i++) { const a = performance.now(); const st = await slice(0); rows.push([performance.now() - a, st.seconds]); }
  const per = rows.map((r, i) => (i ? r[1] - rows[i - 1][1] : NaN)).slice(1).map((x) => x * 1000);
  const wall = rows.slice(1).map((r) => r[0]);
  const med = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  console.log(`one-iteration slice: wall median ${med(wall).toFixed(1)} ms, engine seconds/slice median ${med(per).toFixed(1)} ms (wall - engine = answer+status+trip)`);
  // status alone
  const t = []; for (let i = 0; i < 20; i++) { const a = performance.now(); await ask(73, 0); t.push(performance.now() - a); }
  console.log(`status (73) alone: median ${med(t).toFixed(2)} ms`);
}
for (const ms of (sl.length ? sl : ["50", "100", "200", "400"]).map(Number)) {
  const first = await slice(ms); const from = performance.now(); let last = first; let n = 0;
  while (performance.now() - from < Number(secs) * 1000) { last = await slice(ms); n++; }
  const wall = (performance.now() - from) / 1000;
  console.log(`slice ${ms} ms: ${((last.iteration - first.iteration) / wall).toFixed(2)} it/s, ${n} slices, ${((last.iteration - first.iteration) / n).toFixed(2)} it/slice, engine-timed share ${(100 * (last.seconds - first.seconds) / wall).toFixed(1)} %`);
}
close();
