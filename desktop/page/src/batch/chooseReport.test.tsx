import { act, render } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import { defaultDraft, storeDraft } from "../core/spot";
import { useHeadsUp, type HeadsUp } from "../postflop/useHeadsUp";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { report, row, summary } from "./fixtures";
import { useBatch, type Batch } from "./useBatch";

const text = JSON.stringify(report([row("QsJd8h", summary(0.5, 0.5))]));
const bytes = new TextEncoder().encode(text);
vi.mock("../transport/files", async (original) => ({
  ...(await original<typeof import("../transport/files")>()),
  fileSize: async (path: string) => {
    if (path.endsWith("gone.json")) throw new Error("No such file or directory (os error 2)");
    return path.endsWith("huge.json") ? 2 ** 40 : bytes.length;
  },
}));

afterEach(() => {
  globalThis.quorvantaFiles = undefined;
});

it("opens a report through the host's dialog, in pieces, and refuses a huge file before reading it", async () => {
  const answers = ["/home/me/flops.ploreport.json", "/home/me/huge.json", "/home/me/gone.json", null];
  const reads: string[] = [];
  globalThis.quorvantaFiles = {
    chooseOpenFile: async () => answers.shift() ?? null,
    readFile: async (path: string, offset: number, length: number) => {
      reads.push(path);
      return bytes.slice(offset, offset + length);
    },
    chooseSaveFile: async () => null,
    writeFile: async () => {},
  };
  // A stored spot: the workspace does not fetch the example.
  storeDraft(defaultDraft());
  let b = null as unknown as Batch;
  function Probe() {
    const s: HeadsUp = useHeadsUp(fakeClients(new FakeEngine()).factory);
    b = useBatch(s, () => {});
    return null;
  }
  render(<Probe />);
  await act(() => b.choose());
  expect([b.report?.rows[0]?.board, b.error]).toEqual(["QsJd8h", null]);
  await act(() => b.choose());
  expect(b.error).toBe("huge.json could not be opened. The file is far larger than any batch report.");
  await act(() => b.choose());
  expect(b.error).toBe("gone.json could not be opened. No such file or directory (os error 2)");
  expect(reads.every((p) => p.endsWith("flops.ploreport.json"))).toBe(true);
  // A cancelled dialog changes nothing.
  await act(() => b.choose());
  expect(b.report?.rows).toHaveLength(1);
});
