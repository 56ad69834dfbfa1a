// The range boxes' rules apart from their markup: which player a range file
// belongs to, a box that holds two ranges one after the other, adding built
// entries to a text, and the read-back lines under a box.
import { ALL_HANDS, combosText, twoDecimals } from "../core/cards";
import { rangeStats, type RangeStats } from "../core/rangeStats";
import { rangeStatsAside } from "./rangeAside";

/** Where a loaded text came from, shown while the box still holds that text. */
export interface LoadedNote {
  file: string;
  how: string | null;
  text: string;
}

const FIRST_WORDS = ["oop", "first", "firsttoact", "outofposition"];
const SECOND_WORDS = ["ip", "second", "secondtoact", "inposition"];

/** The player (0 or 1) a file's name names, or null for neither or both. */
export function namedPlayer(fileName: string, names: readonly string[]): 0 | 1 | null {
  const dot = fileName.lastIndexOf(".");
  const stem = (dot > 0 ? fileName.slice(0, dot) : fileName).toLowerCase();
  const words = stem.split(/[^a-z0-9]+/).filter((w) => w !== "");
  const own = (i: number) => (names[i] ?? "").toLowerCase();
  const first = words.some((w) => w === own(0) || FIRST_WORDS.includes(w));
  const second = words.some((w) => w === own(1) || SECOND_WORDS.includes(w));
  return first === second ? null : first ? 0 : 1;
}

export interface Assignment {
  /** Index into the given files. */
  file: number;
  player: 0 | 1;
  how: string | null;
}

/** Which player each of the first two files goes to, and how that was decided. */
export function assignFiles(fileNames: readonly string[], names: readonly string[], box: 0 | 1 | null): Assignment[] {
  if (fileNames.length === 0) return [];
  if (fileNames.length === 1) {
    if (box !== null) return [{ file: 0, player: box, how: null }];
    const named = namedPlayer(fileNames[0] ?? "", names);
    return named === null
      ? [{ file: 0, player: 0, how: "as its name does not say whose range it is" }]
      : [{ file: 0, player: named, how: "going by its name" }];
  }
  const a = namedPlayer(fileNames[0] ?? "", names);
  const b = namedPlayer(fileNames[1] ?? "", names);
  const other = (p: 0 | 1): 0 | 1 => (p === 0 ? 1 : 0);
  const byName = "going by its name";
  if (a !== null && b !== a) return [{ file: 0, player: a, how: byName }, { file: 1, player: other(a), how: byName }];
  if (a === null && b !== null) return [{ file: 0, player: other(b), how: byName }, { file: 1, player: b, how: byName }];
  return [
    { file: 0, player: 0, how: "the first of the two files" },
    { file: 1, player: 1, how: "the second of the two files" },
  ];
}

export const tooManyFiles = (count: number): string | null =>
  count > 2 ? `Only the first two of the ${count} files were read, one for each player.` : null;

const HAND = /^[2-9tjqka][cdhs][2-9tjqka][cdhs][2-9tjqka][cdhs][2-9tjqka][cdhs]/i;
const SEPARATOR = /[\s,;|]/;
const AFTER = /[\s,;|@:=]/;

/** A box holding two ranges one after the other, as its two parts; null when it does not split. */
export function splitTwoRanges(text: string): [string, string] | null {
  const start = text.search(/[^\s,;|]/);
  if (start < 0) return null;
  const first = HAND.exec(text.slice(start))?.[0];
  if (!first) return null;
  const want = first.toLowerCase();
  const lower = text.toLowerCase();
  for (let at = lower.indexOf(want, start + 8); at >= 0; at = lower.indexOf(want, at + 1)) {
    const before = text[at - 1] ?? "";
    const after = text[at + 8];
    if (!SEPARATOR.test(before) || (after !== undefined && !AFTER.test(after))) continue;
    const one = text.slice(0, at).trim().replace(/[,;|\s]+$/, "");
    const two = text.slice(at).trim();
    return one !== "" && two !== "" ? [one, two] : null;
  }
  return null;
}

/** The old text with built entries after it. */
export function withEntries(old: string, entries: string): string {
  const kept = old.trim().replace(/,+$/, "").trim();
  return kept === "" ? entries : `${kept},${entries}`;
}

export type ReadBack =
  | { kind: "loaded"; text: string }
  | { kind: "blocked"; text: string }
  | { kind: "skipped"; text: string; example: string }
  | { kind: "two"; text: string; parts: [string, string] }
  | { kind: "repeats"; text: string }
  | { kind: "refused"; text: string };

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);
const grouped = (n: number) => n.toLocaleString("en-US");

// Combos are hundredths at most: a weight that rounds to exactly one is "1 combo".
const combosCount = (combos: number) => `${twoDecimals(combos)} ${twoDecimals(combos) === "1" ? "combo" : "combos"}`;

/** The count at the right of a box's head, or the word for a box that names no hand the solver takes. */
export type RangeHead =
  | { kind: "counted"; combos: string; hands: string }
  | { kind: "every" }
  | { kind: "none" };

/**
 * What the head of a box counts: the hands the solver takes. A hand on a board card is left out of the solve
 * (the line under the box says so), so it is not counted here either: the head and the solve's own hand count
 * agree.
 */
export function rangeHead(text: string, stats: RangeStats): RangeHead {
  const hands = stats.hands - stats.blocked;
  if (hands > 0) {
    const combos = Math.max(0, stats.combos - stats.blockedCombos);
    return {
      kind: "counted",
      combos: `Combos ${combosText(combos)} (${((combos / ALL_HANDS) * 100).toFixed(1)}%)`,
      hands: `${grouped(hands)} ${plural(hands, "hand", "hands")}`,
    };
  }
  return text.trim() === "" ? { kind: "every" } : { kind: "none" };
}

/** The lines under a box, in their order, each only when it applies. */
export function readBackLines(text: string, stats: RangeStats, note: LoadedNote | null): ReadBack[] {
  const out: ReadBack[] = [];
  if (note && note.text === text)
    out.push({
      kind: "loaded",
      text: `Loaded from ${note.file}${note.how ? `, ${note.how}` : ""}: ${grouped(stats.hands)} ${plural(stats.hands, "hand", "hands")}.`,
    });
  if (stats.blocked > 0)
    out.push({
      kind: "blocked",
      text: `${grouped(stats.blocked)} ${plural(stats.blocked, "hand uses", "hands use")} a board card (${combosCount(stats.blockedCombos)}) and ${plural(stats.blocked, "is", "are")} left out of the solve; ${grouped(stats.hands - stats.blocked)} ${plural(stats.hands - stats.blocked, "remains", "remain")}.`,
    });
  if (stats.skipped > 0)
    out.push({
      kind: "skipped",
      text: `${grouped(stats.skipped)} ${plural(stats.skipped, "entry", "entries")} could not be read and ${plural(stats.skipped, "is", "are")} skipped, such as `,
      example: stats.skippedExample ?? "",
    });
  const parts = stats.repeats >= 20 ? splitTwoRanges(text) : null;
  if (parts)
    out.push({
      kind: "two",
      text: `This box seems to hold two ranges one after the other: ${grouped(stats.repeats)} hands are listed twice.`,
      parts,
    });
  else if (stats.repeats > 0)
    out.push({
      kind: "repeats",
      text: `${grouped(stats.repeats)} ${plural(stats.repeats, "hand is", "hands are")} listed more than once; each keeps its larger weight.`,
    });
  const refusal = rangeRefusal(text, stats);
  if (refusal) out.push({ kind: "refused", text: `The solver will refuse this range: ${refusal}.` });
  return out;
}

/**
 * Why the solver will refuse a range text, as the page can tell without it (no full stop); null when it
 * takes it. A blank text is every hand; any other must leave a hand of weight above 0 off the board.
 */
export function rangeRefusal(text: string, stats: RangeStats): string | null {
  if (stats.error) return stats.error.replace(/\.$/, "");
  if (stats.hands - stats.blocked <= 0 && text.trim() !== "") return "it has no hands that fit this board";
  return null;
}

// The boxes and the Solve button read the same texts: a long range is read once for both. One text a seat, so a
// replaced text (a hand-over's can be millions of characters) is let go as soon as its seat reads another.
const lastStats: ({ text: string; board: string; stats: RangeStats } | undefined)[] = [];

/** `rangeStats` of a seat's text on a board, remembered for the last text each seat read. */
export function boxStats(text: string, board: readonly number[], seat: number): RangeStats {
  const key = board.join(",");
  // A text another seat read (the two swapped) counts too, and is not stored twice.
  const hit = lastStats.find((e) => e !== undefined && e.text === text && e.board === key);
  if (hit) return hit.stats;
  const stats = rangeStats(text, board);
  lastStats[seat] = { text, board: key, stats };
  return stats;
}

/** Counts read elsewhere (aside from the page's main thread) for a seat's coming text. */
export function keepBoxStats(seat: number, text: string, board: readonly number[], stats: RangeStats): void {
  lastStats[seat] = { text, board: board.join(","), stats };
}

/** Whether a seat's text on a board is read already. */
export const boxStatsKnown = (text: string, board: readonly number[]): boolean =>
  lastStats.some((e) => e !== undefined && e.text === text && e.board === board.join(","));

/** Texts longer than this are read aside when they come from elsewhere at once (a hand-over): about 20 ms to read. */
export const ASIDE_CHARS = 100_000;

/**
 * Reads the seats' long texts on a board away from the main thread and keeps their counts, so the boxes and the
 * Solve button find them read when the texts arrive. A failure leaves them to be read as before.
 */
export async function readLongRangesAside(texts: readonly string[], board: readonly number[]): Promise<void> {
  const long = texts.flatMap((text, seat) => (text.length > ASIDE_CHARS && !boxStatsKnown(text, board) ? [{ text, seat }] : []));
  if (long.length === 0) return;
  try {
    const stats = await rangeStatsAside(long.map((l) => l.text), board);
    long.forEach(({ text, seat }, i) => {
      const s = stats[i];
      if (s) keepBoxStats(seat, text, board, s);
    });
  } catch {
    // Read when the boxes draw them.
  }
}

/** The texts every seat holds its counts for, for checks that nothing replaced is kept. */
export const keptStatTexts = (): string[] => lastStats.flatMap((e) => (e ? [e.text] : []));

/**
 * The first range of a setup that the solver will refuse, as a sentence for beside its Solve button; null when
 * the page knows of none. `texts` and `names` go seat by seat.
 */
export function setupRangeRefusal(texts: readonly string[], names: readonly string[], board: readonly number[]): string | null {
  for (let seat = 0; seat < texts.length; seat++) {
    const text = texts[seat] ?? "";
    const why = rangeRefusal(text, boxStats(text, board, seat));
    if (why) return `The solver will refuse the ${names[seat] ?? ""} range: ${why}.`;
  }
  return null;
}
