// The page's own file formats: saved solves (a short binary header in front
// of the engine's snapshot) and spot files (a setup as JSON), their readers,
// the names offered for them, and a draft from a solve's spot description.
import { completeDraft, defaultDraft, TEXTURE_OPTIONS, type Draft, type SpotDescription } from "../core/spot";
import { jsonBytesAside, parseJsonAside } from "./rangeAside";

export const SOLVE_MAGIC = "PLOSAVE1";
/** Pieces the host reads and writes at a time. */
export const PIECE = 32 * 1024 * 1024;

export interface SolveHeader {
  app?: unknown;
  config: SpotDescription & Record<string, unknown>;
  draft?: unknown;
  compact?: unknown;
  iteration?: unknown;
  elapsedMs?: unknown;
  savedAt?: unknown;
  [other: string]: unknown;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export interface HeaderFields {
  config: unknown;
  draft: unknown;
  compact: boolean;
  iteration: number;
  elapsedMs: number;
  savedAt: string;
}

const headerRecord = (h: HeaderFields) => ({
  app: "Quorvanta",
  config: h.config,
  draft: h.draft,
  compact: h.compact,
  iteration: h.iteration,
  elapsedMs: h.elapsedMs,
  savedAt: h.savedAt,
});

/** The header bytes of a saved solve: magic, length, then the header's JSON with its keys in the file's order. */
export function solveHeaderBytes(h: HeaderFields): Uint8Array {
  return framedHeader(new TextEncoder().encode(JSON.stringify(headerRecord(h))));
}

/** The same bytes, the JSON written aside: a three-player solve's header runs to megabytes of ranges. */
export async function solveHeaderBytesAside(h: HeaderFields): Promise<Uint8Array> {
  return framedHeader(await jsonBytesAside(headerRecord(h)));
}

function framedHeader(json: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + json.length);
  out.set(new TextEncoder().encode(SOLVE_MAGIC), 0);
  new DataView(out.buffer).setUint32(8, json.length, true);
  out.set(json, 12);
  return out;
}

const hasMagic = (bytes: Uint8Array) =>
  bytes.length >= 12 && new TextDecoder().decode(bytes.subarray(0, 8)) === SOLVE_MAGIC;
const headerLength = (bytes: Uint8Array) => new DataView(bytes.buffer, bytes.byteOffset, 12).getUint32(8, true);

function parseHeader(bytes: Uint8Array): unknown {
  try {
    return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch {
    return undefined;
  }
}

function describesSpot(h: unknown): h is SolveHeader {
  if (!isRecord(h) || !isRecord(h.config)) return false;
  const c = h.config;
  return typeof c.board === "string" && c.board !== "" && Array.isArray(c.ranges) && Array.isArray(c.sizes);
}

export class FileError extends Error {}

/** A saved solve from its bytes: the header and the body after it. */
export function readSolve(bytes: Uint8Array): { header: SolveHeader; body: Uint8Array } {
  if (!hasMagic(bytes)) throw new FileError("That file is not a saved solve.");
  const h = headerLength(bytes);
  if (12 + h > bytes.length) throw new FileError("The saved solve is cut short.");
  const header = parseHeader(bytes.subarray(12, 12 + h));
  if (header === undefined) throw new FileError("The saved solve is damaged.");
  if (!describesSpot(header)) throw new FileError("The saved solve does not describe a spot.");
  return { header, body: bytes.subarray(12 + h) };
}

/** The last part of a path, after its last "\" or "/". */
export const fileNameOf = (path: string): string => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

export type ReadPiece = (path: string, offset: number, length: number) => Promise<Uint8Array>;

function concatParts(parts: Uint8Array[], length: number): Uint8Array {
  const out = new Uint8Array(length);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// A header is read in pieces of this size, so that the bar of an open moves while a three-player header's
// megabytes of ranges come over: a piece of a mebibyte took 0.3 to 0.7 s at a load of 37 on 8 cores.
const HEADER_PIECE = 1 << 19;

/**
 * A saved solve's header from a path, its length first, so a large body is not read for nothing; `moved` is told
 * how many of the header's bytes (its length and magic counted) are read as it comes.
 */
export async function readSolveHeader(
  path: string,
  read: ReadPiece,
  moved?: (done: number, of: number) => void,
): Promise<{ name: string; path: string; header: SolveHeader; offset: number }> {
  const name = fileNameOf(path);
  // The system's reason ("No such file or directory") says nothing of which file it was.
  const piece = (offset: number, length: number) =>
    read(path, offset, length).catch((e: unknown) => {
      throw new FileError(`${name} could not be read: ${e instanceof Error ? e.message : String(e)}`);
    });
  const head = await piece(0, 12);
  if (!hasMagic(head)) throw new FileError(`${name} is not a saved solve.`);
  const h = headerLength(head);
  // Reading the header is not the end of it: the JSON of a three-player one runs to megabytes, and understanding it
  // took half a second after its last byte on a loaded machine, the bar standing still meanwhile. It counts as a
  // quarter of the bytes read, and the whole only once the header is known to describe a spot.
  const whole = 12 + h + Math.ceil(h / 4);
  moved?.(head.length, whole);
  // Held as read, not sized from the length the file claims: a damaged length takes no memory it does not fill.
  const parts: Uint8Array[] = [];
  let got = 0;
  while (got < h) {
    const part = await piece(12 + got, Math.min(HEADER_PIECE, h - got));
    if (part.length === 0) break;
    parts.push(part.subarray(0, h - got));
    got += Math.min(part.length, h - got);
    moved?.(12 + got, whole);
  }
  if (got < h) throw new FileError(`${name}: the saved solve is cut short.`);
  const text = parts.length === 1 ? (parts[0] as Uint8Array) : concatParts(parts, h);
  // Read aside: a three-player solve's header runs to megabytes of ranges.
  const header = await parseJsonAside(text).catch(() => undefined);
  if (header === undefined) throw new FileError(`${name}: the saved solve is damaged.`);
  // A config without its lists would reach the engine and come back in its parser's words.
  if (!describesSpot(header)) throw new FileError(`${name}: the saved solve does not describe a spot.`);
  moved?.(whole, whole);
  return { name, path, header, offset: 12 + h };
}

/** A whole file in host pieces, until a piece comes back short. */
export async function readWhole(path: string, read: ReadPiece, piece = PIECE): Promise<Uint8Array> {
  const parts: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const part = await read(path, total, piece);
    parts.push(part);
    total += part.length;
    if (part.length < piece) break;
  }
  if (parts.length === 1) return parts[0] as Uint8Array;
  return concatParts(parts, total);
}

/** A draft for a solve known only by its spot description. */
export function draftFromConfig(config: Record<string, unknown>): Draft {
  const d = defaultDraft();
  const num = (v: unknown, fallback: number) => (isNumber(v) ? v : fallback);
  if (typeof config.board === "string") d.board = config.board;
  d.pot = num(config.pot, d.pot);
  d.stack = num(config.stack, d.stack);
  const ranges = Array.isArray(config.ranges) ? (config.ranges as unknown[]) : [];
  d.ranges = [0, 1].map((i) => (typeof ranges[i] === "string" ? (ranges[i] as string) : ""));
  d.bigBlind = num(config.bigBlind, d.bigBlind);
  d.maxRaises = num(config.maxRaises, d.maxRaises);
  d.allinThreshold = num(config.allinThreshold, d.allinThreshold);
  d.rakePct = num(config.rakePct, 0);
  d.rakeCap = num(config.rakeCap, 0);
  const list = (v: unknown) => (Array.isArray(v) ? v.filter(isNumber).join(", ") : "");
  if (Array.isArray(config.sizes) && config.sizes.length >= 2)
    d.sizes = (config.sizes as unknown[]).slice(0, 2).map((player) =>
      [0, 1, 2].map((s) => {
        const street = Array.isArray(player) ? player[s] : undefined;
        return isRecord(street) ? { bet: list(street.bet), raise: list(street.raise) } : { bet: "", raise: "" };
      }),
    );
  const a = isRecord(config.abstraction) ? config.abstraction : null;
  d.buckets = num(a?.buckets, d.buckets);
  if (TEXTURE_OPTIONS.some((t) => t.value === a?.texture)) d.texture = a?.texture as Draft["texture"];
  d.turnExact = typeof a?.turnExact === "boolean" ? a.turnExact : false;
  return d;
}

/** The draft a saved solve opens with: its own draft, else the one its description gives. */
export const draftOfHeader = (header: SolveHeader): Draft =>
  isRecord(header.draft) ? completeDraft(header.draft) : draftFromConfig(header.config);

export const isThreePlayerHeader = (header: SolveHeader): boolean => header.config.third !== undefined;

/** "QsJd8h7h_pot54_stack108.plosolve". */
export const solveFileName = (config: { board: string; pot: number; stack: number }): string =>
  `${config.board.replace(/\s+/g, "")}_pot${String(config.pot)}_stack${String(config.stack)}.plosolve`;

/** "BTN vs BB · QsJd8h" → "BTN-vs-BB-QsJd8h.plospot". */
export function spotFileName(name: string): string {
  const stem = name.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-+|-+$/g, "");
  return `${stem === "" ? "spot" : stem}.plospot`;
}

export const spotFileText = (name: string, draft: Draft): string =>
  JSON.stringify({ app: "Quorvanta", kind: "spot", version: 1, name, draft }, null, 2);

/** A spot file's name and draft; the draft is completed from the defaults, key by key. */
export function readSpotFile(text: string): { name: string; draft: Draft } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new FileError("That file is not a spot file.");
  }
  if (!isRecord(value) || value.kind !== "spot" || !isRecord(value.draft) || typeof value.draft.board !== "string")
    throw new FileError("That file is not a spot file.");
  if (value.version !== 1) throw new FileError("The spot file comes from a newer version of the app.");
  const name = typeof value.name === "string" && value.name.trim() !== "" ? value.name : "Imported spot";
  return { name, draft: completeDraft(value.draft) };
}
