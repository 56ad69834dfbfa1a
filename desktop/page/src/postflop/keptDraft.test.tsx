import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseCards } from "../core/cards";
import {
  DATABASE_DRAFT_CHARS, defaultDraft, DRAFT_NOT_KEPT, DRAFT_NOT_READ, loadDatabaseDraft, loadDraft, storeDraft, useDraftFactory, type Draft,
} from "../core/spot";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { RANGE_PAUSE_MS, Ranges } from "./RangeBoxes";
import { DRAFT_KEEP_MS, useHeadsUp, type HeadsUp } from "./useHeadsUp";

/** The workspace's store with the setup's range boxes on its draft; `s` is the latest render's. */
function mount(): { readonly s: HeadsUp; engine: FakeEngine } {
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  const { factory } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  function Setup() {
    s = useHeadsUp(factory);
    const d = s.draft;
    return d ? <Ranges draft={d} onDraft={s.editDraft} names={["BB", "BTN"]} board={parseCards(d.board) ?? []} three={false} /> : null;
  }
  render(<Setup />);
  return {
    get s() {
      return s;
    },
    engine,
  };
}

const long = Array.from({ length: 400 }, () => "AcKcQcJc").join(", ");
const spot: Draft = { ...defaultDraft(), board: "Kh9h5c", names: ["BB", "BTN"], ranges: [long, "QcQdTcTd"] };

// Local storage refuses values above a quota, as the web view's does above a few megabytes.
const withQuota = (quota: number) => {
  const setItem = localStorage.setItem.bind(localStorage);
  vi.spyOn(localStorage, "setItem").mockImplementation((key: string, value: string) => {
    if (value.length > quota) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    setItem(key, value);
  });
};

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  useDraftFactory(() => undefined);
  Reflect.deleteProperty(document, "visibilityState");
});

describe("the setup kept when the page goes", () => {
  it.each([
    ["closed", () => window.dispatchEvent(new Event("pagehide"))],
    ["hidden", () => {
      Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    }],
  ])("a long range typed just before the page is %s is kept with its last keystrokes", async (_, leave) => {
    await storeDraft(spot);
    mount();
    const box = await screen.findByLabelText("BB range") as HTMLTextAreaElement;
    vi.useFakeTimers();
    fireEvent.input(box, { target: { value: `${long}, AdKd` } });
    fireEvent.input(box, { target: { value: `${long}, AdKdQdJd` } });
    // Within the pause nothing has reached the draft yet; leaving the page cannot wait for it.
    vi.advanceTimersByTime(RANGE_PAUSE_MS / 2);
    expect(loadDraft()?.ranges[0]).toBe(long);
    leave();
    expect(loadDraft()?.ranges[0]).toBe(`${long}, AdKdQdJd`);
    expect(loadDraft()?.board).toBe("Kh9h5c");
  });

  it("Solve pressed within a range box's pause solves the range on screen", async () => {
    await storeDraft(spot);
    const w = mount();
    const box = await screen.findByLabelText("BB range") as HTMLTextAreaElement;
    await waitFor(() => expect(w.engine.ops()).toContain(22));
    fireEvent.input(box, { target: { value: `${long}, AdKdQdJd` } });
    await act(async () => {
      await w.s.solveSetup();
    });
    const create = w.engine.sent.find((x) => x.op === 1);
    expect(create).toBeDefined();
    expect(JSON.parse(new TextDecoder().decode(create!.payload)).ranges[0]).toContain("AdKdQdJd");
  });

  it("an edit is kept a moment after it is made, with the page still there", async () => {
    await storeDraft(spot);
    const w = mount();
    await screen.findByLabelText("BB range");
    vi.useFakeTimers();
    act(() => w.s.editDraft({ ...w.s.draft!, pot: 80 }));
    expect(loadDraft()?.pot).toBe(54);
    act(() => {
      vi.advanceTimersByTime(DRAFT_KEEP_MS);
    });
    expect(loadDraft()?.pot).toBe(80);
  });

  it("an unchanged setup is not written again, and a page shown again writes nothing", async () => {
    await storeDraft(spot);
    mount();
    await screen.findByLabelText("BB range");
    const writes = vi.spyOn(localStorage, "setItem");
    window.dispatchEvent(new Event("pagehide"));
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    expect(writes).not.toHaveBeenCalled();
  });
});

describe("a draft too large for local storage", () => {
  const large: Draft = { ...spot, ranges: [long, long] };

  it("is read back at the next start, and the start solves nothing", async () => {
    withQuota(5_000);
    const idb = new IDBFactory();
    useDraftFactory(() => idb);
    await storeDraft(large);
    expect(loadDraft()).toBeNull();
    const w = mount();
    await waitFor(() => expect(w.s.draft).toEqual(large));
    expect(w.s.draftNote).toBeNull();
    expect(w.engine.ops()).not.toContain(1);
  });

  it("as a preflop line hands over goes to the database as it is, never written as text in the page", async () => {
    const idb = new IDBFactory();
    useDraftFactory(() => idb);
    const whole = Array.from({ length: Math.ceil(DATABASE_DRAFT_CHARS / 2 / 10) }, (_, i) => `AcKcQcJc@${(i % 997) / 10}`).join(",");
    const line: Draft = { ...spot, ranges: [whole, whole.slice(9)], third: { name: "BTN", range: "AhAd2c2d" } };
    const stringify = vi.spyOn(JSON, "stringify");
    const setItem = vi.spyOn(localStorage, "setItem");
    await storeDraft(line);
    expect(stringify.mock.calls.some(([v]) => v === line)).toBe(false);
    expect(setItem.mock.calls.every(([, v]) => v.length < 1_000)).toBe(true);
    expect(loadDraft()).toBeNull();
    expect(await loadDatabaseDraft()).toEqual(line);
    // A smaller draft after it is back in local storage; the database copy is given back.
    await storeDraft(spot);
    expect(loadDraft()).toEqual(spot);
  });

  it("kept as text by an earlier version is read back", async () => {
    const idb = new IDBFactory();
    useDraftFactory(() => idb);
    const request = idb.open("quorvanta-draft", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("drafts", { keyPath: "key" });
    const db = await new Promise<IDBDatabase>((resolve) => (request.onsuccess = () => resolve(request.result)));
    await new Promise((resolve) => {
      const tx = db.transaction("drafts", "readwrite");
      tx.objectStore("drafts").put({ key: "spot.v1", text: JSON.stringify(large) });
      tx.oncomplete = resolve;
    });
    db.close();
    expect(await loadDatabaseDraft()).toEqual(large);
  });

  it("that cannot be read back says so and leaves the default spot in the setup", async () => {
    withQuota(5_000);
    useDraftFactory(() => new IDBFactory());
    localStorage.setItem("quorvanta.spot.v1", JSON.stringify({ keptIn: "database" }));
    const w = mount();
    await waitFor(() => expect(w.s.draftNote).toBe(DRAFT_NOT_READ));
    expect(w.s.draft).toEqual(defaultDraft());
    // What is stored stays for a later start, until the player changes the setup.
    await new Promise((r) => setTimeout(r, DRAFT_KEEP_MS + 100));
    expect(localStorage.getItem("quorvanta.spot.v1")).toBe(JSON.stringify({ keptIn: "database" }));
    expect(w.engine.ops()).not.toContain(1);
  });

  it("that cannot be kept anywhere is solved, and the player is told it will not be there next time", async () => {
    const before = { ...defaultDraft(), board: "2c3d4h" };
    await storeDraft(before);
    withQuota(5_000);
    const w = mount();
    await act(async () => {
      await w.s.buildAndSolve(large);
    });
    await waitFor(() => expect(w.s.draftNote).toBe(DRAFT_NOT_KEPT));
    expect(w.s.built).not.toBeNull();
    expect(loadDraft()).toEqual(before);
  });
});
