// The hands of a paste or file, listed for the dialog's pick. A file of
// hand histories runs to tens of megabytes and 25,000 hands: listing it
// finds where each hand begins and reads no hand, the list reads only the
// hands it draws, and a key typed finds the beginnings again only around
// the edit (those before it stay, those after it move by its length).
import { availableStreets } from "./spot";
import { HAND_STARTS, NOT_A_HAND_HISTORY, readHand, type SplitEntry } from "./read";

export interface ListedHand {
  /** The hand's id ("" without one, or for a hand that failed: the list shows its place then). */
  id: string;
  failed: boolean;
  /** The streets a spot can start on. */
  streets: number[];
}

export interface HandListing {
  text: string;
  /** Where each hand's header line begins; a hand runs to the next one's. */
  starts: number[];
  /** The hands read so far, by place: only those the list has drawn or the dialog picked. */
  read: Map<number, ListedHand>;
}

export const EMPTY_LISTING: HandListing = { text: "", starts: [], read: new Map() };

/**
 * Empties a listing in place, for a dialog that closes: whatever still refers to it (the web view keeps an
 * edited text box, and the handlers that lead to the dialog's state, past the dialog) then holds no file.
 */
export function dropListing(listing: HandListing): void {
  if (listing === EMPTY_LISTING) return;
  listing.text = "";
  listing.starts = [];
  listing.read.clear();
}

const escaped = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// A header line: at the text's start or after a newline, after any blanks but a newline (as a trimmed line).
const HEADER_LINE = new RegExp(`(?:^|\\n)[^\\S\\n]*(?:${HAND_STARTS.map(escaped).join("|")})`, "g");

/** Starts of header lines at or after `from` (a line's beginning or 0) and before `until`. */
function headersIn(text: string, from: number, until: number): number[] {
  const found: number[] = [];
  HEADER_LINE.lastIndex = Math.max(0, from - 1);
  for (let m = HEADER_LINE.exec(text); m !== null; m = HEADER_LINE.exec(text)) {
    const at = text[m.index] === "\n" ? m.index + 1 : m.index;
    if (at >= until) break;
    if (at >= from) found.push(at);
    HEADER_LINE.lastIndex = at + 1;
  }
  return found;
}

const CHUNK = 1 << 16;

/** How many characters a and b share at their start. */
export function sharedStart(a: string, b: string): number {
  const most = Math.min(a.length, b.length);
  let i = 0;
  while (i + CHUNK <= most && a.slice(i, i + CHUNK) === b.slice(i, i + CHUNK)) i += CHUNK;
  while (i < most && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

/** How many characters a and b share at their end, at most `most`. */
export function sharedEnd(a: string, b: string, most: number): number {
  let i = 0;
  while (i + CHUNK <= most && a.slice(a.length - i - CHUNK, a.length - i) === b.slice(b.length - i - CHUNK, b.length - i)) i += CHUNK;
  while (i < most && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
  return i;
}

const linesOf = (block: string) => block.split(/\r?\n/).map((l) => l.trim()).filter((l) => l !== "");

/** One hand read from its text, as the pasted list gives it. */
function entryOf(block: string): SplitEntry {
  const lines = linesOf(block);
  const title = lines[0] ?? "";
  try {
    return { title, hand: readHand(lines) };
  } catch (e) {
    return { title, error: e instanceof Error ? e.message : String(e) };
  }
}

// A copy of its own: a slice of the text would keep that whole version of the text alive as long as the entry.
const ownCopy = (s: string) => Array.from(s).join("");

/** Where the hands of `text` begin, found again only around what changed since `before`. */
export function listHands(text: string, before: HandListing = EMPTY_LISTING): HandListing {
  if (text === before.text) return before;
  const old = before.text;
  const prefix = sharedStart(old, text);
  const suffix = sharedEnd(old, text, Math.min(old.length, text.length) - prefix);
  const shift = text.length - old.length;
  // Header lines wholly before the edit's line stay where they were; those whose line and the newline before it lie
  // in the shared end move by the edit's length; the edit's own stretch is searched again.
  const lineOfEdit = prefix === 0 ? 0 : text.lastIndexOf("\n", prefix - 1) + 1;
  const unmoved = text.length - suffix + 1;
  const starts = [
    ...before.starts.filter((s) => s < lineOfEdit),
    ...headersIn(text, lineOfEdit, unmoved),
    ...before.starts.filter((s) => s - 1 >= old.length - suffix).map((s) => s + shift),
  ];
  return { text, starts, read: new Map() };
}

/** The listing's hand i as the list shows it, read once. */
export function listedHand(listing: HandListing, i: number): ListedHand {
  if (i < 0 || i >= listing.starts.length) return { id: "", failed: true, streets: [] };
  let h = listing.read.get(i);
  if (!h) {
    const e = handEntry(listing, i);
    h = e && "hand" in e ? { id: ownCopy(e.hand.id), failed: false, streets: availableStreets(e.hand) } : { id: "", failed: true, streets: [] };
    listing.read.set(i, h);
  }
  return h;
}

/** The first line of `text` that is not blank, trimmed; null for none. Reads no further than that line. */
function firstLine(text: string): string | null {
  for (let at = 0; at < text.length; ) {
    const end = text.indexOf("\n", at);
    const line = text.slice(at, end < 0 ? text.length : end).trim();
    if (line !== "") return line;
    if (end < 0) break;
    at = end + 1;
  }
  return null;
}

/**
 * The listing's hand i read in full; with no header line, the paste's first line and why it is not a hand. Read
 * from a copy of the hand's text: the strings of a hand read from a slice would share, and so keep, the whole
 * paste's characters for as long as the dialog's last state is held (past its close, in the web view).
 */
export function handEntry(listing: HandListing, i: number): SplitEntry | null {
  if (listing.starts.length === 0) {
    const first = firstLine(listing.text);
    return first === null ? null : { title: ownCopy(first), error: NOT_A_HAND_HISTORY };
  }
  const a = listing.starts[i];
  return a === undefined ? null : entryOf(ownCopy(listing.text.slice(a, listing.starts[i + 1] ?? listing.text.length)));
}
