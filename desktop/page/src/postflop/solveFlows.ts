// Saving the solve on screen to a file and opening saved solves and
// MonkerSolver turn saves, through the desktop program's file services.
import type { Draft, SpotDescription } from "../core/spot";
import type { SolveSource } from "../transport/transfers";
import type { Progress } from "../solver/protocol";
import {
  draftFromConfig,
  draftOfHeader,
  fileNameOf,
  isThreePlayerHeader,
  readSolveHeader,
  solveFileName,
  solveHeaderBytesAside,
  type SolveHeader,
} from "./files";

export const THREE_PLAYERS_LATER = "Three-player solves cannot be opened in this version yet.";
export const MONKER_NOTE =
  "Opened from MonkerSolver. Its save holds one action for each group of hands on the river, so a river frequency may show 100% where the solve mixed; the turn is exact.";

export interface FileServices {
  chooseSaveFile(name: string): Promise<string | null>;
  chooseOpenFile(): Promise<string | null>;
  readFile(path: string, offset: number, length: number): Promise<Uint8Array>;
}

/** What the flows need of the workspace. */
export interface SolveTarget {
  solvedDraft: Draft | null;
  solvedConfig: SpotDescription | null;
  hasSolve: boolean;
  progress: Progress | null;
  stop(): void;
  /**
   * The header bytes, then the solve on screen, written to the path without passing the page (by the
   * desktop program, or the three-way engine); false when the user cancelled it.
   */
  saveTo(path: string, header: Uint8Array, compact: boolean): Promise<boolean>;
  /** Reads a saved solve's body through once, with progress and a cancel; false when cancelled. */
  readAhead(path: string, offset: number, name: string): Promise<boolean>;
  readMonker(file: Uint8Array): Promise<{ config: SpotDescription; iterations: number; snapshot: Uint8Array }>;
  /** A saved solve comes as where its body lies in its file; an import's as its bytes. */
  openSolve(draft: Draft, config: SpotDescription, body: Uint8Array | SolveSource, elapsedMs: number, name: string): Promise<boolean>;
  setStepError(text: string | null): void;
  setNote(text: string | null): void;
  /** Takes down the line an earlier save or open left. */
  clearFileNote?(): void;
  /** Whether a three-player solve can be opened (the three-way client is there). */
  threePlayers?: boolean;
  /**
   * Puts up the open's bar under the chosen file's name while the page reads its header (a three-player header
   * runs to megabytes of ranges, read for a second on a loaded machine); null takes it down when the open goes
   * no further. The steps that follow put up bars of their own. What it returns moves the bar: `done` bytes of
   * the header's `of` read.
   */
  openingFile?(name: string | null): ((done: number, of: number) => void) | undefined;
  /**
   * Puts up the save's bar under the chosen file's name at once, while the page writes the header (a
   * three-player header runs to megabytes of ranges, written aside for as long as a second on a loaded machine);
   * the save's own step then takes it over. null takes it down when the save goes no further. What it returns
   * moves the bar once the header is written.
   */
  savingFile?(name: string | null): (() => void) | undefined;
}

const NOT_SAVED = "The solve could not be saved: ";
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Saves the solve on screen; false when nothing was written (cancelled or failed). */
export async function saveSolve(t: SolveTarget, files: FileServices, compact: boolean, now = new Date()): Promise<boolean> {
  const config = t.solvedConfig;
  if (!t.hasSolve || !t.solvedDraft || !config) return false;
  try {
    const path = await files.chooseSaveFile(solveFileName(config));
    if (path === null) return false;
    // The header is written aside before the bar can show the file's size: an earlier save's "Saved …" or "The
    // save was cancelled" must not stand meanwhile as if it were this one's.
    t.clearFileNote?.();
    const written = t.savingFile?.(fileNameOf(path));
    // The three-way engine keeps no study-only form: its save is the full solve, and the header says so.
    const three = config.third !== undefined;
    const kept = compact && !three;
    const header = await solveHeaderBytesAside({
      config,
      draft: t.solvedDraft,
      compact: kept,
      iteration: t.progress?.iteration ?? 0,
      elapsedMs: t.progress?.elapsedMs ?? 0,
      savedAt: now.toISOString(),
    });
    written?.();
    // A solve can run to gigabytes: it goes from the engine to the file after the header, never through the page.
    return await t.saveTo(path, header, kept);
  } catch (e) {
    t.savingFile?.(null);
    // The three-way engine's own refusal already says so.
    const message = messageOf(e);
    t.setStepError(message.startsWith(NOT_SAVED) ? message : `${NOT_SAVED}${message}`);
    return false;
  }
}

/** The header of a saved solve chosen in the open dialog; null when cancelled or refused (the refusal shown). */
async function chooseSavedHeader(t: { setStepError(text: string | null): void; openingFile?: SolveTarget["openingFile"] }, files: FileServices) {
  let path: string | null = null;
  try {
    path = await files.chooseOpenFile();
    if (path === null) return null;
    const moved = t.openingFile?.(fileNameOf(path));
    return await readSolveHeader(path, (p, o, n) => files.readFile(p, o, n), moved);
  } catch (e) {
    if (path !== null) t.openingFile?.(null);
    t.setStepError(messageOf(e));
    return null;
  }
}

/** Reads a chosen saved solve's body through once; false when cancelled, or with the reason shown when it cannot be read. */
async function readChosenBody(t: { setStepError(text: string | null): void; readAhead: SolveTarget["readAhead"] },
  head: { path: string; name: string; offset: number }): Promise<boolean> {
  try {
    return await t.readAhead(head.path, head.offset, head.name);
  } catch (e) {
    t.setStepError(`${head.name} could not be read: ${messageOf(e)}`);
    return false;
  }
}

/** Opens a saved solve chosen in the open dialog in place of the solve on screen. */
export async function openSavedSolve(t: SolveTarget, files: FileServices): Promise<boolean> {
  const head = await chooseSavedHeader(t, files);
  if (head === null) return false;
  // Refused before the body is read: a three-player body can be large.
  if (isThreePlayerHeader(head.header) && !t.threePlayers) {
    t.openingFile?.(null);
    t.setStepError(THREE_PLAYERS_LATER);
    return false;
  }
  // The page reads no more than the header: the three-way engine opens a three-player block where it lies
  // in the file, and the desktop program hands a two-player body from the file to the engine.
  const at: SolveSource = { kind: "path", path: head.path, offset: head.offset };
  if (isThreePlayerHeader(head.header)) return handOver(t, head.header, at, head.name);
  if (!(await readChosenBody(t, head))) return false;
  return handOver(t, head.header, at, head.name);
}

/** The solve on screen stops and gives way to the opened one. */
function handOver(t: SolveTarget, header: SolveHeader, body: SolveSource, name: string): Promise<boolean> {
  t.stop();
  t.setStepError(null);
  t.setNote(null);
  const elapsed = typeof header.elapsedMs === "number" && Number.isFinite(header.elapsedMs) ? header.elapsedMs : 0;
  return t.openSolve(draftOfHeader(header), header.config, body, elapsed, name);
}

/** Opens a MonkerSolver turn save (study only). */
export async function openMonkerSave(t: SolveTarget, file: { name: string; bytes(): Promise<Uint8Array> }): Promise<boolean> {
  t.setStepError(null);
  let read;
  try {
    read = await t.readMonker(await file.bytes());
  } catch (e) {
    t.setStepError(`${fileNameOf(file.name)} could not be opened. ${messageOf(e)}`);
    return false;
  }
  t.stop();
  t.setNote(null);
  const draft = draftFromConfig(read.config as unknown as Record<string, unknown>);
  const ok = await t.openSolve(draft, read.config, read.snapshot, 0, file.name);
  if (ok) t.setNote(MONKER_NOTE);
  return ok;
}

/** Where a saved solve kept as the baseline lies: its body from the offset on, handed to the engine without the page. */
export type BaselineFile = { kind: "location"; path: string; offset: number };

export interface BaselineTarget {
  setStepError(text: string | null): void;
  openingFile?: SolveTarget["openingFile"];
  readAhead: SolveTarget["readAhead"];
  baselineFromFile(name: string, config: SpotDescription, iteration: number, file: BaselineFile): Promise<boolean>;
}

/** Opens a saved solve chosen in the open dialog as the baseline of the solve on screen. */
export async function openSavedBaseline(t: BaselineTarget, files: FileServices): Promise<boolean> {
  const head = await chooseSavedHeader(t, files);
  if (head === null) return false;
  const iteration = typeof head.header.iteration === "number" && Number.isFinite(head.header.iteration) ? head.header.iteration : 0;
  if (isThreePlayerHeader(head.header)) {
    // No body is read here, so no later step takes the header's bar over: it goes now.
    t.openingFile?.(null);
    return t.baselineFromFile(head.name, head.header.config, iteration, { kind: "location", path: head.path, offset: head.offset });
  }
  if (!(await readChosenBody(t, head))) return false;
  t.setStepError(null);
  return t.baselineFromFile(head.name, head.header.config, iteration, { kind: "location", path: head.path, offset: head.offset });
}
