import { afterEach, describe, expect, it, vi } from "vitest";
import { readRaw, readStored, storedKey, writeRaw, writeStored } from "./storage";

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

/** A storage over a map whose chosen methods throw. */
function failingStorage(entries: Record<string, string>, failing: ("getItem" | "setItem" | "removeItem")[]) {
  const map = new Map(Object.entries(entries));
  const store = {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  };
  for (const name of failing)
    store[name] = () => {
      throw new Error("denied");
    };
  vi.stubGlobal("localStorage", store);
  return map;
}

describe("readStored", () => {
  it.each([
    // [under quorvanta., under baltryquent., read, left under quorvanta., left under baltryquent.]
    ["new", null, "new", "new", null],
    [null, "old", "old", "old", null],
    ["new", "old", "new", "new", "old"],
    [null, null, null, null, null],
  ])("current %s, older %s", (current, older, read, after, olderAfter) => {
    if (current !== null) localStorage.setItem("quorvanta.spot.v1", current);
    if (older !== null) localStorage.setItem("baltryquent.spot.v1", older);
    expect(readStored("spot.v1")).toBe(read);
    expect(localStorage.getItem("quorvanta.spot.v1")).toBe(after);
    expect(localStorage.getItem("baltryquent.spot.v1")).toBe(olderAfter);
  });

  it("reads as absent when there is no storage at all", () => {
    vi.stubGlobal("localStorage", undefined);
    expect(readStored("spot.v1")).toBeNull();
  });

  it("reads as absent and writes nothing when storage throws", () => {
    failingStorage({ "quorvanta.spot.v1": "x" }, ["getItem", "setItem", "removeItem"]);
    expect(readStored("spot.v1")).toBeNull();
    expect(readRaw("postflop-save-folder")).toBeNull();
    expect(() => writeStored("spot.v1", "x")).not.toThrow();
    expect(() => writeRaw("preflop-threads", "4")).not.toThrow();
  });

  it("keeps the older value where it is when the move cannot be written", () => {
    const map = failingStorage({ "baltryquent.evunit.v1": "pot" }, ["setItem"]);
    expect(readStored("evunit.v1")).toBe("pot");
    expect(map.get("baltryquent.evunit.v1")).toBe("pot");
  });
});

it("writers use the current prefix", () => {
  writeStored("evunit.v1", "pot");
  expect(storedKey("evunit.v1")).toBe("quorvanta.evunit.v1");
  expect(localStorage.getItem("quorvanta.evunit.v1")).toBe("pot");
});
