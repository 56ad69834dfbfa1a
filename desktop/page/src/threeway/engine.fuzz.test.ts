// Mutated engine answers: flips and cuts of node, seats, equity and hands
// answers must decode or give the one unreadable-answer sentence, never
// another error and never an allocation the bytes do not back.
import { describe, expect, it } from "vitest";
import { concatBytes } from "../transport/frame";
import { decodeEquity, decodeHands, decodeNode, decodeSeats, UNREADABLE_ANSWER } from "./engine";
import { nodeBytes, seatsBytes } from "./testBytes";
import { seededRandom } from "../seededRandom";

const random = seededRandom;

function mutate(bytes: Uint8Array, next: () => number): Uint8Array {
  if (next() < 0.25) return bytes.slice(0, Math.floor(next() * bytes.length));
  const out = bytes.slice();
  for (let i = 0, n = 1 + Math.floor(next() * 4); i < n && out.length > 0; i++) {
    // Mostly the length fields and the header, where a flip changes what is allocated.
    const at = next() < 0.6 ? Math.floor(next() * Math.min(64, out.length)) : Math.floor(next() * out.length);
    out[at] = Math.floor(next() * 256);
  }
  return out;
}

const FIXTURES: [string, Uint8Array, (b: Uint8Array) => unknown][] = [
  ["node", nodeBytes({ labels: ["Check", "Bet 2"], hands: 5 }), decodeNode],
  ["locked node", nodeBytes({ labels: ["Fold", "Call"], hands: 3, locked: 3, flags: [1, 1, 1] }), decodeNode],
  ["seats", seatsBytes([{ reach: [1, 0.5] }, { reach: [0.25] }, { reach: [] }]), decodeSeats],
  ["equity", concatBytes([Uint8Array.of(2, 0, 0, 0), new Uint8Array(Float32Array.of(0.5, 0.25).buffer)]), decodeEquity],
  ["hands", new Uint8Array(24).fill(3), decodeHands],
];

describe("engine answers, mutated", () => {
  for (const [name, bytes, decode] of FIXTURES)
    it(name, () => {
      const next = random(name.length * 7919);
      for (let round = 0; round < 400; round++) {
        const mutated = mutate(bytes, next);
        try {
          decode(mutated);
        } catch (e) {
          expect((e as Error).message).toBe(UNREADABLE_ANSWER);
        }
      }
    });
});
