// The timed legs of saving and opening the example's solve (see transfer_timing.sh).
import { openTimingWindow } from "./timing_window.mjs";

const [program, pageFolder, server] = process.argv.slice(2);
// DIRECT_ROUNDS=N: only the desktop program's legs, N times over, for A/B runs.
const directRounds = Number(process.env.DIRECT_ROUNDS ?? 1);
const pageLegs = process.env.DIRECT_ROUNDS === undefined;

const driver = await openTimingWindow(program, pageFolder, server);
try {
  await driver.wait(() => driver.executeScript("return typeof quorvantaTest !== 'undefined' && !!globalThis.quorvantaFiles"), 60_000);
  const figures = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const t = quorvantaTest;
    const files = globalThis.quorvantaFiles;
    const out = [];
    const clock = async (name, work) => {
      const start = performance.now();
      const value = await work();
      out.push(name + ": " + Math.round(performance.now() - start) + " ms");
      return value;
    };
    const post = async (op, arg, bytes) => {
      const response = await fetch(t.endpointAddress("engine"), {
        method: "POST", headers: { "Content-Type": "text/plain" }, body: t.encodeFrame(op, arg, bytes ?? new Uint8Array(0)),
      });
      const a = t.decodeAnswer(new Uint8Array(await response.arrayBuffer()));
      if (!a || a.code < 0) throw new Error("operation " + op + " refused: " + (a ? new TextDecoder().decode(a.bytes) : response.status));
      return a;
    };
    const u32 = (v) => new Uint8Array(new Uint32Array([v]).buffer);
    (async () => {
      // The page starts the example on its own engine session first; a session made before that settles was
      // once gone by the next request.
      await new Promise((r) => setTimeout(r, 4000));
      const spot = t.buildSpot(await t.exampleSpot());
      await post(0, 0);
      const created = await clock("engine: build the example", () => post(1, 0, new TextEncoder().encode(JSON.stringify(spot))));
      const id = Number(created.code);
      await clock("engine: 2 iterations", () => post(5, id, u32(2)));
      // The desktop program's own legs: the engine's answer streamed to the file (operation 110) and the file
      // streamed into the engine's restore (111); the page sends a path and gets a count back.
      const enc = new TextEncoder();
      const cat = (parts) => { const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0)); let at = 0; for (const p of parts) { out.set(p, at); at += p.length; } return out; };
      const u64 = (v) => { const b = new Uint8Array(8); new DataView(b.buffer).setBigUint64(0, BigInt(v), true); return b; };
      for (const compact of Array.from({ length: ${directRounds} }, () => [1, 0]).flat()) {
        const path = await files.chooseSaveFile("direct.plosolve");
        const header = enc.encode("PLOSAVE1header");
        const inner = t.encodeFrame(16, id, u32(compact));
        const saved = await clock("desktop program: engine to file, compact " + compact, () =>
          post(110, 0, cat([inner, new Uint8Array([0]), u32(header.length), header, enc.encode(path)])));
        out.push("  " + Number(new DataView(saved.bytes.buffer, saved.bytes.byteOffset, 8).getBigUint64(0, true)) + " bytes");
        const opened = await files.chooseOpenFile();
        await clock("desktop program: read ahead, compact " + compact, () => post(112, 0, cat([u64(header.length), enc.encode(opened)])));
        await clock("desktop program: file to engine restore, compact " + compact, () =>
          post(111, 0, cat([u32(17), u32(id), new Uint8Array([0]), u64(header.length), enc.encode(opened)])));
      }
      if (${pageLegs}) for (const compact of [1, 0]) {
        const snap = await clock("engine snapshot, compact " + compact + ", to the page", () => post(16, id, u32(compact)));
        out.push("  " + snap.bytes.length + " bytes");
        await clock("engine restore from the page, compact " + compact, () => post(17, id, snap.bytes));
        const blob = await clock("blob of header and body", async () => new Blob([new Uint8Array(12), snap.bytes]));
        const path = await files.chooseSaveFile("timing.plosolve");
        await clock("host writeFile in 32 MiB pieces", () => files.writeFile(path, blob));
        const opened = await files.chooseOpenFile();
        await clock("host readFile in 32 MiB pieces", async () => {
          let total = 0;
          for (;;) {
            const part = await files.readFile(opened, total, 32 * 1024 * 1024);
            total += part.length;
            if (part.length < 32 * 1024 * 1024) break;
          }
          out.push("  read " + total + " bytes");
          if (total !== blob.size) throw new Error("read back " + total + " of " + blob.size + " bytes");
        });
      }
      done(out);
    })().catch((e) => done(out.concat(["error: " + e])));`);
  for (const line of figures) console.log(line);
} finally {
  await driver.quit().catch(() => {});
}
