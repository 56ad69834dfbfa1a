import { act, fireEvent, render, screen } from "@testing-library/preact";
import { IDBFactory } from "fake-indexeddb";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useDatabaseFactory } from "../core/library";
import { CO_VS_BB } from "./fixtures";
import { HandHistoryDialog } from "./HandHistoryDialog";

setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc") as () => void;
const heapMiB = () => {
  gc();
  gc();
  return process.memoryUsage().heapUsed / 2 ** 20;
};

beforeEach(() => {
  const idb = new IDBFactory();
  useDatabaseFactory(() => idb);
});
afterEach(() => useDatabaseFactory(() => undefined));

describe("the hand-history dialog's memory", () => {
  // The web view keeps an edited text box, and through its handlers the dialog's last state, long after the
  // dialog has gone. Whatever that state holds must not keep the paste: a hand read from it shares the paste's
  // characters unless it is copied out.
  // About a second of work on a quiet machine, and nothing in it waits on a clock; the bound is for a machine
  // loaded many times over, where it has taken twenty.
  it("keeps nothing of a large paste once closed, though its box lives on", { timeout: 120_000 }, async () => {
    const before = heapMiB();
    let paste: string | null = Array.from({ length: 24_000 }, (_, i) => CO_VS_BB.replace("#240001", `#${i + 1}`)).join("\n\n");
    const pasteMiB = paste.length / 2 ** 20;
    const view = render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={() => {}} />);
    const box = screen.getByLabelText("Hand history") as HTMLTextAreaElement;
    fireEvent.input(box, { target: { value: paste } });
    paste = null;
    // The first hand is read and its spot shown.
    await screen.findByText("of 24,000");
    expect(screen.getByText("Board")).toBeTruthy();
    // The dialog's cleanup comes in the frame after the unmount; act runs that frame now, so nothing here waits on
    // a clock. (A failing look at the box would also print all of its megabytes.)
    act(() => view.unmount());
    expect(box.value.length).toBe(0);
    const after = heapMiB();
    expect(pasteMiB).toBeGreaterThan(16);
    expect(after - before).toBeLessThan(pasteMiB / 2);
  });
});
