// What the largest request each host operation takes costs in the real
// window, and what a larger one costs now that it is refused: the time of the
// exchange, how late the page's 16 ms timer ran meanwhile, and the desktop
// program's peak resident memory over the exchange (its peak is reset before
// each). Run by hand through transfer_timing.sh
// (TIMING_SCRIPT=body_limits_timing.mjs).
import { readFileSync, writeFileSync } from "node:fs";
import { processesUnderPid } from "./processes.mjs";
import { openTimingWindow } from "./timing_window.mjs";

const [program, pageFolder, server] = process.argv.slice(2);
const MiB = 1024 * 1024;

const programPid = () => processesUnderPid(Number(process.env.E2E_DRIVER_PID)).find((p) => p.depth === 1)?.pid;
const statusKiB = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);

const driver = await openTimingWindow(program, pageFolder, server);
try {
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined' && !!globalThis.quorvantaFiles"), 60_000);
  const pid = programPid();
  if (!pid) throw new Error("the program's process was not found under the driver");
  const path = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    globalThis.quorvantaFiles.chooseSaveFile("limits.bin").then(done, (e) => done("error: " + e));`);
  // One leg: a body made in the page (op, payload of `bytes` after a prefix), posted with fetch on the preflop
  // endpoint while a 16 ms timer notes how late it ran.
  const leg = async (name, op, prefix, bytes) => {
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
    const before = statusKiB(pid, "VmRSS");
    const r = await driver.executeAsyncScript(`
      const [op, prefixText, bytes, path] = arguments;
      const done = arguments[arguments.length - 1];
      const t = quorvantaTest;
      const enc = new TextEncoder();
      const u32 = (v) => { const b = new Uint8Array(4); new DataView(b.buffer).setUint32(0, v, true); return b; };
      const u64 = (v) => { const b = new Uint8Array(8); new DataView(b.buffer).setBigUint64(0, BigInt(v), true); return b; };
      const pathBytes = enc.encode(path);
      const prefixes = {
        write: () => [new Uint8Array([3]), u32(pathBytes.length), pathBytes],
        read: () => [u64(0), u32(bytes), pathBytes],
        none: () => [],
      };
      const parts = prefixes[prefixText]();
      const head = parts.reduce((n, p) => n + p.length, 0);
      const payload = new Uint8Array(head + (prefixText === "read" ? 0 : bytes));
      let at = 0;
      for (const p of parts) { payload.set(p, at); at += p.length; }
      for (let i = at; i < payload.length; i += 4096) payload[i] = i & 255;
      const body = t.encodeFrame(op, 0, payload);
      let late = 0, last = performance.now();
      const timer = setInterval(() => { const now = performance.now(); late = Math.max(late, now - last - 16); last = now; }, 16);
      const start = performance.now();
      fetch(t.endpointAddress("preflop"), { method: "POST", headers: { "Content-Type": "text/plain" }, body })
        .then((r) => r.arrayBuffer())
        .then((b) => {
          const ms = performance.now() - start;
          clearInterval(timer);
          const a = t.decodeAnswer(new Uint8Array(b));
          done({ ms, late, body: body.length, code: a?.code, answer: a ? (a.code < 0 ? new TextDecoder().decode(a.bytes) : a.bytes.length + " bytes") : "no answer" });
        }, (e) => { clearInterval(timer); done({ error: String(e) }); });`, op, prefix, bytes, path);
    const peak = statusKiB(pid, "VmHWM");
    console.log(`${name}: body ${((r.body ?? 0) / MiB).toFixed(2)} MiB, ${Math.round(r.ms)} ms, page timer late by at most ${Math.round(r.late)} ms, ` +
      `program peak ${(peak / 1024).toFixed(0)} MiB (from ${(before / 1024).toFixed(0)}), answer ${r.code} ${r.answer ?? r.error}`);
  };
  await leg("write_file, one 32 MiB piece (the largest it takes)", 62, "write", 32 * MiB);
  await leg("read_file, 32 MiB (the largest it takes)", 64, "read", 32 * MiB);
  await leg("read_file, 32 MiB and a byte (refused)", 64, "read", 32 * MiB + 1);
  await leg("write_file, a 40 MiB piece (refused)", 62, "write", 40 * MiB);
  await leg("file_size, a 256 MiB body (refused)", 65, "none", 256 * MiB);
  await leg("file_size, a 1 GiB body (refused)", 65, "none", 1024 * MiB);
} finally {
  await driver.quit().catch(() => {});
}
