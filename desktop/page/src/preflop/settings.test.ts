import { beforeEach, describe, expect, it } from "vitest";
import {
  accuracyOf,
  buildConfig,
  checkSettings,
  checkTree,
  completeTree,
  DEFAULT_SETTINGS,
  DEFAULT_TREE,
  forgetSetup,
  keepSetup,
  matchingPreset,
  matchingSetup,
  memoryText,
  readSettings,
  readSetups,
  readSizes,
  settingsProblem,
  solvingTime,
  spotSummary,
  spotText,
  TREE_PRESETS,
  type PreflopSettings,
} from "./settings";

const DEFAULT_JSON =
  '{"players":2,"stack":10000,"limp":true,"raises":[100],"levelRaises":[[100],[100],[100]],"maxRaises":5,"allinThreshold":0.15,"openLimp":false,"openLimpers":[],"rake":{"percent":0,"cap":0},"postflop":{"grain":{"graded":{"flop":"perfect","turn":"small","river":"small","strength":14,"riverStrength":30}},"multiwayCap":null,"bet":[100],"raise":[100],"streets":[{"bet":[100],"raise":[100]},{"bet":[100],"raise":[100]},{"bet":[100],"raise":[100]}],"multiway":null,"maxRaises":4,"allinThreshold":0.15},"precision":"half"}';

const withTree = (s: PreflopSettings, tree: Partial<typeof DEFAULT_TREE>): PreflopSettings => ({ ...s, tree: completeTree(tree, s.tree) });

describe("size lists", () => {
  it.each([
    ["50 100;75", [50, 75, 100]],
    ["100, 50, 50", [50, 100]],
    ["1e2", [100]],
    [" 33 ,, 100 ", [33, 100]],
    ["0, 50", null],
    ["150", null],
    ["", null],
    [" ,; ", null],
    ["abc", null],
  ])("%j reads as %j", (text, want) => expect(readSizes(text)).toEqual(want));
});

describe("the builder", () => {
  it("builds the defaults exactly, and read-back gives the same text", () => {
    const built = JSON.stringify(buildConfig(DEFAULT_SETTINGS));
    expect(built).toBe(DEFAULT_JSON);
    expect(JSON.stringify(buildConfig(readSettings(JSON.parse(built))))).toBe(built);
  });

  it("heads-up drops every multi-player limit and sends compact as half", () => {
    const s = withTree({ ...DEFAULT_SETTINGS, cap: 2, precision: "compact" }, {
      limpers: [0], coldCallers: 1, multiwayNoCall: true, noFoldShare: true, multiway: { bet: "50", raise: "100" },
    });
    const c = buildConfig(s);
    const post = c.postflop as Record<string, unknown>;
    expect([c.openLimp, c.openLimpers, "calls" in c, post.multiwayCap, post.multiway, "multiwayNoCall" in post, c.precision]).toEqual([
      false, [], false, null, null, false, "half",
    ]);
  });

  it.each([
    [[0, 1], true, []],
    [[1], false, [1]],
    [[1, 3], false, [1]], // a stale index from six players is dropped
    [[], false, []],
  ])("four players, limpers %j → openLimp %j, openLimpers %j", (limpers, open, list) => {
    const c = buildConfig(withTree({ ...DEFAULT_SETTINGS, players: 4 }, { limpers }));
    expect([c.openLimp, c.openLimpers]).toEqual([open, list]);
  });

  it("writes the call limits, ante, cap and multiway sizes for a multi-player game, in order", () => {
    const s = withTree({ ...DEFAULT_SETTINGS, players: 6, anteBb: 0.5, cap: 3, precision: "compact" }, {
      coldCallers: 1, onlyOpenColdCalled: true, noFoldShare: true, multiwayNoCall: true, multiway: { bet: "50", raise: "100" },
    });
    const c = buildConfig(s);
    expect(Object.keys(c)).toEqual(["players", "stack", "limp", "raises", "levelRaises", "maxRaises", "allinThreshold", "openLimp", "openLimpers", "calls", "ante", "rake", "postflop", "precision"]);
    expect(c.calls).toEqual({ coldCallers: 1, onlyOpenColdCalled: true, smallBlindNoFlat: false, noFoldStackShare: 0.4 });
    expect(c.ante).toBe(50);
    const post = c.postflop as Record<string, unknown>;
    expect([post.multiwayCap, post.multiway, post.multiwayNoCall, c.precision]).toEqual([3, { bet: [50], raise: [100] }, true, "compact"]);
    // And back again.
    expect(JSON.stringify(buildConfig(readSettings(JSON.parse(JSON.stringify(c)))))).toBe(JSON.stringify(c));
  });

  it("falls back to [100] for a size list that does not read", () => {
    expect(buildConfig(withTree(DEFAULT_SETTINGS, { open: "abc" })).raises).toEqual([100]);
  });
});

describe("read-back", () => {
  it("takes one level list for every level", () => {
    const s = readSettings({ stack: 2000, levelRaises: [[50, 100]], raises: [50, 100] });
    expect([s.tree.open, s.tree.threeBet, s.tree.later]).toEqual(["50, 100", "50, 100", "50, 100"]);
    expect(s.players).toBe(2);
    expect(s.stackBb).toBe(20);
  });
  it("reads named grains and an older threshold", () => {
    const s = readSettings({ players: 3, postflop: { grain: "coarse", allinThreshold: 0.2 }, openLimp: true });
    expect(s.grades).toEqual({ flop: "small", turn: "small", river: "small", strength: 12, riverStrength: 30 });
    expect(s.tree.allinPercent).toBe(20);
    expect(s.tree.limpers).toEqual([0]);
    expect(accuracyOf(s.grades)).toBe("custom");
  });
});

describe("checks", () => {
  it.each([
    [{ open: "0" }, 2, "Open: give sizes above 0 and at most 100 (% of the pot), separated by commas."],
    [{ river: { bet: "100", raise: "" } }, 2, "River raise: give sizes above 0 and at most 100 (% of the pot), separated by commas."],
    [{ multiway: { bet: "50", raise: "" } }, 3, "Multiway raise: give sizes above 0 and at most 100 (% of the pot), separated by commas."],
    [{ multiway: { bet: "50", raise: "" } }, 2, null],
    [{ maxRaises: 9 }, 2, "Raises before the flop: 1 to 8."],
    [{ postMaxRaises: 0 }, 2, "Raises on a street after the flop: 1 to 8."],
    [{ allinPercent: 51 }, 2, "All in below: 0 to 50% of the pot."],
  ])("tree %j with %i players", (tree, players, want) => expect(checkTree(completeTree(tree), players)).toBe(want));

  it.each([
    [{ stackBb: 1 }, "Stacks: at least 2 bb."],
    [{ stackBb: 3 }, null],
    [{ anteBb: 11 }, "Ante: 0 to 10 bb."],
    [{ rakePercent: 26 }, "Rake: 0 to 25% of the pot."],
    [{ grades: { ...DEFAULT_SETTINGS.grades, strength: 3 } }, "Strength levels on the flop and turn: 4 to 28."],
    [{ grades: { ...DEFAULT_SETTINGS.grades, riverStrength: 61 } }, "Strength levels on the river: 4 to 60."],
  ])("settings %j", (change, want) => expect(checkSettings({ ...DEFAULT_SETTINGS, ...change })).toBe(want));

  it("puts the tree's refusal before the settings'", () => {
    expect(settingsProblem(withTree({ ...DEFAULT_SETTINGS, stackBb: 1 }, { maxRaises: 0 }))).toBe("Raises before the flop: 1 to 8.");
  });
});

describe("presets and own setups", () => {
  beforeEach(() => localStorage.clear());

  it("matches a preset whatever the limpers, and keeps them on choosing", () => {
    const lean = TREE_PRESETS[4]!;
    const tree = { ...lean.tree, limpers: [0] };
    expect(matchingPreset(tree)?.name).toBe("Lean 6-max");
    expect(matchingPreset(completeTree({ open: "50" }))).toBeNull();
    expect(matchingPreset(DEFAULT_TREE)?.name).toBe("Pot sizes");
  });

  it("matches own setups with their limpers", () => {
    const setups = [{ name: "A", tree: completeTree({ limpers: [0] }) }];
    expect(matchingSetup(completeTree({ limpers: [0] }), setups)?.name).toBe("A");
    expect(matchingSetup(DEFAULT_TREE, setups)).toBeNull();
  });

  it("keeping replaces a name in any case at the end; forgetting needs the exact name", () => {
    const setups = [{ name: "deep", tree: DEFAULT_TREE }, { name: "B", tree: DEFAULT_TREE }];
    const kept = keepSetup(" Deep ", completeTree({ open: "50" }), setups);
    expect(kept.map((s) => s.name)).toEqual(["B", "Deep"]);
    expect(keepSetup("  ", DEFAULT_TREE, setups)).toBe(setups);
    expect(forgetSetup("b", kept).length).toBe(2);
    expect(forgetSetup("B", kept).map((s) => s.name)).toEqual(["Deep"]);
  });

  it.each([
    ["{not json", 0],
    ['{"name":"x"}', 0],
    ['[{"name":"x"},{"tree":{}},{"name":"ok","tree":{"open":"50"}}]', 1],
  ])("reads stored setups %s", (text, count) => {
    localStorage.setItem("preflop-tree-setups", text);
    const got = readSetups();
    expect(got.length).toBe(count);
    if (count) expect(got[0]!.tree).toEqual({ ...DEFAULT_TREE, open: "50" });
  });
});

describe("texts", () => {
  it.each([
    [2, 100, 0, "SB v BB 100 bb"],
    [6, 100, 0.5, "6-max 100 bb, ante 0.5"],
  ])("spot text %i", (p, s, a, want) => expect(spotText(p, s, a)).toBe(want));
  it.each([[0.75e9, "0.75 GB"], [12.3e9, "12.3 GB"], [1e9, "1.0 GB"]])("memory %d", (b, want) => expect(memoryText(b)).toBe(want));
  it.each([[3725, "1:02:05"], [65, "1:05"], [0, "0:00"], [3600, "1:00:00"]])("solving time %d", (s, want) => expect(solvingTime(s)).toBe(want));
  it("summarises a configuration", () => {
    expect(spotSummary(buildConfig({ ...DEFAULT_SETTINGS, players: 4, cap: 3, anteBb: 1, rakePercent: 5, rakeCap: 3, precision: "compact" }))).toBe(
      "4 players (flops of up to 3 played) · 100 bb, ante 1 · 5% rake, cap 3 bb · perfect, small, small · 8-bit after the flop",
    );
    expect(spotSummary({ stack: 2000, postflop: { grain: "fine" }, precision: "full" })).toBe("2 players · 20 bb · no rake · fine · 32-bit");
  });
});
