// The window's timed legs (see window_timing.sh): cold start, small round
// trips by leg, and iterations a second driven by the page against the
// engine driven over its stdin, in the same run.
import { readFileSync, writeFileSync } from "node:fs";
import { engineOverStdin as engineStdin, u32 } from "../desktop/tests/e2e/engine_stdin.mjs";
import { openTimingWindow } from "../desktop/tests/e2e/timing_window.mjs";

const [program, pageFolder, server, engine, logPath, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg ?? 4);
// The three-way client's slice, read from its source so the figures follow it.
const THREE_SLICE_MS = Number(/export const SLICE_MS = (\d+);/.exec(readFileSync(new URL("../desktop/page/src/threeway/client.ts", import.meta.url), "utf8"))[1]);
// The heads-up worker's slice and the share of it after which no request is sent, likewise.
const solveLoopSource = readFileSync(new URL("../desktop/page/src/solver/workerCore.ts", import.meta.url), "utf8");
const SLICE_MS = Number(/const SLICE_MS = (\d+);/.exec(solveLoopSource)[1]);
const TAIL = Number(/const TAIL = ([\d.]+);/.exec(solveLoopSource)[1]);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const stats = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(3)} ms, p95 ${s[Math.floor(s.length * 0.95)].toFixed(3)} ms (${s.length})`;
};
const engineOverStdin = () => engineStdin(engine, { refusals: "throw" });

// Requests of about `target` ms of iterations each, at the last request's pace.
async function batchedIterations(ask, id, ms, target) {
  let per = Infinity;
  let iteration = 0;
  const start = performance.now();
  let first = null;
  while (performance.now() - start < ms) {
    const n = Math.max(1, Math.floor(target / per));
    const sent = performance.now();
    iteration = (await ask(5, id, u32(n))).code;
    per = Math.max((performance.now() - sent) / n, 0.001);
    first ??= { iteration, at: performance.now() };
  }
  return (iteration - first.iteration) / ((performance.now() - first.at) / 1000);
}

// Iterations a second over a fresh engine's stdin: each heads-up spot in requests of about 50 ms, the three-way
// spot in the three-way client's slices.
async function stdinRates({ spots, three }) {
  const { ask, close } = engineOverStdin();
  try {
    const rates = {};
    for (const [name, spot] of Object.entries(spots)) {
      const id = (await ask(1, 0, Buffer.from(JSON.stringify(spot)))).code;
      await batchedIterations(ask, id, 500, 50);
      rates[name] = await batchedIterations(ask, id, seconds * 1000, 50);
    }
    await ask(71, 0, Buffer.from(JSON.stringify(three)));
    const status = async () => JSON.parse((await ask(72, 0, u32(THREE_SLICE_MS))).bytes.toString());
    const first = await status();
    const from = performance.now();
    let last = first;
    while (performance.now() - from < seconds * 1000) last = await status();
    rates.three = (last.iteration - first.iteration) / ((performance.now() - from) / 1000);
    return rates;
  } finally {
    close();
  }
}

const driverLaunched = Date.now();
const driver = await openTimingWindow(program, pageFolder, server);
try {
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
  const scriptSeen = Date.now();
  // A first start solves the example by itself: its first figures end the cold start.
  await driver.wait(() => driver.executeScript("return performance.getEntriesByName('quorvanta:first-figures').length > 0"), 300_000);
  const page = await driver.executeScript(`
    const nav = performance.getEntriesByType("navigation")[0];
    const paint = Object.fromEntries(performance.getEntriesByType("paint").map((p) => [p.name, p.startTime]));
    return { origin: performance.timeOrigin, domContentLoaded: nav?.domContentLoadedEventEnd, loaded: nav?.loadEventEnd,
      firstPaint: paint["first-paint"], firstContentfulPaint: paint["first-contentful-paint"],
      marks: performance.getEntriesByType("mark").map((m) => [m.name, m.startTime]),
      resources: performance.getEntriesByType("resource").map((r) => [r.name, Math.round(r.startTime), Math.round(r.duration), r.transferSize ?? 0]) };`);
  const log = readFileSync(logPath, "utf8").split("\n");
  const at = (prefix) => {
    const line = log.find((l) => l.startsWith(prefix));
    return line ? Number(line.split(" ").at(-1)) / 1000 : NaN;
  };
  const started = at("start ");
  const rel = (t) => `${Math.round(t - started)} ms`;
  console.log(`cold start (load ${load()}), from the program's start:`);
  console.log(`  driver asked for the window: ${Math.round(driverLaunched - started)} ms`);
  console.log(`  GTK up ${rel(at("gtk "))}, rendering checked ${rel(at("rendering "))}, view made ${rel(at("view "))}, load asked ${rel(at("asked "))}, window shown ${rel(at("shown "))}`);
  console.log(`  load started ${rel(at("load started"))}, first page file served ${rel(at("page "))}, committed ${rel(at("load committed"))}, finished ${rel(at("load finished"))}`);
  console.log(`  page: navigation start ${rel(page.origin)}, DOM ready ${rel(page.origin + page.domContentLoaded)}, load ${rel(page.origin + page.loaded)}`);
  console.log(`  first paint ${rel(page.origin + page.firstPaint)}, first contentful paint ${rel(page.origin + page.firstContentfulPaint)}`);
  console.log(`  page script seen by the driver ${rel(scriptSeen)}`);
  console.log(`  ${page.marks.map(([name, t]) => `${name.replace("quorvanta:", "")} ${rel(page.origin + t)}`).join(", ")}`);
  const served = log.filter((l) => l.startsWith("page "));
  console.log(`  page files served: ${served.length}, ${served.reduce((n, l) => n + Number(l.split(" ")[2]), 0)} bytes (compressed), last at ${rel(Number(served.at(-1)?.split(" ").at(-1)) / 1000)}`);
  for (const [name, startAt, duration] of page.resources.slice(0, 12)) console.log(`    ${name}: from ${Math.round(startAt)} ms, ${duration} ms`);
  if (process.env.START_ONLY) {
    await driver.quit().catch(() => {});
    process.exit(0);
  }

  // The example's solve stops with the page: a draft kept, the page comes back without solving.
  await driver.executeAsyncScript(`const done = arguments[0]; quorvantaTest.exampleSpot().then((d) => { localStorage.setItem("quorvanta.spot.v1", JSON.stringify(d)); done(); });`);
  await driver.navigate().refresh();
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined'"), 120_000);
  await driver.sleep(2000);
  // The spots, built by the page's own code: the two heads-up river spots and the three-way window step's spot
  // (a small three-player flop, 4 strength levels).
  const setup = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const t = quorvantaTest;
    (async () => {
      const example = await t.exampleSpot();
      const board = "QsJd8h7h2c";
      const dead = t.parseCards(board);
      const spots = {
        "small river (AAKK vs TT99)": t.buildSpot({ ...example, board, ranges: [t.rangeFromFilter("AAKK", dead, 100).text, t.rangeFromFilter("TT99", dead, 100).text] }),
        "example's ranges on the river": t.buildSpot({ ...example, board }),
      };
      const dead3 = t.parseCards("AsKd7c");
      const street = { bet: [50], raise: [100] };
      const three = { players: 3, board: "AsKd7c", pot: 1000, stack: 2000,
        ranges: ["QQJJ", "TT99", "8866"].map((f) => t.rangeFromFilter(f, dead3, 100).text),
        postflop: { streets: [street, street, street], maxRaises: 1, allinThreshold: 0.15 },
        rake: { percent: 0, cap: 0 }, grades: { turn: 4, river: 8, everyRiver: false }, precision: "half" };
      done({ spots, three });
    })().catch((e) => done({ error: String(e) }));`);
  if (setup.error) throw new Error(setup.error);
  // The machine's pace drifts by 10 % and more within a minute: the engine over its stdin is measured right
  // before and right after the page, and the page is set against the mean of the two.
  const before = await stdinRates(setup);
  const figures = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const ms = arguments[0] * 1000;
    const { spots, three } = arguments[1];
    const t = quorvantaTest;
    const out = { log: [] };
    const post = async (address, op, arg, bytes, raw) => {
      const r = await fetch(address, { method: "POST", headers: { "Content-Type": "text/plain" }, body: t.encodeFrame(op, arg, bytes ?? new Uint8Array(0)) });
      const a = t.decodeAnswer(new Uint8Array(await r.arrayBuffer()));
      if (!raw && (!a || a.code < 0)) throw new Error("operation " + op + " refused: " + (a ? new TextDecoder().decode(a.bytes) : r.status));
      return a;
    };
    const u32 = (v) => new Uint8Array(new Uint32Array([v]).buffer);
    const enc = new TextEncoder();
    const engineAt = t.endpointAddress("engine");
    const threeAt = t.endpointAddress("threeway");
    const workerSource = \`
      const frame = (op, arg, payload) => { const b = new Uint8Array(12 + payload.length); const v = new DataView(b.buffer);
        v.setUint32(0, op, true); v.setUint32(4, arg, true); v.setUint32(8, payload.length, true); b.set(payload, 12); return b; };
      const ask = (address, op, arg, payload = new Uint8Array(0)) => { const x = new XMLHttpRequest(); x.open("POST", address, false);
        x.responseType = "arraybuffer"; x.setRequestHeader("Content-Type", "text/plain"); x.send(frame(op, arg, payload));
        if (x.status !== 200) throw new Error("status " + x.status);
        const b = new Uint8Array(x.response); return Number(new DataView(b.buffer).getBigInt64(0, true)); };
      const u32 = (v) => new Uint8Array(new Uint32Array([v]).buffer);
      const channel = new MessageChannel(); const waiting = []; channel.port1.onmessage = () => waiting.shift()?.();
      const yieldToQueue = () => new Promise((r) => { waiting.push(r); channel.port2.postMessage(null); });
      onmessage = async (e) => {
        const { address, job } = e.data;
        try {
          if (job.kind === "trips") {
            // Timed ten at a time: the page's clock counts whole milliseconds.
            const times = [];
            for (let i = 0; i < 20; i++) ask(address, job.op, job.arg);
            for (let g = 0; g < job.count / 10; g++) { const s = performance.now(); for (let i = 0; i < 10; i++) ask(address, job.op, job.arg); times.push((performance.now() - s) / 10); }
            postMessage({ times }); return;
          }
          // The solve loop: slices (job.slice ms) with a turn of the worker's queue between them; one iteration a
          // request (as before) or requests filling the rest of the slice at the last request's pace, none once
          // the share job.tail of the slice has gone (as now).
          const start = performance.now(); let first = null; let iteration = 0; let per = Infinity; let requests = 0; let asked = 1;
          while (performance.now() - start < job.ms) {
            const slice = performance.now();
            do {
              const n = job.kind === "one" ? 1 : Math.max(1, Math.min(Math.floor((job.slice - (performance.now() - slice)) / per), asked * 4));
              const sent = performance.now();
              iteration = ask(address, 5, job.id, u32(n)); requests++; asked = n;
              per = Math.max((performance.now() - sent) / n, 0.001);
            } while (performance.now() - slice < (job.kind === "one" ? job.slice : job.slice * job.tail));
            first ??= { iteration, at: performance.now() };
            await yieldToQueue();
          }
          postMessage({ rate: (iteration - first.iteration) / ((performance.now() - first.at) / 1000), requests });
        } catch (error) { postMessage({ error: String(error) }); }
      };\`;
    const worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" })));
    const inWorker = (address, job) => new Promise((resolve, reject) => {
      worker.onmessage = (e) => e.data.error ? reject(new Error(e.data.error)) : resolve(e.data);
      worker.postMessage({ address, job });
    });
    (async () => {
      await post(engineAt, 0, 0);
      const ids = {};
      const create = async (name) => (ids[name] = Number((await post(engineAt, 1, 0, enc.encode(JSON.stringify(spots[name])))).code));
      const small = await create("small river (AAKK vs TT99)");
      // Small round trips: the session's facts (operation 3, an engine behind it) and a transfer's progress
      // (113, answered by the desktop program itself).
      for (const [label, op, arg] of [["engine, session facts (3)", 3, small], ["desktop program only, progress (113)", 113, 0]]) {
        const times = [];
        for (let i = 0; i < 20; i++) await post(engineAt, op, arg, undefined, true);
        for (let g = 0; g < 30; g++) { const s = performance.now(); for (let i = 0; i < 10; i++) await post(engineAt, op, arg, undefined, true); times.push((performance.now() - s) / 10); }
        out[label + ", page fetch"] = times;
        out[label + ", worker sync request"] = (await inWorker(engineAt, { kind: "trips", op, arg, count: 300 })).times;
      }
      await create("example's ranges on the river");
      out.rates = {};
      for (const [name, id] of Object.entries(ids)) {
        const loop = { id, slice: ${SLICE_MS}, tail: ${TAIL} };
        await inWorker(engineAt, { kind: "batched", ...loop, ms: 500 });
        out.rates[name] = { one: await inWorker(engineAt, { kind: "one", ...loop, ms }), batched: await inWorker(engineAt, { kind: "batched", ...loop, ms }) };
      }
      await post(threeAt, 0, 0);
      await post(threeAt, 71, 0, enc.encode(JSON.stringify(three)));
      // Slices as long as the three-way client's (SLICE_MS).
      const status = async () => JSON.parse(new TextDecoder().decode((await post(threeAt, 72, 0, u32(${THREE_SLICE_MS}))).bytes));
      const serial = async () => {
        const first = await status(); const from = performance.now(); let last = first;
        while (performance.now() - from < ms) last = await status();
        return (last.iteration - first.iteration) / ((performance.now() - from) / 1000);
      };
      const queued = async () => {
        const first = await status(); const from = performance.now(); let last = first;
        let pending = status();
        while (performance.now() - from < ms) { const next = status(); last = await pending; pending = next; }
        last = await pending;
        return (last.iteration - first.iteration) / ((performance.now() - from) / 1000);
      };
      out.threeRates = { serial: await serial(), queued: await queued() };
      done(out);
    })().catch((e) => done({ error: String(e), ...out }));`, seconds, setup);
  if (figures.error) throw new Error(figures.error);

  console.log(`small round trips (load ${load()}), each timed over ten in a row:`);
  for (const [label, times] of Object.entries(figures)) if (Array.isArray(times) && label !== "log") console.log(`  ${label}: ${stats(times)}`);
  // The desktop program's side of each engine request (operation 3), from the timing log.
  const legs = log.length ? readFileSync(logPath, "utf8").split("\n").filter((l) => l.startsWith("request op 3 ")) : [];
  if (legs.length) {
    const field = (name) => legs.map((l) => { const p = l.split(" "); return Number(p[p.indexOf(name) + 1]) / 1000; });
    console.log(`  its legs in the desktop program (operation 3, ${legs.length} requests):`);
    for (const [name, label] of [["thread", "handler to request thread"], ["handled", "request thread: engine exchange"], ["main", "answer to the main loop"], ["finished", "answer handed to WebKit"]])
      console.log(`    ${label}: ${stats(field(name))}`);
  }

  const after = await stdinRates(setup);
  const { ask, close } = engineOverStdin();
  try {
    const times = [];
    const small = (await ask(1, 0, Buffer.from(JSON.stringify(setup.spots["small river (AAKK vs TT99)"])))).code;
    for (let i = 0; i < 320; i++) {
      const s = performance.now();
      await ask(3, small);
      if (i >= 20) times.push(performance.now() - s);
    }
    console.log(`  engine over stdin, session facts (3): ${stats(times)}`);
  } finally {
    close();
  }
  console.log(`iterations a second (load ${load()}), driven by the page's worker against the engine over stdin before and after it:`);
  const direct = (name) => (before[name] + after[name]) / 2;
  const pct = (name, v) => `${((100 * v) / direct(name)).toFixed(0)} %`;
  for (const name of Object.keys(setup.spots)) {
    const r = figures.rates[name];
    console.log(`  ${name}: stdin ${before[name].toFixed(0)}/s and ${after[name].toFixed(0)}/s; page, one a request ${r.one.rate.toFixed(0)}/s (${pct(name, r.one.rate)}, ${r.one.requests} requests); page, batched ${r.batched.rate.toFixed(0)}/s (${pct(name, r.batched.rate)}, ${r.batched.requests} requests)`);
  }
  const three = figures.threeRates;
  console.log(`  three-way step's spot, slices of ${THREE_SLICE_MS} ms: stdin ${before.three.toFixed(1)}/s and ${after.three.toFixed(1)}/s; page, slices one after another ${three.serial.toFixed(1)}/s (${pct("three", three.serial)}); page, next slice queued ${three.queued.toFixed(1)}/s (${pct("three", three.queued)})`);
  // For bench/threeway_slices.mjs.
  writeFileSync(new URL("three.json", `file://${logPath}`), JSON.stringify(setup.three));
  console.log(`load at the end: ${load()}`);
} finally {
  await driver.quit().catch(() => {});
}
