// The saved-spots panel's status line with 200 saved spots, each holding the
// example's two ranges: it is worked out again on every change of the draft.
import { readFileSync } from "node:fs";
import { bench, describe } from "vitest";
import { defaultDraft } from "../core/spot";
import { spotStatus } from "./savedSpots";

const ranges = ["example-oop.txt", "example-ip.txt"].map((f) => readFileSync(`${process.cwd()}/public/samples/${f}`, "utf8"));
const base = { ...defaultDraft(), board: "QsJd8h7h", ranges };
// Each saved draft holds its own copies of the texts, as drafts read from the database do.
const list = Array.from({ length: 200 }, (_, i) => ({
  name: `Spot ${i}`,
  draft: { ...base, pot: 100 + i, ranges: ranges.map((r) => JSON.parse(JSON.stringify(r)) as string) },
  savedAt: "",
}));
let pot = 0;

describe("saved spots", () => {
  bench("status line against 200 saved spots of the example's ranges, the draft changed each time", () => {
    spotStatus(list, { ...base, pot: 100 + (pot++ % 400) }, "Spot 3", null);
  });
});
