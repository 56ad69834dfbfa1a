// Mutated saved solves: byte flips and cuts must give a solution whose every
// decision can be read, or one of the readers' sentences, promptly, never
// another error.
import { mutateBytes } from "../mutateBytes";
import { describe, expect, it } from "vitest";
import * as messages from "./monker/messages";
import type { PreflopSolution, SolutionNode } from "./monker/solution";
import { NO_BOOK, readPreflopSolution } from "./savedSolve";
import { headsUp, memoryFile, writeSave } from "./savedSolveFixtures";
import { seededRandom } from "../seededRandom";

const SENTENCES = new Set<string>([
  NO_BOOK,
  ...Object.values(messages).flatMap((v) => (typeof v === "string" ? [v] : [])),
]);

const mutate = (bytes: Uint8Array, next: () => number) => mutateBytes(bytes, next, 300, 120_000);

/** Every decision of the tree, read as the views would read it. */
async function walk(s: PreflopSolution): Promise<void> {
  const nodes: SolutionNode[] = [];
  const visit = (n: SolutionNode) => {
    if (n.seat >= 0) nodes.push(n);
    for (const m of n.moves) visit(m.next);
  };
  visit(s.root);
  await s.prepare(nodes);
  for (const n of nodes) {
    for (let a = 0; a < n.moves.length; a++) {
      for (const row of [0, 8_000, 16_431]) {
        const f = s.frequency(n, a, row);
        if (!(f >= 0 && f <= 1)) throw new Error(`frequency ${f} outside [0, 1]`);
      }
    }
  }
}

describe("mutated saved solves", () => {
  it("give a readable solution or a sentence every time", async () => {
    const original = writeSave(headsUp());
    await walk(await readPreflopSolution(memoryFile(original)));
    const next = seededRandom(original.length);
    const outcomes = { read: 0, refused: 0 };
    for (let i = 0; i < 300; i++) {
      const bytes = mutate(original, next);
      try {
        await walk(await readPreflopSolution(memoryFile(bytes)));
        outcomes.read++;
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error);
        if (!SENTENCES.has(message)) throw new Error(`case ${i}: ${message}`);
        outcomes.refused++;
      }
    }
    // Both outcomes must occur, or the mutations miss what the reader checks.
    expect(outcomes.read).toBeGreaterThan(0);
    expect(outcomes.refused).toBeGreaterThan(0);
  }, 120_000);
});
