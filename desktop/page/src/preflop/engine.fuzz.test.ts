// Mutated engine answers: byte flips and cuts of each answer must decode or
// throw an Error, promptly, and never hand out arrays past the bytes received.
import { describe, expect, it } from "vitest";
import { concatBytes, utf8 } from "../transport/frame";
import { decodeClasses, decodeDecision, decodeLineEnd, decodeReach, u32List } from "./engine";

function answer(head: unknown, floats: number): Uint8Array {
  const body = utf8(JSON.stringify(head));
  return concatBytes([u32List([body.length]), body, new Uint8Array(new Float32Array(floats).buffer)]);
}

function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

const CASES: [string, Uint8Array, (b: Uint8Array) => unknown][] = [
  ["decision", answer({ player: 0, labels: ["Fold", "Call", "Raise 3"], commit: [50, 100], children: ["fold", "decision", "decision"], actionValues: true }, 8 * 40), decodeDecision],
  ["reach", answer({ player: 1, live: [0, 1, 2], commit: [0, 50, 100] }, 3 * 40), decodeReach],
  ["line end", answer({ kind: "flop", live: [1, 2], commit: [0, 100, 100] }, 2 * 40), decodeLineEnd],
  ["classes", Uint8Array.from({ length: 5 * 40 }, (_, i) => i % 52), decodeClasses],
];

describe.each(CASES)("mutated %s answers", (_, bytes, decode) => {
  it("decode or throw an Error", () => {
    const next = random(bytes.length);
    for (let round = 0; round < 400; round++) {
      const mutated = bytes.slice(0, Math.floor(next() * (bytes.length + 1)));
      for (let k = 0; k < 4; k++) if (mutated.length) mutated[Math.floor(next() * mutated.length)] = Math.floor(next() * 256);
      try {
        const got = decode(mutated) as Record<string, unknown>;
        // Whatever it returns lies inside what came in.
        for (const v of Object.values(got)) if (v instanceof Float32Array) expect(v.byteLength).toBeLessThanOrEqual(mutated.length);
      } catch (e) {
        expect(e).toBeInstanceOf(Error);
      }
    }
  });
});
