import { IDBFactory, IDBObjectStore } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  applyRakePreset, buildSpot, completeDraft, defaultDraft, DRAFT_NOT_KEPT, DRAFT_NOT_READ, draftInDatabase, followBigBlind,
  loadDatabaseDraft, loadDraft, rakePresetOf, storeDraft, useDraftFactory, type Draft,
} from "./spot";

afterEach(() => localStorage.clear());

describe("rake presets", () => {
  it("low stakes follows the big blind; a custom cap stays", () => {
    const two = applyRakePreset({ ...defaultDraft(), bigBlind: 2 }, "low");
    expect([two.rakePct, two.rakeCap]).toEqual([5, 4]);
    const five = followBigBlind(two, { ...two, bigBlind: 5 });
    expect(five.rakeCap).toBe(10);
    const custom = { ...two, rakeCap: 3 };
    expect(rakePresetOf(custom)).toBe("custom");
    expect(followBigBlind(custom, { ...custom, bigBlind: 5 }).rakeCap).toBe(3);
    expect(followBigBlind(two, { ...two, bigBlind: 0 }).rakeCap).toBe(4);
  });

  it.each([
    [0, 0, 2, "none"],
    [5, 8, 2, "micro"],
    [5, 4, 2, "low"],
    [5, 2, 2, "mid"],
    [5, 1, 2, "heads-up"],
    [5, 0.1 + 0.2, 0.3, "mid"],
    [4, 4, 2, "custom"],
  ])("pct %f cap %f bb %f is %s", (rakePct, rakeCap, bigBlind, id) => {
    expect(rakePresetOf({ rakePct, rakeCap, bigBlind })).toBe(id);
  });

  it("none clears the rake; an unknown id changes nothing", () => {
    const d = { ...defaultDraft(), rakePct: 5, rakeCap: 4 };
    expect(applyRakePreset(d, "none")).toMatchObject({ rakePct: 0, rakeCap: 0 });
    expect(applyRakePreset(d, "whatever")).toBe(d);
  });
});

describe("buildSpot", () => {
  const draft = (change: Partial<Draft>): Draft => ({ ...defaultDraft(), ...change });
  const sizes = (bet: string) => [0, 1, 2].map(() => ({ bet, raise: "100" }));

  it.each([
    [{ board: "QsJd" }, "Pick three, four or five board cards."],
    [{ board: "QsQsJd" }, "Pick three, four or five board cards."],
    [{ board: "QsJd8h7h4s3c" }, "Pick three, four or five board cards."],
    [{ pot: 0 }, "The pot must be greater than zero."],
    [{ pot: Number.NaN }, "The pot must be greater than zero."],
    [{ stack: -1 }, "The stack cannot be negative."],
    [{ bigBlind: 0 }, "The big blind must be greater than zero."],
    [{ board: "QsJd8h", buckets: 201 }, "Strength buckets must be a whole number from 2 to 200."],
    [{ board: "QsJd8h", buckets: 2.5 }, "Strength buckets must be a whole number from 2 to 200."],
    [
      { sizes: [[{ bet: "0", raise: "100" }, { bet: "50", raise: "100" }, { bet: "50", raise: "100" }], sizes("50")] },
      'OOP flop bet: "0" is not a bet size. Use percentages of the pot, such as 50, 100.',
    ],
    [
      { names: ["Hero", "Villain"], sizes: [sizes("50"), [{ bet: "50", raise: "100" }, { bet: "33%, abc", raise: "x" }, { bet: "50", raise: "100" }]] },
      'Villain turn bet: "abc" is not a bet size. Use percentages of the pot, such as 50, 100.',
    ],
    [
      { sizes: [sizes("50"), [{ bet: "50", raise: "Infinity" }, { bet: "50", raise: "100" }, { bet: "50", raise: "100" }]] },
      'IP flop raise: "Infinity" is not a bet size. Use percentages of the pot, such as 50, 100.',
    ],
    // Three players bet from one list, and the sentence names the box setup shows for it.
    [
      { board: "Kh9s4d2c3h", players: 3, sizes: [0, 1].map(() => [{ bet: "50", raise: "100" }, { bet: "50", raise: "100" }, { bet: "75, 0%", raise: "100" }]) },
      'Every player river bet: "0%" is not a bet size. Use percentages of the pot, such as 50, 100.',
    ],
    // Checks run in order: the board before the pot.
    [{ board: "", pot: 0 }, "Pick three, four or five board cards."],
    // Emptied (no number), fractional or out-of-range fields, by their field's name, before the engine sees them.
    [{ pot: 0.001 }, "The pot must be at least 0.01 chips."],
    [{ maxRaises: Number.NaN }, '"Bets and raises per street" takes a whole number from 1 to 8.'],
    [{ maxRaises: 2.5 }, '"Bets and raises per street" takes a whole number from 1 to 8.'],
    [{ maxRaises: 9 }, '"Bets and raises per street" takes a whole number from 1 to 8.'],
    [{ allinThreshold: Number.NaN }, '"Flop and turn: all-in when stack left is under" takes a number from 0 to 1000 (% of pot).'],
    [{ allinThreshold: -0.01 }, '"Flop and turn: all-in when stack left is under" takes a number from 0 to 1000 (% of pot).'],
    [{ rakePct: Number.NaN }, '"Rake percentage" takes a number from 0 to 100.'],
    [{ rakePct: 101 }, '"Rake percentage" takes a number from 0 to 100.'],
    [{ rakeCap: Number.NaN }, '"Rake cap (0 = none)" takes a number of chips, 0 or more.'],
    [{ targetPct: Number.NaN }, '"Stop at exploitability" takes a number, 0 or more (% of pot).'],
    [{ maxIterations: Number.NaN }, '"Iteration limit" takes a whole number, 1 or more.'],
    [{ maxIterations: 0 }, '"Iteration limit" takes a whole number, 1 or more.'],
    [{ board: "QsJd8h", maxIterations: 99.5 }, '"Iteration limit" takes a whole number, 1 or more.'],
    // A stored draft keeps an emptied field as null.
    [{ maxIterations: null }, '"Iteration limit" takes a whole number, 1 or more.'],
  ])("%j fails with %s", (change, message) => {
    expect(() => buildSpot(draft(change as Partial<Draft>))).toThrow(message);
  });

  it("a four-card board has no abstraction; keys in order", () => {
    const spot = buildSpot(draft({ board: "QsJd8h7h", sizes: [sizes("33%; 75 ,150%"), sizes("")] }));
    expect(Object.keys(spot)).toEqual([
      "board", "pot", "stack", "bigBlind", "ranges", "sizes", "maxRaises", "allinThreshold", "rakePct", "rakeCap", "maxMemoryMb",
    ]);
    expect(spot.sizes[0]?.[0]).toEqual({ bet: [33, 75, 150], raise: [100] });
    expect(spot.sizes[1]?.[2]).toEqual({ bet: [], raise: [100] });
    expect(spot.maxMemoryMb).toBe(3000);
  });

  it("the bounds themselves pass; a flop needs no exploitability target", () => {
    const edge = { pot: 0.005, maxRaises: 8, allinThreshold: 10, rakePct: 100, rakeCap: 0, targetPct: 0, maxIterations: 1 };
    expect(buildSpot(draft(edge)).maxRaises).toBe(8);
    expect(buildSpot(draft({ board: "QsJd8h", targetPct: Number.NaN })).board).toBe("QsJd8h");
  });

  it("a flop spot carries its abstraction; three players carry the third range", () => {
    const spot = buildSpot(draft({ board: "QsJd8h", buckets: 40, texture: "small", turnExact: false, players: 3, third: { range: "AA" } }));
    expect(spot.abstraction).toEqual({ buckets: 40, texture: "small", boards: 24, seed: 0, turnExact: false });
    expect(spot.third).toEqual({ range: "AA" });
    expect(buildSpot(draft({ board: "QsJd8h", players: 3 })).third).toEqual({ range: "" });
  });
});

describe("drafts from storage", () => {
  it("no stored spot gives null; unreadable JSON gives null", () => {
    expect(loadDraft()).toBeNull();
    localStorage.setItem("quorvanta.spot.v1", "{not json");
    expect(loadDraft()).toBeNull();
    localStorage.setItem("quorvanta.spot.v1", "[1,2]");
    expect(loadDraft()).toBeNull();
  });

  it("stored fields win, wrong kinds take the default, others are kept, settlePct goes", () => {
    localStorage.setItem(
      "quorvanta.spot.v1",
      JSON.stringify({
        board: "AsKsQs",
        pot: 10,
        sizes: "x",
        names: ["A", 3],
        ranges: ["AA"],
        stack: "23",
        texture: "huge",
        situation: "button",
        turnExact: false,
        players: 3,
        third: { range: "KK" },
        settlePct: 1,
      }),
    );
    const d = loadDraft();
    const defaults = defaultDraft();
    expect(d).toMatchObject({ board: "AsKsQs", pot: 10, turnExact: false, players: 3, third: { range: "KK" } });
    expect(d?.sizes).toEqual(defaults.sizes);
    expect(d?.names).toEqual(defaults.names);
    expect(d?.ranges).toEqual(defaults.ranges);
    expect(d?.stack).toBe(defaults.stack);
    expect(d?.texture).toBe(defaults.texture);
    expect(d?.situation).toBeNull();
    expect(d && "settlePct" in d).toBe(false);
  });

  it.each([
    ["sizes of one player", { sizes: [[{ bet: "50", raise: "100" }]] }],
    ["a street without its raise", { sizes: [[{ bet: "50" }, { bet: "50" }, { bet: "50" }], [{ bet: "50" }, { bet: "50" }, { bet: "50" }]] }],
    ["a situation list", { situation: [1] }],
    ["an infinite pot", { pot: "Infinity" }],
  ])("%s takes the default", (_, stored) => {
    const d = completeDraft(stored);
    const key = Object.keys(stored)[0] as keyof Draft;
    expect(d[key]).toEqual(defaultDraft()[key]);
  });

  it("a stored draft reads back as written, also from the older key", () => {
    const d = { ...defaultDraft(), board: "2c3d4h", ranges: ["AA", "KK"] };
    storeDraft(d);
    expect(loadDraft()).toEqual(d);
    localStorage.clear();
    localStorage.setItem("baltryquent.spot.v1", JSON.stringify(d));
    expect(loadDraft()).toEqual(d);
    expect(localStorage.getItem("baltryquent.spot.v1")).toBeNull();
  });
});

describe("drafts too large for local storage", () => {
  // Local storage refuses values above a quota, as the web view's does above a few megabytes.
  const QUOTA = 10_000;
  const withQuota = () => {
    const setItem = localStorage.setItem.bind(localStorage);
    return vi.spyOn(localStorage, "setItem").mockImplementation((key: string, value: string) => {
      if (value.length > QUOTA) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      setItem(key, value);
    });
  };
  afterEach(() => {
    vi.restoreAllMocks();
    useDraftFactory(() => undefined);
  });
  const handedOver = (): Draft => ({
    ...defaultDraft(),
    board: "Kh9h5c",
    ranges: ["AsKsQsJs@37.5,".repeat(500), "2c3c4d5d@12,".repeat(400)],
  });

  it("is kept in the database, the start knows it is kept, and it reads back whole", async () => {
    withQuota();
    useDraftFactory(() => new IDBFactory());
    const small = { ...defaultDraft(), board: "2c3d4h" };
    await storeDraft(small);
    const large = handedOver();
    await storeDraft(large);
    expect(loadDraft()).toBeNull();
    expect(draftInDatabase()).toBe(true);
    expect(await loadDatabaseDraft()).toEqual(large);

    // A later draft that fits takes the place again, and the large one is read no more.
    await storeDraft(small);
    expect(loadDraft()).toEqual(small);
    expect(draftInDatabase()).toBe(false);
    await expect(loadDatabaseDraft()).rejects.toThrow(DRAFT_NOT_READ);
  });

  it("small drafts give back a large one's room once, not at every store", async () => {
    withQuota();
    useDraftFactory(() => new IDBFactory());
    await storeDraft(handedOver());
    const deletes = vi.spyOn(IDBObjectStore.prototype, "delete");
    const small = { ...defaultDraft(), board: "2c3d4h" };
    for (let i = 0; i < 4; i++) await storeDraft({ ...small, pot: 10 + i });
    await vi.waitFor(() => expect(deletes).toHaveBeenCalledTimes(1));
    await expect(loadDatabaseDraft()).rejects.toThrow(DRAFT_NOT_READ);
    // Another large draft, then a small one: given back again.
    await storeDraft(handedOver());
    await storeDraft(small);
    await vi.waitFor(() => expect(deletes).toHaveBeenCalledTimes(2));
    expect(loadDraft()).toEqual(small);
  });

  it("a draft stored while a large one is still being written stays the stored one", async () => {
    withQuota();
    useDraftFactory(() => new IDBFactory());
    const large = storeDraft(handedOver());
    const small = { ...defaultDraft(), board: "2c3d4h" };
    await storeDraft(small);
    await large;
    expect(loadDraft()).toEqual(small);
  });

  it("without room anywhere the store says so, and the draft before stays", async () => {
    withQuota();
    useDraftFactory(() => undefined);
    const before = { ...defaultDraft(), board: "2c3d4h" };
    await storeDraft(before);
    await expect(storeDraft(handedOver())).rejects.toThrow(DRAFT_NOT_KEPT);
    expect(loadDraft()).toEqual(before);
  });
});
