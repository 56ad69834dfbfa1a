import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useDatabaseFactory } from "../core/library";
import { CO_VS_BB } from "./fixtures";
import { HandHistoryDialog } from "./HandHistoryDialog";
import type { HandListing } from "./listing";

// Every listing the dialog makes, to see what is left of them once it is closed.
const made = vi.hoisted(() => [] as HandListing[]);
vi.mock("./listing", async (original) => {
  const real = await original<typeof import("./listing")>();
  return {
    ...real,
    listHands: (text: string, before?: HandListing) => {
      const listing = real.listHands(text, before);
      made.push(listing);
      return listing;
    },
  };
});

beforeEach(() => {
  made.length = 0;
  const idb = new IDBFactory();
  useDatabaseFactory(() => idb);
});
afterEach(() => {
  useDatabaseFactory(() => undefined);
  globalThis.quorvantaFiles = undefined;
});

describe("closing the hand-history dialog", () => {
  // The web view keeps an edited text box and the handlers that reach the dialog's state long after the dialog:
  // a closed dialog must hold no file through them.
  it.each([
    ["a file opened through the host", "file"],
    ["a paste", "paste"],
  ])("lets go of %s and its listing", async (_, how) => {
    const many = Array.from({ length: 400 }, (_, i) => CO_VS_BB.replace("#240001", `#${i + 1}`)).join("\n\n");
    const bytes = new TextEncoder().encode(many);
    globalThis.quorvantaFiles = {
      chooseOpenFile: async () => "/home/me/hands.txt",
      readFile: async (_path: string, offset: number, most: number) => bytes.slice(offset, offset + most),
    } as unknown as typeof globalThis.quorvantaFiles;
    const view = render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={() => {}} />);
    const box = screen.getByLabelText("Hand history") as HTMLTextAreaElement;
    if (how === "file") fireEvent.click(screen.getByRole("button", { name: "Open a file…" }));
    else fireEvent.input(box, { target: { value: many } });
    await screen.findByText("of 400");
    expect(made.some((l) => l.text === many)).toBe(true);
    view.unmount();
    await waitFor(() => expect(made.filter((l) => l.text !== "" || l.starts.length > 0 || l.read.size > 0)).toEqual([]));
    expect(box.value).toBe("");
  });
});
