// Readers of outside text (pasted ranges, typed filters, stored drafts,
// answer bodies) never throw, whatever they are given: a seeded random walk
// over inputs built from the characters that matter to them.
import { expect, it } from "vitest";
import { decodeAnswer } from "../transport/frame";
import { parseCards } from "./cards";
import { compileFilter, rangeFromFilter } from "./filter";
import { rangeStats } from "./rangeStats";
import { completeDraft } from "./spot";

function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const ALPHABET = "AKQJT98765432cdhsxyzwACDHS*[]-+@:=%,;|!() &$.\t\n0.5e1nafinity½\u0000";

function text(next: () => number, length: number): string {
  let out = "";
  for (let i = 0; i < length; i++) out += ALPHABET[Math.floor(next() * ALPHABET.length)];
  return out;
}

it("range text, boards and filters of any shape give results or messages, never exceptions", () => {
  const next = random(13);
  for (let i = 0; i < 1500; i++) {
    const t = text(next, Math.floor(next() * 40));
    expect(() => parseCards(t)).not.toThrow();
    expect(() => rangeStats(t, [0, 51])).not.toThrow();
    const compiled = compileFilter(t);
    expect(compiled.test === null || compiled.error === null).toBe(true);
    if (compiled.test) expect(() => compiled.test?.(new Uint8Array([0, 13, 26, 39]), 0, 1 << 20, 1 << 22, [1, 2, 3])).not.toThrow();
  }
  expect(() => rangeFromFilter("((((((((AA))))))))", [], 1)).not.toThrow();
});

it("drafts of any shape complete to a usable draft", () => {
  const next = random(7);
  const values = [null, 0, -1, "x", [], {}, [1, 2], { bet: 1 }, true, Number.NaN, [["a"]]];
  for (let i = 0; i < 500; i++) {
    const stored: Record<string, unknown> = {};
    for (const key of ["board", "pot", "sizes", "names", "ranges", "situation", "texture", "turnExact", "third"])
      if (next() < 0.6) stored[key] = values[Math.floor(next() * values.length)];
    const d = completeDraft(stored);
    expect(typeof d.board).toBe("string");
    expect(d.sizes.length).toBeGreaterThanOrEqual(2);
    expect(d.sizes.every((p) => p.every((s) => typeof s.bet === "string"))).toBe(true);
  }
});

it("answer bodies of any length decode or are refused", () => {
  const next = random(3);
  for (let i = 0; i < 500; i++) {
    const body = new Uint8Array(Math.floor(next() * 40)).map(() => Math.floor(next() * 256));
    const a = decodeAnswer(body);
    if (a) expect(a.bytes.length).toBeLessThanOrEqual(body.length - 12);
  }
});
