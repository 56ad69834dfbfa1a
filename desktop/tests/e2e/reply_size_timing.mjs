// Where the time of a large exchange goes, by size and by request kind: the
// host's file services asked with an async fetch from the page and with a
// synchronous XMLHttpRequest from a worker (as the heads-up solver asks), in
// pieces of 1, 8 and 32 MiB (the most one piece of either takes), plus the
// round trip of a small answer.
// Run by hand through transfer_timing.sh (TIMING_SCRIPT=reply_size_timing.mjs).
import { openTimingWindow } from "./timing_window.mjs";

const [program, pageFolder, server] = process.argv.slice(2);

const driver = await openTimingWindow(program, pageFolder, server);
try {
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined' && !!globalThis.quorvantaFiles"), 60_000);
  // TIMING_ONLY="read-fetch,small" runs only the named legs (write-fetch,
  // write-xhr, read-fetch, read-xhr, small); TIMING_SIZES="32" only those sizes.
  const figures = await driver.executeAsyncScript(`
    const only = arguments[0] ? arguments[0].split(",") : null;
    const want = (leg) => !only || only.includes(leg);
    const done = arguments[arguments.length - 1];
    const t = quorvantaTest;
    const files = globalThis.quorvantaFiles;
    const out = [];
    const MiB = 1024 * 1024;
    const TOTAL = 128 * MiB;
    const sizes = (arguments[1] || "1,8,32").split(",").map((n) => Number(n) * MiB);
    const u32 = (v) => { const b = new Uint8Array(4); new DataView(b.buffer).setUint32(0, v, true); return b; };
    const u64 = (v) => { const b = new Uint8Array(8); new DataView(b.buffer).setBigUint64(0, BigInt(v), true); return b; };
    const cat = (parts) => { const o = new Uint8Array(parts.reduce((n, p) => n + p.length, 0)); let a = 0; for (const p of parts) { o.set(p, a); a += p.length; } return o; };
    const address = t.endpointAddress("preflop");
    const post = async (op, payload) => {
      const r = await fetch(address, { method: "POST", headers: { "Content-Type": "text/plain" }, body: t.encodeFrame(op, 0, payload) });
      const a = t.decodeAnswer(new Uint8Array(await r.arrayBuffer()));
      if (!a || a.code < 0) throw new Error("operation " + op + " failed");
      return a.bytes;
    };
    const rate = (bytes, ms) => (bytes / 1e6 / (ms / 1000)).toFixed(1) + " MB/s";
    // The worker: the same requests, synchronous.
    const workerSource = \`
      const enc = (op, payload) => { const b = new Uint8Array(12 + payload.length); const v = new DataView(b.buffer);
        v.setUint32(0, op, true); v.setUint32(8, payload.length, true); b.set(payload, 12); return b; };
      const ask = (address, op, payload) => { const x = new XMLHttpRequest(); x.open("POST", address, false);
        x.responseType = "arraybuffer"; x.setRequestHeader("Content-Type", "text/plain"); x.send(enc(op, payload));
        if (x.status !== 200) throw new Error("status " + x.status); return new Uint8Array(x.response); };
      onmessage = (e) => {
        const { address, jobs } = e.data; const results = [];
        try {
          for (const job of jobs) {
            const start = performance.now(); let bytes = 0;
            for (let i = 0; i < job.count; i++) bytes += ask(address, job.op, job.payloads[i % job.payloads.length]).length;
            results.push({ ms: performance.now() - start, bytes });
          }
          postMessage({ results });
        } catch (error) { postMessage({ error: String(error) }); }
      };\`;
    const worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" })));
    const inWorker = (jobs) => new Promise((resolve, reject) => {
      worker.onmessage = (e) => e.data.error ? reject(new Error(e.data.error)) : resolve(e.data.results);
      worker.postMessage({ address, jobs });
    });
    (async () => {
      const path = await files.chooseSaveFile("timing.bin");
      const data = new Uint8Array(TOTAL);
      for (let i = 0; i < TOTAL; i += 4096) data[i] = i & 255;
            const pathBytes = new TextEncoder().encode(path);
      const piece = (u, size, count) => cat([new Uint8Array([(u === 0 ? 1 : 0) | (u === count - 1 ? 2 : 0)]), u32(pathBytes.length), pathBytes, data.subarray(u * size, (u + 1) * size)]);
      for (const size of want("write-fetch") ? sizes : []) {
        const count = TOTAL / size;
        const start = performance.now();
        for (let u = 0; u < count; u++) await post(62, piece(u, size, count));
        const ms = performance.now() - start;
        out.push("write 128 MiB, fetch, pieces of " + size / MiB + " MiB: " + Math.round(ms) + " ms, " + rate(TOTAL, ms));
      }
      for (const size of want("write-xhr") ? sizes : []) {
        const count = TOTAL / size;
        const payloads = [];
        for (let u = 0; u < count; u++) payloads.push(piece(u, size, count));
        const [r] = await inWorker([{ op: 62, count, payloads }]);
        out.push("write 128 MiB, sync XHR in a worker, pieces of " + size / MiB + " MiB: " + Math.round(r.ms) + " ms, " + rate(TOTAL, r.ms));
      }
      const opened = await files.chooseOpenFile();
      const readPayload = (offset, size) => cat([u64(offset), u32(size), new TextEncoder().encode(opened)]);
      if (!want("write-fetch") && !want("write-xhr")) {
        const count = TOTAL / (32 * MiB);
        for (let u = 0; u < count; u++) await post(62, piece(u, 32 * MiB, count));
      }
      for (const size of want("read-fetch") ? sizes : []) {
        const count = TOTAL / size;
        const start = performance.now();
        let total = 0;
        for (let u = 0; u < count; u++) total += (await post(64, readPayload(u * size, size))).length;
        const ms = performance.now() - start;
        out.push("read 128 MiB, fetch, pieces of " + size / MiB + " MiB: " + Math.round(ms) + " ms, " + rate(total, ms));
      }
      for (const size of want("read-xhr") ? sizes : []) {
        const count = TOTAL / size;
        const payloads = [];
        for (let u = 0; u < count; u++) payloads.push(readPayload(u * size, size));
        const [r] = await inWorker([{ op: 64, count, payloads }]);
        out.push("read 128 MiB, sync XHR in a worker, pieces of " + size / MiB + " MiB: " + Math.round(r.ms) + " ms, " + rate(r.bytes, r.ms));
      }
      const small = new TextEncoder().encode(opened);
      if (want("small")) {
        const start = performance.now();
        for (let i = 0; i < 100; i++) await post(65, small);
        out.push("small answer, fetch: " + ((performance.now() - start) / 100).toFixed(2) + " ms a round trip");
        const [r] = await inWorker([{ op: 65, count: 100, payloads: [small] }]);
        out.push("small answer, sync XHR in a worker: " + (r.ms / 100).toFixed(2) + " ms a round trip");
      }
      done(out);
    })().catch((e) => done(out.concat(["error: " + e])));`, process.env.TIMING_ONLY ?? "", process.env.TIMING_SIZES ?? "");
  for (const line of figures) console.log(line);
} finally {
  await driver.quit().catch(() => {});
}
