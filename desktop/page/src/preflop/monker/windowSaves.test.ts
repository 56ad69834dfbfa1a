// The saves the window checks read in the real web view, and what Node makes
// of them. With QUORVANTA_MONKER_SAVES naming a folder, the saves and
// "expected.json" (name → summary) are written there for the window run
// (desktop/tests/e2e/e2e.mjs) to compare with.
import { mkdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { DAMAGED, NO_ITERATIONS } from "./messages";
import { type SaveSummary, summarizeSave } from "./summary";
import { type FileTree, type SaveRecipe, countingInput, inflateForTests, writeSave, writeZip } from "./testSaves";

beforeAll(inflateForTests);

// Heads-up, blinds 50/100, stacks 10,000: fold, limp, raise, all-in, with answers.
const TREE: FileTree = {
  kids: [
    [0, { after: 1 }],
    [1, { kids: [[1, { after: 4 }]] }],
    [40050, { kids: [[0, { after: 1 }], [1, { after: 6 }], [3, { kids: [[0, { after: 1 }], [1, { after: 1 }]] }]] }],
    [3, { kids: [[0, { after: 1 }], [1, { after: 1 }]] }],
  ],
};

// Three-handed, blinds 50/100, stacks 10,000: the button folds or limps, the small blind folds or completes, the
// big blind checks; a limp, a completion and a check take three players to the flop.
const THREE_HANDED: FileTree = {
  kids: [
    [0, { kids: [[0, { after: 1 }], [1, { kids: [[1, { after: 3 }]] }]] }],
    [1, { kids: [[0, { kids: [[1, { after: 3 }]] }], [1, { kids: [[1, { after: 3 }]] }]] }],
  ],
};

const recipe = (extra: Partial<SaveRecipe>): SaveRecipe => ({
  layout: "newer",
  blinds: [50, 100],
  stacks: [10_000, 10_000],
  tree: TREE,
  rakePercent: 0.05,
  rakeCap: 300,
  iterations: 4321,
  ...extra,
});

// Method 8 entries go through "deflate-raw"; the older layout's strategies
// through "deflate" whatever the entry's method.
const SAVES: Record<string, Uint8Array> = {
  "newer-deflated.mkr": writeSave(recipe({ method: 8 })),
  "newer-stored.mkr": writeSave(recipe({ method: 0 })),
  "older-deflated.mkr": writeSave(recipe({ layout: "older", method: 8 })),
  "older-stored.mkr": writeSave(recipe({ layout: "older", method: 0 })),
  "no-iterations.mkr": writeSave(recipe({ iterations: null })),
  // Not a zlib stream where the older layout's strategies should be one.
  "older-bad-zlib.mkr": writeSave(recipe({ layout: "older", method: 0, strategyData: new Uint8Array(64).fill(0x5a) })),
  "three-handed.mkr": writeSave(recipe({ blinds: [50, 100, 0], stacks: [10_000, 10_000, 10_000], tree: THREE_HANDED })),
  "not-a-save.mkr": writeZip([{ name: "readme", data: new TextEncoder().encode("hello"), method: 8 }]),
};

describe("the saves the window reads", () => {
  const summaries: Record<string, SaveSummary> = {};
  beforeAll(async () => {
    for (const [name, bytes] of Object.entries(SAVES)) summaries[name] = await summarizeSave(countingInput(bytes).input);
  }, 150_000);

  it("read the same in every packing of a layout", () => {
    const newer = summaries["newer-deflated.mkr"];
    const older = summaries["older-deflated.mkr"];
    if (!newer || "refusal" in newer || !older || "refusal" in older) throw new Error(JSON.stringify([newer, older]));
    expect(newer.seats).toEqual(["BTN", "BB"]);
    expect(newer.iterations).toBe(4321);
    expect(newer.decisions.map((d) => d.line)).toEqual([[], [0], [1], [1, 0], [2]]);
    expect(newer.decisions[0]?.moves).toEqual(["allin 100", "raise 2", "call 0.5", "fold 0"]);
    expect(summaries["newer-stored.mkr"]).toEqual(newer);
    expect(summaries["older-stored.mkr"]).toEqual(older);
    // Both layouts come down to the same codes per class from the same weights.
    expect(older).toEqual(newer);
    // The button's range after its raise is narrower than every seat's whole range.
    expect(newer.decisions[3]?.rangeHash).not.toBe(newer.decisions[0]?.rangeHash);
  });

  it("read a three-handed save whose limps take three players to the flop", () => {
    const three = summaries["three-handed.mkr"];
    if (!three || "refusal" in three) throw new Error(JSON.stringify(three));
    expect(three.seats).toEqual(["SB", "BB", "BTN"]);
    expect(three.decisions).toHaveLength(6);
  });

  it("refuse with their sentences", () => {
    expect(summaries["no-iterations.mkr"]).toEqual({ refusal: NO_ITERATIONS });
    expect(summaries["older-bad-zlib.mkr"]).toEqual({ refusal: DAMAGED });
    expect(summaries["not-a-save.mkr"]).toMatchObject({ refusal: expect.any(String) });
  });

  // Only the window run asks; elsewhere the case shows as skipped rather than passed.
  const folder = process.env.QUORVANTA_MONKER_SAVES;
  it.skipIf(!folder)("are written for the window run when asked", () => {
    if (!folder) return;
    mkdirSync(folder, { recursive: true });
    const put = (name: string, bytes: Uint8Array | string) => {
      writeFileSync(join(folder, `${name}.part`), bytes);
      renameSync(join(folder, `${name}.part`), join(folder, name));
    };
    for (const [name, bytes] of Object.entries(SAVES)) put(name, bytes);
    put("expected.json", JSON.stringify(summaries));
  });
});
