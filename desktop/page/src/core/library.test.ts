import { IDBFactory, IDBObjectStore } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  deleteSpot,
  forgetRanges,
  getKeptRanges,
  keepRanges,
  libraryMessage,
  listKeptRanges,
  listSpots,
  NO_DATABASE,
  NO_ROOM,
  OPEN_FAILED,
  REQUEST_FAILED,
  saveSpot,
  useDatabaseFactory,
} from "./library";
import { defaultDraft } from "./spot";

let idb: IDBFactory;
beforeEach(() => {
  idb = new IDBFactory();
  useDatabaseFactory(() => idb);
});
afterEach(() => useDatabaseFactory(() => undefined));

const failure = async (p: Promise<unknown>) => p.then(() => "no failure", libraryMessage);

describe("saved spots", () => {
  it("replaces a spot of the same name and lists newest first", async () => {
    await saveSpot("one", { ...defaultDraft(), pot: 1 });
    await new Promise((r) => setTimeout(r, 2));
    await saveSpot("two", { ...defaultDraft(), pot: 2 });
    await new Promise((r) => setTimeout(r, 2));
    await saveSpot("one", { ...defaultDraft(), pot: 3 });
    const list = await listSpots();
    expect(list.map((s) => [s.name, s.draft.pot])).toEqual([["one", 3], ["two", 2]]);
    await deleteSpot("one");
    expect((await listSpots()).map((s) => s.name)).toEqual(["two"]);
  });

  it("completes old or damaged drafts from the defaults", async () => {
    await new Promise<void>((resolve, reject) => {
      const req = idb.open("quorvanta", 2);
      req.onupgradeneeded = () => {
        req.result.createObjectStore("spots", { keyPath: "name" });
        req.result.createObjectStore("ranges", { keyPath: "key" });
      };
      req.onsuccess = () => {
        const tx = req.result.transaction("spots", "readwrite");
        tx.objectStore("spots").put({ name: "old", draft: { board: "AsKsQs", pot: "lots", turnExact: undefined } });
        tx.objectStore("spots").put({ name: 42, draft: {} }); // not a text name: skipped
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
    });
    const [old, ...rest] = await listSpots();
    expect(rest).toEqual([]);
    expect(old?.draft).toEqual({ ...defaultDraft(), board: "AsKsQs" });
  });

  it("keeps the records of an older database when it is upgraded", async () => {
    await new Promise<void>((resolve) => {
      const req = idb.open("quorvanta", 1);
      req.onupgradeneeded = () => {
        req.result.createObjectStore("spots", { keyPath: "name" }).put({ name: "kept", draft: defaultDraft(), savedAt: "x" });
      };
      req.onsuccess = () => { req.result.close(); resolve(); };
    });
    expect((await listSpots()).map((s) => s.name)).toEqual(["kept"]);
    await keepRanges("6max-srp-BTN-BB-100", ["AA", "KK"]);
    expect((await getKeptRanges("6max-srp-BTN-BB-100"))?.ranges).toEqual(["AA", "KK"]);
  });
});

describe("kept ranges", () => {
  it("keeps, replaces, lists and forgets", async () => {
    expect(await getKeptRanges("k")).toBeNull();
    await keepRanges("k", ["a", "b"]);
    await new Promise((r) => setTimeout(r, 2));
    await keepRanges("j", ["c", "d"]);
    await new Promise((r) => setTimeout(r, 2));
    await keepRanges("k", ["e", "f"]);
    expect((await listKeptRanges()).map((r) => [r.key, ...r.ranges])).toEqual([["k", "e", "f"], ["j", "c", "d"]]);
    await forgetRanges("k");
    expect(await getKeptRanges("k")).toBeNull();
  });
});

describe("failures", () => {
  it("without a database", async () => {
    useDatabaseFactory(() => undefined);
    expect(await failure(listSpots())).toBe(NO_DATABASE);
  });

  it("forgets a failed opening and tries again", async () => {
    let calls = 0;
    useDatabaseFactory(() => {
      calls++;
      if (calls === 1) return { open: () => { throw new Error("blocked"); } } as unknown as IDBFactory;
      return idb;
    });
    expect(await failure(listSpots())).toBe(OPEN_FAILED);
    expect(await listSpots()).toEqual([]);
    expect(calls).toBe(2);
  });

  it("tells a full store from other failures", async () => {
    await listSpots(); // opened
    const real = IDBObjectStore.prototype.put;
    try {
      IDBObjectStore.prototype.put = () => { throw new DOMException("full", "QuotaExceededError"); };
      expect(await failure(saveSpot("x", defaultDraft()))).toBe(NO_ROOM);
      IDBObjectStore.prototype.put = () => { throw new DOMException("bad", "DataError"); };
      expect(await failure(keepRanges("k", ["", ""]))).toBe(REQUEST_FAILED);
    } finally {
      IDBObjectStore.prototype.put = real;
    }
    expect(await listSpots()).toEqual([]);
  });
});
