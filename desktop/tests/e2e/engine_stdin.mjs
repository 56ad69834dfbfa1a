// The engine over its stdin, as the desktop program's bridge drives it: the window checks' direct figures and the
// by-hand timing scripts under bench/ compare the window against this.
import { spawn } from "node:child_process";

export const u32 = (v) => {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(v);
  return b;
};

/**
 * Starts ENGINE and returns `ask(op, arg, payload)`, which sends one framed request and resolves with its answer's
 * code and bytes, and `close()`. With `refusals: "throw"` a negative code rejects with the engine's sentence.
 */
export function engineOverStdin(enginePath, { refusals = "answer" } = {}) {
  const child = spawn(enginePath, [], { stdio: ["pipe", "pipe", "inherit"] });
  let buffered = Buffer.alloc(0);
  let wake = null;
  child.stdout.on("data", (d) => {
    buffered = Buffer.concat([buffered, d]);
    wake?.();
  });
  const ask = async (op, arg, payload = Buffer.alloc(0)) => {
    const head = Buffer.alloc(12);
    head.writeUInt32LE(op, 0);
    head.writeUInt32LE(arg, 4);
    head.writeUInt32LE(payload.length, 8);
    child.stdin.write(Buffer.concat([head, payload]));
    for (;;) {
      if (buffered.length >= 12 && buffered.length >= 12 + buffered.readUInt32LE(8)) {
        const code = Number(buffered.readBigInt64LE(0));
        const n = buffered.readUInt32LE(8);
        const bytes = buffered.subarray(12, 12 + n);
        buffered = buffered.subarray(12 + n);
        if (code < 0 && refusals === "throw") throw new Error(`operation ${op} refused: ${bytes}`);
        return { code, bytes };
      }
      await new Promise((r) => (wake = r));
    }
  };
  const close = () => {
    child.stdin.end();
    child.kill("SIGKILL");
  };
  return { ask, close };
}
