// What an operation-72 slice costs beyond its iterations, and the stdin rate against the slice length, on one
// three-way spot (figures in docs/benchmarks.md):
//   node bench/threeway_slices.mjs ENGINE SPOT.json SECONDS [SLICE_MS ...]
// SPOT.json is a three-way spot as operation 71 takes it (`bench/window_timing.sh` writes the window step's one to OUT/three.json).
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
const [engine, spotFile, secs, ...sl] = process.argv.slice(2);
const child = spawn(engine, [], { stdio: ["pipe", "pipe", "inherit"] });
let buffered = Buffer.alloc(0); let wake = null;
child.stdout.on("data", (d) => { buffered = Buffer.concat([buffered, d]); wake?.(); });
const ask = async (op, arg, payload = Buffer.alloc(0)) => {
  const head = Buffer.alloc(12); head.writeUInt32LE(op, 0); head.writeUInt32LE(arg, 4); head.writeUInt32LE(payload.length, 8);
  child.stdin.write(Buffer.concat([head, payload]));
  for (;;) {
    if (buffered.length >= 12 && buffered.length >= 12 + buffered.readUInt32LE(8)) {
      const code = Number(buffered.readBigInt64LE(0)); const n = buffered.readUInt32LE(8);
      const bytes = buffered.subarray(12, 12 + n); buffered = buffered.subarray(12 + n);
      if (code < 0) throw new Error(`op ${op} refused: ${bytes}`);
      return { code, bytes };
    }
    await new Promise((r) => (wake = r));
  }
};
const u32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v); return b; };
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
child.kill("SIGKILL");
