// A preflop game as the setup edits it, and the configuration the engine
// solves. The workspace compares the built configuration of the settings with
// the solved one as JSON text, so the builder writes every key in one fixed
// order and equal settings always give equal text.
import { readRaw, writeRaw } from "../core/storage";

export type Texture = "none" | "small" | "medium" | "large" | "perfect";
export type Precision = "full" | "halfRegrets" | "half" | "compact";

export interface Grades {
  flop: Texture;
  turn: Texture;
  river: Texture;
  strength: number;
  riverStrength: number;
}

export interface StreetTexts {
  bet: string;
  raise: string;
}

export interface TreeSetup {
  open: string;
  threeBet: string;
  later: string;
  maxRaises: number;
  limpers: number[];
  flop: StreetTexts;
  turn: StreetTexts;
  river: StreetTexts;
  multiway: StreetTexts;
  postMaxRaises: number;
  allinPercent: number;
  coldCallers: number | null;
  onlyOpenColdCalled: boolean;
  smallBlindNoFlat: boolean;
  noFoldShare: boolean;
  multiwayNoCall: boolean;
}

export interface PreflopSettings {
  players: number;
  stackBb: number;
  anteBb: number;
  limp: boolean;
  tree: TreeSetup;
  rakePercent: number;
  rakeCap: number;
  grades: Grades;
  cap: number | null;
  precision: Precision;
}

export type Config = Record<string, unknown>;

const grades = (flop: Texture, turn: Texture, river: Texture, strength: number, riverStrength: number): Grades => ({
  flop,
  turn,
  river,
  strength,
  riverStrength,
});

export const DEFAULT_TREE: TreeSetup = {
  open: "100",
  threeBet: "100",
  later: "100",
  maxRaises: 5,
  limpers: [],
  flop: { bet: "100", raise: "100" },
  turn: { bet: "100", raise: "100" },
  river: { bet: "100", raise: "100" },
  multiway: { bet: "", raise: "" },
  postMaxRaises: 4,
  allinPercent: 15,
  coldCallers: null,
  onlyOpenColdCalled: false,
  smallBlindNoFlat: false,
  noFoldShare: false,
  multiwayNoCall: false,
};

export const DEFAULT_SETTINGS: PreflopSettings = {
  players: 2,
  stackBb: 100,
  anteBb: 0,
  limp: true,
  tree: DEFAULT_TREE,
  rakePercent: 0,
  rakeCap: 0,
  grades: grades("perfect", "small", "small", 14, 30),
  cap: null,
  precision: "half",
};

const street = (value: unknown, fallback: StreetTexts): StreetTexts => {
  const v = (value && typeof value === "object" ? value : {}) as Partial<StreetTexts>;
  return {
    bet: typeof v.bet === "string" ? v.bet : fallback.bet,
    raise: typeof v.raise === "string" ? v.raise : fallback.raise,
  };
};

/** A tree with every field present, in the default tree's key order (fields missing take their defaults). */
export function completeTree(partial: Partial<TreeSetup>, base: TreeSetup = DEFAULT_TREE): TreeSetup {
  const p = partial as Record<string, unknown>;
  const text = (key: keyof TreeSetup) => (typeof p[key] === "string" ? (p[key] as string) : (base[key] as string));
  const num = (key: keyof TreeSetup) => (typeof p[key] === "number" && Number.isFinite(p[key]) ? (p[key] as number) : (base[key] as number));
  const flag = (key: keyof TreeSetup) => (typeof p[key] === "boolean" ? (p[key] as boolean) : (base[key] as boolean));
  const limpers = Array.isArray(p.limpers) ? (p.limpers as unknown[]).filter((x): x is number => Number.isInteger(x)) : base.limpers;
  const cold = p.coldCallers;
  return {
    open: text("open"),
    threeBet: text("threeBet"),
    later: text("later"),
    maxRaises: num("maxRaises"),
    limpers,
    flop: street(p.flop, base.flop),
    turn: street(p.turn, base.turn),
    river: street(p.river, base.river),
    multiway: street(p.multiway, base.multiway),
    postMaxRaises: num("postMaxRaises"),
    allinPercent: num("allinPercent"),
    coldCallers: cold === null || (typeof cold === "number" && Number.isFinite(cold)) ? cold : base.coldCallers,
    onlyOpenColdCalled: flag("onlyOpenColdCalled"),
    smallBlindNoFlat: flag("smallBlindNoFlat"),
    noFoldShare: flag("noFoldShare"),
    multiwayNoCall: flag("multiwayNoCall"),
  };
}

export interface TreePreset {
  name: string;
  note: string;
  tree: TreeSetup;
}

export const TREE_PRESETS: TreePreset[] = [
  { name: "Pot sizes", note: "Pot raises and pot bets everywhere: the smallest tree, and the usual start.", tree: DEFAULT_TREE },
  {
    name: "Two sizes after the flop",
    note: "Half-pot and pot bets on every street, pot raises. About twice the play after the flop to store.",
    tree: completeTree({ flop: { bet: "50, 100", raise: "100" }, turn: { bet: "50, 100", raise: "100" }, river: { bet: "50, 100", raise: "100" } }),
  },
  {
    name: "Small flop bets",
    note: "A third and pot on the flop, pot after it: common in single-raised pots.",
    tree: completeTree({ flop: { bet: "33, 100", raise: "100" } }),
  },
  {
    name: "Lean multiway pots",
    note: "Pot sizes heads-up; in pots of three or more, only a half-pot bet and pot raises. Saves memory with many players.",
    tree: completeTree({ multiway: { bet: "50", raise: "100" } }),
  },
  {
    name: "Lean 6-max",
    note: "Pot sizes, one cold caller, only the open cold-called, no flat from the small blind, and no calls in pots of three or more after the flop: a far smaller tree, as some solvers set it up.",
    tree: completeTree({ coldCallers: 1, onlyOpenColdCalled: true, smallBlindNoFlat: true, noFoldShare: true, multiwayNoCall: true }),
  },
];

export interface AccuracyPreset {
  key: "quick" | "standard" | "thorough";
  name: string;
  note: string;
  grades: Grades;
}

export const ACCURACY_PRESETS: AccuracyPreset[] = [
  { key: "quick", name: "Quick", note: "Flops in 12 kinds. Least memory and the quickest first look; rougher after the flop.", grades: grades("small", "small", "small", 14, 30) },
  { key: "standard", name: "Standard", note: "Every flop apart. Settles soonest for solves of up to an hour or two.", grades: grades("perfect", "small", "small", 14, 30) },
  {
    key: "thorough",
    name: "Thorough",
    note: "Every flop and turn apart. 12 to 15 times the memory of Standard; expected to pull ahead over several hours.",
    grades: grades("perfect", "large", "large", 14, 30),
  },
];

/** The grades of the engine's named grains, for older configurations. */
const NAMED_GRAINS: Record<string, Grades> = {
  coarse: grades("small", "small", "small", 12, 30),
  fine: grades("perfect", "large", "large", 14, 30),
};

export interface Choice<T> {
  value: T;
  name: string;
  note: string;
}

export const FLOP_TEXTURES: Choice<Texture>[] = [
  { value: "small", name: "Small (12)", note: "Flops in 12 kinds: rainbow, two-tone or monotone, paired or not, three to a straight or not." },
  { value: "perfect", name: "Perfect (1,755)", note: "Every flop apart (1,755 once suits are relabelled)." },
];
export const TURN_TEXTURES: Choice<Texture>[] = [
  { value: "none", name: "None (1)", note: "Every turn card alike: hands differ only by strength and draws." },
  {
    value: "small",
    name: "Small (60)",
    note: "The flop's 12 kinds, and whether the turn pairs the board, brings a third card of a suit, puts three to a straight on, is an overcard or none of these.",
  },
  { value: "medium", name: "Medium (960)", note: "As Small, with the flop's top card and the gap below it too." },
  { value: "large", name: "Large (8,775)", note: "Every flop apart, and what the turn card changes." },
];
export const RIVER_TEXTURES: Choice<Texture>[] = [
  { value: "none", name: "None (1)", note: "Every river alike: hands differ only by strength." },
  { value: "small", name: "Small (200)", note: "What the turn and river each changed, and whether the board allows a flush, a full house or a straight." },
  { value: "large", name: "Large (2,400)", note: "As Small, with the flop's 12 kinds too." },
];
export const PRECISIONS: Choice<Precision>[] = [
  { value: "half", name: "16-bit", note: "Half the memory, and plays as 32-bit does." },
  {
    value: "compact",
    name: "8-bit after the flop",
    note: "Flop, turn and river regrets in a byte each: 40 to 50% less memory with five or six players, about 10% slower, and in our tests it played as 16-bit does.",
  },
  { value: "halfRegrets", name: "16-bit regrets, 32-bit averages", note: "In between; no reason to choose it but checking." },
  { value: "full", name: "32-bit", note: "Twice the memory, for checking." },
];

/** The accuracy preset's key whose grades are these, else "custom". */
export function accuracyOf(g: Grades): AccuracyPreset["key"] | "custom" {
  const text = JSON.stringify(g);
  return ACCURACY_PRESETS.find((p) => JSON.stringify(p.grades) === text)?.key ?? "custom";
}

/** Sizes in per cent of the pot: distinct, ascending, each above 0 and at most 100; null when the text is none. */
export function readSizes(text: string): number[] | null {
  const pieces = text.split(/[\s,;]+/).filter((p) => p !== "");
  if (pieces.length === 0) return null;
  const values: number[] = [];
  for (const piece of pieces) {
    const v = Number(piece);
    if (!(Number.isFinite(v) && v > 0 && v <= 100)) return null;
    values.push(v);
  }
  return [...new Set(values)].sort((a, b) => a - b);
}

const SIZE_ADVICE = ": give sizes above 0 and at most 100 (% of the pot), separated by commas.";

/** The tree's first refusal, or null. */
export function checkTree(tree: TreeSetup, players: number): string | null {
  const fields: [string, string][] = [
    ["Open", tree.open],
    ["3-bet", tree.threeBet],
    ["4-bet and on", tree.later],
    ["Flop bet", tree.flop.bet],
    ["Flop raise", tree.flop.raise],
    ["Turn bet", tree.turn.bet],
    ["Turn raise", tree.turn.raise],
    ["River bet", tree.river.bet],
    ["River raise", tree.river.raise],
  ];
  if (players >= 3 && (tree.multiway.bet.trim() !== "" || tree.multiway.raise.trim() !== ""))
    fields.push(["Multiway bet", tree.multiway.bet], ["Multiway raise", tree.multiway.raise]);
  for (const [name, text] of fields) if (readSizes(text) === null) return name + SIZE_ADVICE;
  if (!(tree.maxRaises >= 1 && tree.maxRaises <= 8)) return "Raises before the flop: 1 to 8.";
  if (!(tree.postMaxRaises >= 1 && tree.postMaxRaises <= 8)) return "Raises on a street after the flop: 1 to 8.";
  if (!(tree.allinPercent >= 0 && tree.allinPercent <= 50)) return "All in below: 0 to 50% of the pot.";
  return null;
}

/** The settings' first refusal past the tree, or null. */
export function checkSettings(s: PreflopSettings): string | null {
  if (!(s.stackBb >= 2)) return "Stacks: at least 2 bb.";
  if (!(s.anteBb >= 0 && s.anteBb <= 10)) return "Ante: 0 to 10 bb.";
  if (!(s.rakePercent >= 0 && s.rakePercent <= 25)) return "Rake: 0 to 25% of the pot.";
  if (!(s.grades.strength >= 4 && s.grades.strength <= 28)) return "Strength levels on the flop and turn: 4 to 28.";
  if (!(s.grades.riverStrength >= 4 && s.grades.riverStrength <= 60)) return "Strength levels on the river: 4 to 60.";
  return null;
}

/** The setup's problem: the tree's refusal, else the settings'. */
export const settingsProblem = (s: PreflopSettings): string | null => checkTree(s.tree, s.players) ?? checkSettings(s);

const sizes = (text: string) => readSizes(text) ?? [100];
const streetSizes = (t: StreetTexts) => ({ bet: sizes(t.bet), raise: sizes(t.raise) });

/** The configuration of operations 40 and 41. */
export function buildConfig(s: PreflopSettings): Config {
  const t = s.tree;
  const multi = s.players > 2;
  const before = Math.max(0, s.players - 2);
  const limpers = [...new Set(t.limpers.filter((i) => Number.isInteger(i) && i >= 0 && i < before))].sort((a, b) => a - b);
  const all = multi && limpers.length === before;
  const config: Config = {
    players: s.players,
    stack: Math.round(s.stackBb * 100),
    limp: s.limp,
    raises: sizes(t.open),
    levelRaises: [sizes(t.open), sizes(t.threeBet), sizes(t.later)],
    maxRaises: t.maxRaises,
    allinThreshold: t.allinPercent / 100,
    openLimp: all,
    openLimpers: all || !multi ? [] : limpers,
  };
  if (multi && (t.coldCallers !== null || t.onlyOpenColdCalled || t.smallBlindNoFlat || t.noFoldShare))
    config.calls = {
      coldCallers: t.coldCallers,
      onlyOpenColdCalled: t.onlyOpenColdCalled,
      smallBlindNoFlat: t.smallBlindNoFlat,
      noFoldStackShare: t.noFoldShare ? 0.4 : null,
    };
  if (s.anteBb > 0) config.ante = Math.round(s.anteBb * 100);
  config.rake = { percent: s.rakePercent, cap: s.rakeCap };
  const flop = streetSizes(t.flop);
  const postflop: Config = {
    grain: { graded: { ...s.grades } },
    multiwayCap: multi ? s.cap : null,
    bet: flop.bet,
    raise: flop.raise,
    streets: [flop, streetSizes(t.turn), streetSizes(t.river)],
    multiway: multi && t.multiway.bet.trim() !== "" ? streetSizes(t.multiway) : null,
    maxRaises: t.postMaxRaises,
    allinThreshold: t.allinPercent / 100,
  };
  if (multi && t.multiwayNoCall) postflop.multiwayNoCall = true;
  config.postflop = postflop;
  config.precision = s.precision === "compact" && s.players < 3 ? "half" : s.precision;
  return config;
}

const numberList = (v: unknown): number[] | null =>
  Array.isArray(v) && v.every((x) => typeof x === "number") ? (v as number[]) : null;
/** A list's text: its numbers joined by ", ", or "100" for none. */
const listText = (v: unknown): string => {
  const list = numberList(v);
  return list && list.length > 0 ? list.join(", ") : "100";
};
const obj = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

/** The grades of a configuration's grain: a named grain, or its own graded levels. */
export function gradesOf(grain: unknown): Grades {
  if (typeof grain === "string") return { ...(NAMED_GRAINS[grain] ?? DEFAULT_SETTINGS.grades) };
  const g = obj(obj(grain).graded);
  const d = DEFAULT_SETTINGS.grades;
  const texture = (v: unknown, f: Texture) => (typeof v === "string" ? (v as Texture) : f);
  return grades(texture(g.flop, d.flop), texture(g.turn, d.turn), texture(g.river, d.river), num(g.strength, d.strength), num(g.riverStrength, d.riverStrength));
}

/** The tree setup that a configuration was built from. */
export function readTree(config: Config): TreeSetup {
  const players = num(config.players, 2);
  const levels0 = Array.isArray(config.levelRaises) && config.levelRaises.length > 0 ? (config.levelRaises as unknown[]) : [numberList(config.raises) ?? [100]];
  const level = (i: number) => levels0[Math.min(i, levels0.length - 1)];
  const post = obj(config.postflop);
  const streets = Array.isArray(post.streets) ? (post.streets as unknown[]) : [];
  const streetText = (i: number): StreetTexts => {
    const e = obj(streets[i]);
    return { bet: listText(e.bet ?? post.bet), raise: listText(e.raise ?? post.raise) };
  };
  const multiway = post.multiway && typeof post.multiway === "object" ? obj(post.multiway) : null;
  const before = Math.max(0, players - 2);
  const calls = obj(config.calls);
  const threshold = num(config.allinThreshold, num(post.allinThreshold, 0.15));
  return {
    open: listText(level(0)),
    threeBet: listText(level(1)),
    later: listText(level(2)),
    maxRaises: num(config.maxRaises, 5),
    limpers: config.openLimp === true ? Array.from({ length: before }, (_, i) => i) : (numberList(config.openLimpers) ?? []),
    flop: streetText(0),
    turn: streetText(1),
    river: streetText(2),
    multiway: multiway ? { bet: listText(multiway.bet), raise: listText(multiway.raise) } : { bet: "", raise: "" },
    postMaxRaises: num(post.maxRaises, 4),
    allinPercent: Math.round(threshold * 100),
    coldCallers: typeof calls.coldCallers === "number" ? calls.coldCallers : null,
    onlyOpenColdCalled: calls.onlyOpenColdCalled === true,
    smallBlindNoFlat: calls.smallBlindNoFlat === true,
    noFoldShare: calls.noFoldStackShare !== undefined && calls.noFoldStackShare !== null,
    multiwayNoCall: post.multiwayNoCall === true,
  };
}

/** The settings that a configuration was built from (as the engine lists it with a saved solve). */
export function readSettings(config: Config): PreflopSettings {
  const rake = obj(config.rake);
  const post = obj(config.postflop);
  const precision = typeof config.precision === "string" ? (config.precision as Precision) : "half";
  return {
    players: num(config.players, 2),
    stackBb: num(config.stack, 10_000) / 100,
    anteBb: num(config.ante, 0) / 100,
    limp: config.limp !== false,
    tree: readTree(config),
    rakePercent: num(rake.percent, 0),
    rakeCap: num(rake.cap, 0),
    grades: gradesOf(post.grain),
    cap: typeof post.multiwayCap === "number" ? post.multiwayCap : null,
    precision,
  };
}

/** The preset whose tree, with this tree's limpers, is this tree. */
export function matchingPreset(tree: TreeSetup): TreePreset | null {
  const text = JSON.stringify(tree);
  return TREE_PRESETS.find((p) => JSON.stringify({ ...p.tree, limpers: tree.limpers }) === text) ?? null;
}

export interface OwnSetup {
  name: string;
  tree: TreeSetup;
}

export const SETUPS_KEY = "preflop-tree-setups";

/** The user's kept trees; anything unreadable reads as none. */
export function readSetups(): OwnSetup[] {
  try {
    const list: unknown = JSON.parse(readRaw(SETUPS_KEY) ?? "[]");
    if (!Array.isArray(list)) return [];
    return list
      .filter((e): e is { name: string; tree: object } => !!e && typeof e === "object" && typeof e.name === "string" && !!e.tree && typeof e.tree === "object")
      .map((e) => ({ name: e.name, tree: completeTree(e.tree as Partial<TreeSetup>) }));
  } catch {
    return [];
  }
}

export const writeSetups = (setups: OwnSetup[]): void => void writeRaw(SETUPS_KEY, JSON.stringify(setups));

export const matchingSetup = (tree: TreeSetup, setups: OwnSetup[]): OwnSetup | null =>
  setups.find((s) => JSON.stringify(s.tree) === JSON.stringify(tree)) ?? null;

/** Keeps the tree under a name, replacing any of that name in any case; a blank name changes nothing. */
export function keepSetup(name: string, tree: TreeSetup, setups: OwnSetup[]): OwnSetup[] {
  const n = name.trim();
  if (n === "") return setups;
  const lower = n.toLowerCase();
  return [...setups.filter((s) => s.name.toLowerCase() !== lower), { name: n, tree }];
}

export const forgetSetup = (name: string, setups: OwnSetup[]): OwnSetup[] => setups.filter((s) => s.name !== name);

/** "SB v BB 100 bb", "6-max 100 bb, ante 0.5". */
export function spotText(players: number, stackBb: number, anteBb: number): string {
  return `${players <= 2 ? "SB v BB" : `${players}-max`} ${stackBb} bb${anteBb > 0 ? `, ante ${anteBb}` : ""}`;
}

/** Gigabytes: two decimals below one, else one. */
export const memoryText = (bytes: number): string => `${(bytes / 1e9).toFixed(bytes < 1e9 ? 2 : 1)} GB`;

export const precisionText = (p: unknown): string => (p === "full" ? "32-bit" : p === "compact" ? "8-bit after the flop" : "16-bit");

/** One line about a saved solve's configuration. */
export function spotSummary(config: Config): string {
  const players = num(config.players, 2);
  const post = obj(config.postflop);
  const rake = obj(config.rake);
  const cap = post.multiwayCap;
  const parts = [
    `${players} players` + (players >= 3 ? (typeof cap === "number" ? ` (flops of up to ${cap} played)` : " (every flop played)") : ""),
    `${num(config.stack, 10_000) / 100} bb` + (num(config.ante, 0) > 0 ? `, ante ${num(config.ante, 0) / 100}` : ""),
    num(rake.percent, 0) === 0 ? "no rake" : `${num(rake.percent, 0)}% rake` + (num(rake.cap, 0) !== 0 ? `, cap ${num(rake.cap, 0)} bb` : ""),
    typeof post.grain === "string" ? post.grain : (({ flop, turn, river }) => `${flop}, ${turn}, ${river}`)(gradesOf(post.grain)),
    precisionText(config.precision),
  ];
  return parts.join(" · ");
}

/** Solving time: m:ss, or h:mm:ss from an hour on. */
export function solvingTime(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${m}:${two(s % 60)}`;
}
