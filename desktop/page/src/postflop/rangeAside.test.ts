import { afterEach, describe, expect, it, vi } from "vitest";
import { parseCards } from "../core/cards";
import { rangeTextFromTable } from "../core/classRange";
import { rangeStats } from "../core/rangeStats";
import { rangeStatsAside, rangeTextAside, runRangeJob, type RangeAnswer, type RangeJob, type RangeWorkerLike } from "./rangeAside";
import { boxStats, boxStatsKnown, keptStatTexts, readLongRangesAside, ASIDE_CHARS } from "./rangeBoxes";

// A combination table of a few hands: four card codes and a u16 class each.
const table = (() => {
  const rows: [number, number, number, number, number][] = [[0, 5, 10, 15, 0], [1, 6, 11, 16, 1], [2, 7, 12, 17, 1], [48, 49, 50, 51, 2]];
  const bytes = new Uint8Array(rows.length * 6);
  rows.forEach(([a, b, c, d, cls], i) => {
    bytes.set([a, b, c, d], i * 6);
    new DataView(bytes.buffer).setUint16(i * 6 + 4, cls, true);
  });
  return bytes;
})();

/** A worker as the web view runs one, answering in a later turn; or one that fails to load. */
function fakeWorker(behaviour: "answers" | "fails", seen: RangeJob[], ended: { count: number }): () => RangeWorkerLike {
  return () => {
    const worker: RangeWorkerLike = {
      onmessage: null,
      onerror: null,
      postMessage(job) {
        seen.push(job);
        setTimeout(() => {
          if (behaviour === "fails") worker.onerror?.(new Event("error"));
          else worker.onmessage?.({ data: runRangeJob(job) } as MessageEvent<RangeAnswer>);
        }, 0);
      },
      terminate: () => void (ended.count += 1),
    };
    return worker;
  };
}

describe("range work done aside", () => {
  const board = parseCards("AsKh7c") ?? [];
  const texts = ["AsKsQsJs@50,2c3c4c5c", "AhAd2c2d@12.5, bad@", ""];

  it.each(["answers", "fails"] as const)("gives what the page's own reading gives when the worker %s, and ends the worker", async (behaviour) => {
    const seen: RangeJob[] = [];
    const ended = { count: 0 };
    const start = fakeWorker(behaviour, seen, ended);
    expect(await rangeStatsAside(texts, board, start)).toEqual(texts.map((t) => rangeStats(t, board)));
    const weights = [0.5, 0.123456, 0];
    expect(await rangeTextAside(table, weights, 3, start)).toBe(rangeTextFromTable(table, "ppt", weights, null, 3));
    expect(seen.map((j) => j.kind)).toEqual(["stats", "text"]);
    expect(ended.count).toBe(2);
  });
});

describe("the page's range worker", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("serves every job in turn, and after a failure the next job starts another", async () => {
    const made: { jobs: RangeJob[]; ended: boolean; fail: boolean }[] = [];
    class FakeWorker {
      onmessage: ((event: MessageEvent<RangeAnswer>) => void) | null = null;
      onerror: ((event: unknown) => void) | null = null;
      private own = { jobs: [] as RangeJob[], ended: false, fail: false };
      constructor() {
        made.push(this.own);
      }
      postMessage(job: RangeJob) {
        this.own.jobs.push(job);
        setTimeout(() => (this.own.fail ? this.onerror?.(new Event("error")) : this.onmessage?.({ data: runRangeJob(job) } as MessageEvent<RangeAnswer>)), 0);
      }
      terminate() {
        this.own.ended = true;
      }
    }
    vi.stubGlobal("Worker", FakeWorker);
    const board = parseCards("AsKh7c") ?? [];
    const [a, b] = await Promise.all([rangeStatsAside(["AsKsQsJs"], board), rangeStatsAside(["AhAd2c2d@50"], board)]);
    expect([a, b]).toEqual([[rangeStats("AsKsQsJs", board)], [rangeStats("AhAd2c2d@50", board)]]);
    expect(made.map((w) => [w.jobs.length, w.ended])).toEqual([[2, false]]);
    // The same worker, failing now: the job is answered in the page, the worker let go, and the next job starts another.
    made[0]!.fail = true;
    expect(await rangeStatsAside(["5h6h7h8h"], board)).toEqual([rangeStats("5h6h7h8h", board)]);
    expect(made[0]!.ended).toBe(true);
    expect(await rangeStatsAside(["5h6h7h8h"], board)).toEqual([rangeStats("5h6h7h8h", board)]);
    expect(made.length).toBe(2);
  });
});

describe("the boxes' counts", () => {
  const board = parseCards("AsKh7c") ?? [];
  const long = (first: string) => `${first}@50,${Array.from({ length: ASIDE_CHARS / 8 }, (_, i) => `2c3c4c5c@${i % 99 + 1}`).join(",")}`;

  it("keep one text a seat: a replaced text is let go, a swapped pair is read once", () => {
    const [a, b, c] = ["AsKsQsJs", "AhAd2c2d", "5h6h7h8h"];
    boxStats(a, board, 0);
    boxStats(b, board, 1);
    expect(keptStatTexts().sort()).toEqual([a, b].sort());
    // Swapped between the seats: both are known already and nothing more is kept.
    boxStats(b, board, 0);
    boxStats(a, board, 1);
    expect(keptStatTexts().sort()).toEqual([a, b].sort());
    // Replaced: the old text of that seat goes.
    boxStats(c, board, 0);
    expect(keptStatTexts().sort()).toEqual([b, c].sort());
  });

  it("of a hand-over's long texts are read before the boxes draw them, and the old ones go", async () => {
    const first = [long("AsKsQsJs"), long("AhAd2c2d")];
    const second = [long("5h6h7h8h"), long("9d9cTdTc")];
    await readLongRangesAside(first, board);
    expect(first.every((t) => boxStatsKnown(t, board))).toBe(true);
    expect(boxStats(first[0]!, board, 0)).toEqual(rangeStats(first[0]!, board));
    await readLongRangesAside([...second, "AsKsQsJs"], board);
    expect(second.every((t) => boxStatsKnown(t, board))).toBe(true);
    // Short texts are left to the boxes; nothing of the first hand-over is kept.
    expect(keptStatTexts().some((t) => first.includes(t))).toBe(false);
    expect(boxStatsKnown("AsKsQsJs", board)).toBe(false);
  });
});
