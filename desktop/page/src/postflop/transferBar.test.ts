import { describe, expect, it } from "vitest";
import { advanceTransfer, describeTransfer, finishTransfer, startTransfer, transferAmount, type TransferView } from "./transferBar";

const MB = 1e6;
type Report = { done: number; total: number; part?: number };

/** The per cent shown after each report, from a fresh step. */
function shown(parts: number, reports: Report[]): number[] {
  let view: TransferView = startTransfer("Keeping this solve", parts, null);
  const out = [Math.floor(100 * view.fraction)];
  for (const r of reports) {
    view = advanceTransfer(view, { ...r, running: true });
    out.push(Math.floor(100 * view.fraction));
  }
  return out;
}

describe("a transfer's bar", () => {
  it("keeps the rest of an open's bar for the requests after its bytes, and moves with each", () => {
    let view = startTransfer("Opening big.plosolve in the solver", 1, null, 0, 0.97);
    const amounts = [transferAmount(view)];
    for (const done of [0, 900, 1837]) {
      view = advanceTransfer(view, { done: done * MB, total: 1837 * MB, running: true });
      amounts.push(transferAmount(view));
    }
    // A late poll of the bytes moves nothing back once the steps have begun.
    for (const step of [0, 1, 2, 3]) {
      view = advanceTransfer(describeTransfer(view, step, 3), { done: 1000 * MB, total: 1837 * MB, running: true });
      amounts.push(transferAmount(view));
    }
    expect(amounts).toEqual([
      " 0 %", " 0 % (0 of 1,837 MB)", " 47 % (900 of 1,837 MB)", " 97 % (1,837 of 1,837 MB)",
      " 97 % (1,837 of 1,837 MB)", " 98 % (1,837 of 1,837 MB)", " 99 % (1,837 of 1,837 MB)", " 100 % (1,837 of 1,837 MB)",
    ]);
    // Without steps after them the bytes fill the bar, as before.
    expect(transferAmount(advanceTransfer(startTransfer("Saving", 1, null), { done: 1837 * MB, total: 1837 * MB, running: true }))).toBe(
      " 100 % (1,837 of 1,837 MB)");
  });

  it("shows an amount from the first moment, before the size is known", () => {
    const view = startTransfer("Saving big.plosolve", 1, null);
    expect(transferAmount(view)).toBe(" 0 %");
    expect(transferAmount(advanceTransfer(view, { done: 0, total: 0, running: true }))).toBe(" 0 %");
    expect(transferAmount(advanceTransfer(view, { done: 40 * MB, total: 158 * MB, running: true }))).toBe(" 25 % (40 of 158 MB)");
    expect(transferAmount(advanceTransfer(startTransfer("Saving", 1, null), { done: 0, total: 1859 * MB, running: true }))).toBe(
      " 0 % (0 of 1,859 MB)",
    );
    // Megabytes as the setup and the file system count them, not mebibytes.
    expect(transferAmount(advanceTransfer(startTransfer("Saving", 1, null), { done: 0, total: 1_831_648_700, running: true }))).toBe(
      " 0 % (0 of 1,832 MB)",
    );
  });

  // The desktop program counts the solve it moves; the file holds the page's header before it, which counts too.
  it.each<[string, number, number, Report, string]>([
    ["a save's header of 1.4 MB before a solve of 331 MB", 1, 1.4 * MB, { done: 331 * MB, total: 331 * MB }, " 100 % (332 of 332 MB)"],
    ["halfway through, the header already written", 1, 1.4 * MB, { done: 165.5 * MB, total: 331 * MB }, " 50 % (167 of 332 MB)"],
    ["no header (a kept file)", 1, 0, { done: 100 * MB, total: 331 * MB }, " 30 % (100 of 331 MB)"],
    ["two moves show the file once", 2, 1.4 * MB, { done: 0, total: 331 * MB, part: 1 }, " 0 % (332 MB)"],
    ["nothing sized yet", 1, 1.4 * MB, { done: 0, total: 0 }, " 0 %"],
  ])("counts the file: %s", (_name, parts, head, report, text) => {
    expect(transferAmount(advanceTransfer(startTransfer("Saving", parts, null, head), { ...report, running: true }))).toBe(text);
  });

  it.each<[string, number, Report[], number[]]>([
    ["one move that runs through", 1, [{ done: 10, total: 100 }, { done: 55, total: 100 }, { done: 100, total: 100 }], [0, 10, 55, 100]],
    ["a stale report that reads less moves nothing back", 1, [{ done: 60, total: 100 }, { done: 30, total: 100 }], [0, 60, 60]],
    // Kept as the baseline: out to a kept file (part 1), then back into the engine (part 2) under the same id.
    [
      "two moves make one bar",
      2,
      [{ done: 91, total: 100, part: 1 }, { done: 0, total: 100, part: 2 }, { done: 50, total: 100, part: 2 }, { done: 100, total: 100, part: 2 }],
      [0, 45, 50, 75, 100],
    ],
    ["a first move never seen", 2, [{ done: 20, total: 100, part: 2 }], [0, 60]],
    ["a report of an earlier move after a later one", 2, [{ done: 10, total: 100, part: 2 }, { done: 90, total: 100, part: 1 }], [0, 55, 55]],
    ["a desktop program that names no part", 2, [{ done: 90, total: 100 }, { done: 5, total: 100 }], [0, 45, 45]],
    ["a size that changes within a move", 1, [{ done: 900, total: 1000 }, { done: 10, total: 40 }], [0, 90, 90]],
    ["more parts than the step makes", 1, [{ done: 80, total: 100, part: 1 }, { done: 10, total: 100, part: 3 }], [0, 80, 80]],
  ])("%s: it only grows", (_what, parts, reports, want) => {
    const got = shown(parts, reports);
    expect(got).toEqual(want);
    for (let k = 1; k < got.length; k++) expect(got[k]).toBeGreaterThanOrEqual(got[k - 1]!);
  });

  it.each<[string, number, Report[], string]>([
    ["last polled at 78 %", 1, [{ done: 78 * MB, total: 100 * MB }], " 100 % (100 of 100 MB)"],
    ["never sized", 1, [], " 100 %"],
    ["the first of two moves seen last", 2, [{ done: 158 * MB, total: 158 * MB, part: 1 }], " 100 % (158 MB)"],
  ])("a step that ended well shows its end, %s", (_what, parts, reports, want) => {
    let view = startTransfer("Saving", parts, () => {});
    for (const r of reports) view = advanceTransfer(view, { ...r, running: true });
    const end = finishTransfer(view);
    expect(transferAmount(end)).toBe(want);
    expect(end.cancel).toBeNull();
    // A poll answered after the end moves nothing back.
    expect(advanceTransfer(end, { done: 1, total: 100 * MB, running: true, part: 1 }).fraction).toBe(1);
  });

  it("names the solve's size, not the move under way, for a step of two moves", () => {
    let view = startTransfer("Keeping this solve", 2, null);
    view = advanceTransfer(view, { done: 158 * MB, total: 158 * MB, running: true, part: 1 });
    expect(transferAmount(view)).toBe(" 50 % (158 MB)");
    view = advanceTransfer(view, { done: 79 * MB, total: 158 * MB, running: true, part: 2 });
    expect(transferAmount(view)).toBe(" 75 % (158 MB)");
  });
});

describe("a step that goes on from an earlier step's share of the bar", () => {
  // An open's header read fills the start of its bar; the solver's open fills the rest, from where it stands.
  it.each([
    ["the bytes half moved", 0.05, 1, { done: 50, total: 100 }, null, 0.525],
    ["the bytes moved, described after", 0.05, 0.97, { done: 100, total: 100 }, null, 0.05 + 0.95 * 0.97],
    ["one of two descriptions done", 0.05, 0.9, { done: 100, total: 100 }, [1, 2], 0.05 + 0.95 * 0.95],
    ["nothing moved yet", 0.2, 1, { done: 0, total: 0 }, null, 0.2],
  ] as const)("%s", (_what, from, bytesShare, p, described, want) => {
    let view = startTransfer("Opening big.plosolve in the solver", 1, null, 0, bytesShare, from);
    expect(view.fraction).toBe(from);
    view = advanceTransfer(view, { ...p, running: true });
    if (described) view = describeTransfer(view, described[0], described[1]);
    expect(view.fraction).toBeCloseTo(want, 9);
    expect(finishTransfer(view).fraction).toBe(1);
  });
  // A save's header, written but not yet handed over, stands short of its share: the engine's first count, of no
  // byte, takes the bar to the share's end, and no later count below it takes it back.
  it.each([
    ["the size known, no byte written", 0.01, { done: 0, total: 100 }, 0.02],
    ["a tenth written", 0.01, { done: 10, total: 100 }, 0.02 + 0.98 * 0.1],
    ["standing past its share, which it cannot", 0.5, { done: 0, total: 100 }, 0.02],
  ] as const)("a save going on from its header: %s", (_what, at, p, want) => {
    let view = startTransfer("Saving big.plosolve", 1, null, 0, 1, 0.02, at);
    expect(view.fraction).toBe(Math.min(0.02, at));
    view = advanceTransfer(view, { ...p, running: true });
    expect(view.fraction).toBeCloseTo(want, 9);
  });
});
