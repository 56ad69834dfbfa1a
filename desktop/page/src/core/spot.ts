// The heads-up spot as the setup edits it (the draft), its presets, its
// storage, and the JSON spot description the engine builds a game from.
import { parseCards, playerNames } from "./cards";
import { database, type DatabaseFactory } from "./database";
import { readStored, removeStored, writeStored } from "./storage";

export const ACCURACY_PRESETS = [
  { label: "Quick", targetPct: 0.3, note: "A first look; the main lines are right, single hands may still move." },
  { label: "Standard", targetPct: 0.05, note: "Good for study. The default." },
  { label: "Precise", targetPct: 0.01, note: "For close decisions; takes several times longer." },
] as const;

export const TEXTURE_OPTIONS = [
  { value: "none", label: "None", note: "one set of buckets for every run-out" },
  {
    value: "small",
    label: "Small",
    note: "run-outs grouped by whether each card paired the board, brought a flush or brought a straight",
  },
  {
    value: "medium",
    label: "Medium",
    note: "run-outs grouped as in Small, with overcards, flush draws and combined changes kept apart",
  },
  { value: "large", label: "Large", note: "a set of buckets for every turn card, with rivers grouped as in Medium" },
  { value: "perfect", label: "Perfect", note: "a set of buckets for every turn and river" },
] as const;
export type Texture = (typeof TEXTURE_OPTIONS)[number]["value"];

export const RAKE_PRESETS = [
  { id: "micro", label: "Micro stakes, 6-max", pct: 5, capBb: 4, note: "PLO5 to PLO25" },
  { id: "low", label: "Low stakes, 6-max", pct: 5, capBb: 2, note: "PLO50 to PLO200" },
  { id: "mid", label: "Mid stakes, 6-max", pct: 5, capBb: 1, note: "PLO400 to PLO1000" },
  { id: "heads-up", label: "Heads-up table", pct: 5, capBb: 0.5, note: "two players dealt in, PLO50 to PLO400" },
] as const;

export type StreetSizes = { bet: string; raise: string };

export interface Draft {
  board: string;
  pot: number;
  stack: number;
  bigBlind: number;
  names: string[];
  situation: Record<string, unknown> | null;
  ranges: string[];
  /** Per player, per street (flop, turn, river). */
  sizes: StreetSizes[][];
  maxRaises: number;
  allinThreshold: number;
  rakePct: number;
  rakeCap: number;
  targetPct: number;
  maxIterations: number;
  buckets: number;
  texture: Texture;
  turnExact: boolean;
  /** Fields of other parts of the setup (`players`, `third`, …), kept as they are. */
  [other: string]: unknown;
}

const defaultSizes = (): StreetSizes[] => [0, 1, 2].map(() => ({ bet: "50, 100", raise: "100" }));

export function defaultDraft(): Draft {
  return {
    board: "QsJd8h7h4s",
    pot: 54,
    stack: 23,
    bigBlind: 2,
    names: ["OOP", "IP"],
    situation: null,
    ranges: ["", ""],
    sizes: [defaultSizes(), defaultSizes()],
    maxRaises: 4,
    allinThreshold: 0.15,
    rakePct: 0,
    rakeCap: 0,
    targetPct: 0.05,
    maxIterations: 1000,
    buckets: 30,
    texture: "medium",
    turnExact: true,
  };
}

const isText = (v: unknown): v is string => typeof v === "string";
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isTexts = (v: unknown): v is string[] => Array.isArray(v) && v.every(isText);
const isStreet = (v: unknown): v is StreetSizes => isRecord(v) && isText(v.bet) && isText(v.raise);
const isSizes = (v: unknown): v is StreetSizes[][] =>
  Array.isArray(v) && v.length >= 2 && v.length <= 3 && v.every((p) => Array.isArray(p) && p.length === 3 && p.every(isStreet));

// What each known field must be; a stored value of the wrong kind would
// reach the components and break them, so it takes the default instead.
const FIELD_CHECKS: Record<string, (v: unknown) => boolean> = {
  board: isText,
  pot: isNumber,
  stack: isNumber,
  bigBlind: isNumber,
  names: isTexts,
  situation: (v) => v === null || isRecord(v),
  ranges: (v) => isTexts(v) && v.length >= 2,
  sizes: isSizes,
  maxRaises: isNumber,
  allinThreshold: isNumber,
  rakePct: isNumber,
  rakeCap: isNumber,
  targetPct: isNumber,
  maxIterations: isNumber,
  buckets: isNumber,
  texture: (v) => TEXTURE_OPTIONS.some((t) => t.value === v),
  turnExact: (v) => typeof v === "boolean",
};

/**
 * A draft from any stored or loaded value: each known field of the right
 * kind is taken, a field of the wrong kind keeps its default, and fields
 * without a default (`players`, `third`, …) are kept as they are. Every
 * reader of drafts (stored spot, saved spots, spot files) goes through here.
 */
export function completeDraft(value: unknown): Draft {
  const draft = defaultDraft();
  if (!isRecord(value)) return draft;
  for (const [key, field] of Object.entries(value)) {
    if (key === "settlePct") continue; // obsolete
    const check = FIELD_CHECKS[key];
    if (!check) draft[key] = field;
    else if (check(field)) draft[key] = field;
  }
  return draft;
}

// The draft is kept under "spot.v1" in local storage, which reads at once when
// the page starts. A draft too large for it (a preflop line's ranges handed
// over run to megabytes) goes to an indexed database of its own, and local
// storage keeps only this marker, so that a start still knows a draft is kept.
const DRAFT_KEY = "spot.v1";
const IN_DATABASE = { keptIn: "database" } as const;

export const DRAFT_NOT_KEPT =
  "This spot could not be kept for the next start: the browser has no room left for it. Use Export to file under Saved spots to keep it.";
export const DRAFT_NOT_READ =
  "The last spot could not be read back from the browser's storage; the setup shows the default spot.";

const draftDatabase = database({
  name: "quorvanta-draft",
  version: 1,
  upgrade(d) {
    if (!d.objectStoreNames.contains("drafts")) d.createObjectStore("drafts", { keyPath: "key" });
  },
  unavailable: () => new Error(DRAFT_NOT_KEPT),
  failure: () => new Error(DRAFT_NOT_KEPT),
});

/** Tests hand in their own database factory; the next operation opens afresh. */
export const useDraftFactory = (next: DatabaseFactory): void => draftDatabase.useFactory(next);

const isMarker = (v: unknown): boolean => isRecord(v) && v.keptIn === IN_DATABASE.keptIn;

function storedValue(): unknown {
  const text = readStored(DRAFT_KEY);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/**
 * The last stored draft, or null when there is none or it cannot be read. A
 * draft kept in the database also gives null here: `draftInDatabase` says
 * so, and `loadDatabaseDraft` reads it.
 */
export function loadDraft(): Draft | null {
  const value = storedValue();
  return isRecord(value) && !isMarker(value) ? completeDraft(value) : null;
}

/** The stored draft is too large for local storage and waits in the database. */
export const draftInDatabase = (): boolean => isMarker(storedValue());

/** The draft kept in the database; fails with `DRAFT_NOT_READ` when it is not there or cannot be read. */
export async function loadDatabaseDraft(): Promise<Draft> {
  let record: unknown;
  try {
    record = await draftDatabase.run<unknown>("drafts", "readonly", (s) => s.get(DRAFT_KEY));
  } catch {
    throw new Error(DRAFT_NOT_READ);
  }
  try {
    // A large draft is kept as it is; drafts kept before that, as text.
    const value: unknown = !isRecord(record) ? null : isRecord(record.draft) ? record.draft
      : typeof record.text === "string" ? JSON.parse(record.text) : null;
    if (isRecord(value)) return completeDraft(value);
  } catch {
    // As for a record that is not there.
  }
  throw new Error(DRAFT_NOT_READ);
}

// Database steps run in the order asked; `latest` tells a large draft whose
// write finishes late that a newer draft has been stored meanwhile.
let queue: Promise<unknown> = Promise.resolve();
let latest = 0;
const inTurn = <T,>(step: () => Promise<T>): Promise<T> => {
  const done = queue.then(step);
  queue = done.catch(() => undefined);
  return done;
};

/**
 * Stores the draft for the next start. A draft that fits local storage is
 * written there at once (so a page being closed keeps it); a larger one goes
 * to the database, and the marker follows once it is written. Settles when
 * the draft is kept; fails with `DRAFT_NOT_KEPT` when it could not be, the
 * stored draft then staying the one before.
 */
/** Whether the database may hold a large draft: unknown at the start (an earlier run may have kept one). */
let databaseCopy = true;

/**
 * A draft whose texts run past this many characters goes to the database as it is, without being written as
 * JSON first: local storage takes a few megabytes at most, and writing a preflop line's ranges as JSON held
 * the page for a tenth of a second and more, and kept that copy until the database had it.
 */
export const DATABASE_DRAFT_CHARS = 1_000_000;

const textChars = (v: unknown): number => (isText(v) ? v.length : isRecord(v) && isText(v.range) ? v.range.length : 0);
const draftChars = (draft: Draft): number => draft.ranges.reduce((n, r) => n + textChars(r), textChars(draft.third));

export function storeDraft(draft: Draft): Promise<void> {
  const turn = ++latest;
  const text = draftChars(draft) > DATABASE_DRAFT_CHARS ? null : JSON.stringify(draft);
  if (text !== null && writeStored(DRAFT_KEY, text)) {
    // A large draft kept before is no longer read: its room is given back, once (a small draft is stored after
    // each edit, and each delete would be a database transaction).
    if (databaseCopy) {
      databaseCopy = false;
      void inTurn(() => draftDatabase.run("drafts", "readwrite", (s) => s.delete(DRAFT_KEY))).catch(() => undefined);
    }
    return Promise.resolve();
  }
  databaseCopy = true;
  return inTurn(async () => {
    await draftDatabase.run("drafts", "readwrite", (s) => s.put(text === null ? { key: DRAFT_KEY, draft } : { key: DRAFT_KEY, text }));
    if (turn !== latest) return;
    const marker = JSON.stringify(IN_DATABASE);
    // Local storage may be too full even for the marker: the draft it holds is the one being replaced.
    if (writeStored(DRAFT_KEY, marker)) return;
    removeStored(DRAFT_KEY);
    if (!writeStored(DRAFT_KEY, marker)) throw new Error(DRAFT_NOT_KEPT);
  }).catch(() => {
    throw new Error(DRAFT_NOT_KEPT);
  });
}

export function rakePresetOf(draft: Pick<Draft, "rakePct" | "rakeCap" | "bigBlind">): string {
  if (draft.rakePct === 0) return "none";
  const preset = RAKE_PRESETS.find(
    (p) => p.pct === draft.rakePct && Math.abs(p.capBb * draft.bigBlind - draft.rakeCap) <= 1e-9,
  );
  return preset ? preset.id : "custom";
}

export function applyRakePreset<D extends Pick<Draft, "rakePct" | "rakeCap" | "bigBlind">>(draft: D, id: string): D {
  if (id === "none") return { ...draft, rakePct: 0, rakeCap: 0 };
  const preset = RAKE_PRESETS.find((p) => p.id === id);
  return preset ? { ...draft, rakePct: preset.pct, rakeCap: preset.capBb * draft.bigBlind } : draft;
}

/** After a big-blind change, a named rake preset's cap follows the new big blind. */
export function followBigBlind<D extends Pick<Draft, "rakePct" | "rakeCap" | "bigBlind">>(before: D, after: D): D {
  if (after.bigBlind === before.bigBlind || !(after.bigBlind > 0)) return after;
  const id = rakePresetOf(before);
  return id === "none" || id === "custom" ? after : applyRakePreset(after, id);
}

const STREET_WORDS = ["flop", "turn", "river"] as const;
const SIZE_NUMBER = /^\+?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** Size text to numbers; a bad piece throws its message. */
function parseSizes(text: string, label: string): number[] {
  const out: number[] = [];
  for (const piece of text.split(/[\s,;]+/)) {
    if (piece === "") continue;
    const plain = piece.replaceAll("%", "");
    const value = SIZE_NUMBER.test(plain) ? Number(plain) : NaN;
    if (!(Number.isFinite(value) && value > 0))
      throw new Error(`${label}: "${piece}" is not a bet size. Use percentages of the pot, such as 50, 100.`);
    out.push(value);
  }
  return out;
}

export interface SpotDescription {
  board: string;
  pot: number;
  stack: number;
  bigBlind: number;
  ranges: string[];
  sizes: { bet: number[]; raise: number[] }[][];
  maxRaises: number;
  allinThreshold: number;
  rakePct: number;
  rakeCap: number;
  maxMemoryMb: number;
  abstraction?: { buckets: number; texture: Texture; boards: number; seed: number; turnExact: boolean };
  third?: { range: string };
}

const isWhole = (x: number, least: number, most: number) => Number.isInteger(x) && x >= least && x <= most;
const within = (x: number, least: number, most: number) => Number.isFinite(x) && x >= least && x <= most;

/**
 * The fields the engine reads as whole numbers or bounded amounts, and the two that only steer the solve, each
 * refused by its field's name: an emptied field is no number (JSON writes it as null), and the engine would
 * answer in its parser's words, or, for the iteration limit, solve without end. The bounds are the engine's.
 */
function checkNumbers(draft: Draft, flop: boolean) {
  // The engine counts chips in hundredths: a smaller pot is no pot to it.
  if (Math.round(draft.pot * 100) < 1) throw new Error("The pot must be at least 0.01 chips.");
  if (!isWhole(draft.maxRaises, 1, 8)) throw new Error('"Bets and raises per street" takes a whole number from 1 to 8.');
  if (!within(draft.allinThreshold, 0, 10))
    throw new Error('"Flop and turn: all-in when stack left is under" takes a number from 0 to 1000 (% of pot).');
  if (!within(draft.rakePct, 0, 100)) throw new Error('"Rake percentage" takes a number from 0 to 100.');
  if (!within(draft.rakeCap, 0, Number.MAX_VALUE)) throw new Error('"Rake cap (0 = none)" takes a number of chips, 0 or more.');
  if (!flop && !within(draft.targetPct, 0, Number.MAX_VALUE))
    throw new Error('"Stop at exploitability" takes a number, 0 or more (% of pot).');
  if (!isWhole(draft.maxIterations, 1, Number.MAX_SAFE_INTEGER)) throw new Error('"Iteration limit" takes a whole number, 1 or more.');
}

/** The engine's spot description (operation 1); throws the first failed check's message. */
export function buildSpot(draft: Draft): SpotDescription {
  const board = parseCards(draft.board);
  if (!board || board.length < 3 || board.length > 5) throw new Error("Pick three, four or five board cards.");
  if (!(draft.pot > 0)) throw new Error("The pot must be greater than zero.");
  if (!(draft.stack >= 0)) throw new Error("The stack cannot be negative.");
  if (!(draft.bigBlind > 0)) throw new Error("The big blind must be greater than zero.");
  const flop = board.length === 3;
  if (flop && !(Number.isInteger(draft.buckets) && draft.buckets >= 2 && draft.buckets <= 200))
    throw new Error("Strength buckets must be a whole number from 2 to 200.");
  const names = playerNames(draft.names);
  // Three players bet from the first player's sizes; the second keeps its own for a return to two.
  const played = draft.players === 3 ? draft.sizes.map(() => draft.sizes[0] ?? []) : draft.sizes;
  const sizes = played.map((player, p) =>
    player.map((street, s) => {
      // Three players bet from one list, which setup labels "Every player".
      const who = draft.players === 3 ? "Every player" : (names[p] ?? `Player ${p + 1}`);
      const label = `${who} ${STREET_WORDS[s] ?? ""}`;
      return { bet: parseSizes(street.bet, `${label} bet`), raise: parseSizes(street.raise, `${label} raise`) };
    }),
  );
  checkNumbers(draft, flop);
  const spot: SpotDescription = {
    board: draft.board,
    pot: draft.pot,
    stack: draft.stack,
    bigBlind: draft.bigBlind,
    ranges: [draft.ranges[0] ?? "", draft.ranges[1] ?? ""],
    sizes,
    maxRaises: draft.maxRaises,
    allinThreshold: draft.allinThreshold,
    rakePct: draft.rakePct,
    rakeCap: draft.rakeCap,
    maxMemoryMb: 3000,
  };
  if (flop)
    spot.abstraction = { buckets: draft.buckets, texture: draft.texture, boards: 24, seed: 0, turnExact: draft.turnExact };
  if (draft.players === 3) {
    const third = isText(draft.third)
      ? draft.third
      : isRecord(draft.third) && isText(draft.third.range)
        ? draft.third.range
        : "";
    spot.third = { range: third };
  }
  return spot;
}
