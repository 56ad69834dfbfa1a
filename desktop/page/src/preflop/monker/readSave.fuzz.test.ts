// Mutated saves: byte flips and cuts of every fixture must give a solution or
// one of the reader's sentences, promptly, never another error.
import { mutateBytes } from "../../mutateBytes";
import { beforeAll, describe, expect, it } from "vitest";
import * as messages from "./messages";
import { readMonkerSave } from "./readSave";
import { type FileTree, type SaveRecipe, countingInput, inflateForTests, saveEntries, writeSave, writeZip } from "./testSaves";
import { seededRandom } from "../../seededRandom";

beforeAll(inflateForTests);

const SENTENCES = new Set<string>(Object.values(messages).flatMap((v) => (typeof v === "string" ? [v] : [])));
const known = (message: string) => SENTENCES.has(message);

// Small trees keep each case quick: one-move decisions hold 16,432 values each.
const TWO: FileTree = { kids: [[1, { kids: [[1, { after: 2 }]] }], [0, { after: 1 }]] };
const SIX: FileTree = { kids: [[0, { kids: [[0, { kids: [[0, { kids: [[0, { kids: [[0, { after: 1 }]] }]] }]] }]] }]] };
const recipe = (extra: Partial<SaveRecipe>): SaveRecipe => ({
  layout: "newer",
  blinds: [50, 100],
  stacks: [10_000, 10_000],
  tree: TWO,
  weights: (d, row, m) => ((row + d + m) % 3) * 0.25,
  rakePercent: 0.03,
  rakeCap: 200,
  iterations: 77,
  ...extra,
});

const FIXTURES: [string, Uint8Array][] = [
  ["newer, deflated", writeSave(recipe({}))],
  ["newer, stored, ZIP64 record", writeSave(recipe({ method: 0 }), { zip64Record: true })],
  ["older, deflated", writeSave(recipe({ layout: "older" }))],
  ["older, stored, six players", writeSave(recipe({ layout: "older", method: 0, tree: SIX, blinds: [50, 100, 0, 0, 0, 0], stacks: Array(6).fill(10_000) }))],
  ["ZIP64 extra fields, UTF-16 names", writeZip(saveEntries(recipe({ method: 0 })).map((e) => ({ ...e, zip64Extra: true, utf16Name: true })))],
];

const random = seededRandom;

const mutate = (bytes: Uint8Array, next: () => number) => mutateBytes(bytes, next, 400, 400);

const CASES_PER_FIXTURE = 800;

describe("mutated saves", () => {
  it.each(FIXTURES)("%s: a solution or a sentence every time", async (_name, original) => {
    await expect(readMonkerSave(countingInput(original).input)).resolves.toBeTruthy();
    const next = random(original.length);
    const outcomes = { read: 0, refused: 0 };
    for (let i = 0; i < CASES_PER_FIXTURE; i++) {
      const bytes = mutate(original, next);
      let timer: ReturnType<typeof setTimeout> | undefined;
      const hung = new Promise<never>((_, reject) => {
        timer = setTimeout(() => reject(new Error(`case ${i} did not finish`)), 10_000);
      });
      try {
        await Promise.race([readMonkerSave(countingInput(bytes).input), hung]);
        outcomes.read++;
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error);
        if (!known(message)) throw new Error(`case ${i}: ${message}`);
        outcomes.refused++;
      } finally {
        clearTimeout(timer);
      }
    }
    expect(outcomes.refused).toBeGreaterThan(0);
  }, 300_000);
});
