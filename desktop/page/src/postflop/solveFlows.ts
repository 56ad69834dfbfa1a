// Saving the solve on screen to a file and opening saved solves and
// MonkerSolver turn saves, through the desktop program's file services.
import type { Draft, SpotDescription } from "../core/spot";
import type { Progress } from "../solver/protocol";
import {
  draftFromConfig,
  draftOfHeader,
  fileNameOf,
  isThreePlayerHeader,
  readSolve,
  readSolveHeader,
  readWhole,
  solveFileName,
  solveHeaderBytes,
  type SolveHeader,
} from "./files";

export const THREE_PLAYERS_LATER = "Three-player solves cannot be opened in this version yet.";
export const MONKER_NOTE =
  "Opened from MonkerSolver. Its save holds one action for each group of hands on the river, so a river frequency may show 100% where the solve mixed; the turn is exact.";

export interface FileServices {
  chooseSaveFile(name: string): Promise<string | null>;
  writeFile(path: string, blob: Blob): Promise<void>;
  chooseOpenFile(): Promise<string | null>;
  readFile(path: string, offset: number, length: number): Promise<Uint8Array>;
}

/** Where a three-player solve lies in its file: the engine reads it from there itself. */
export interface SolveLocation {
  path: string;
  offset: number;
}

/** What the flows need of the workspace. */
export interface SolveTarget {
  solvedDraft: Draft | null;
  solvedConfig: SpotDescription | null;
  hasSolve: boolean;
  progress: Progress | null;
  stop(): void;
  saveSnapshot(compact: boolean): Promise<Uint8Array>;
  /** Has the engine write the header bytes, then the three-player solve on screen, to the path. */
  saveTo(path: string, header: Uint8Array): Promise<void>;
  readMonker(file: Uint8Array): Promise<{ config: SpotDescription; iterations: number; snapshot: Uint8Array }>;
  /** A two-player solve comes as its body's bytes, a three-player one as where it lies. */
  openSolve(draft: Draft, config: SpotDescription, body: Uint8Array | SolveLocation, elapsedMs: number, name: string): Promise<boolean>;
  setStepError(text: string | null): void;
  setNote(text: string | null): void;
  /** Whether a three-player solve can be opened (the three-way client is there). */
  threePlayers?: boolean;
}

const NOT_SAVED = "The solve could not be saved: ";
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const blobOf = (parts: Uint8Array[]) => new Blob(parts as BlobPart[], { type: "application/octet-stream" });

/** Saves the solve on screen; false when nothing was written (cancelled or failed). */
export async function saveSolve(t: SolveTarget, files: FileServices, compact: boolean, now = new Date()): Promise<boolean> {
  const config = t.solvedConfig;
  if (!t.hasSolve || !t.solvedDraft || !config) return false;
  try {
    const path = await files.chooseSaveFile(solveFileName(config));
    if (path === null) return false;
    // The three-way engine keeps no study-only form: its save is the full solve, and the header says so.
    const three = config.third !== undefined;
    const kept = compact && !three;
    const header = solveHeaderBytes({
      config,
      draft: t.solvedDraft,
      compact: kept,
      iteration: t.progress?.iteration ?? 0,
      elapsedMs: t.progress?.elapsedMs ?? 0,
      savedAt: now.toISOString(),
    });
    // A three-player solve can run to gigabytes: the engine writes it after the header, so it never passes through the page.
    if (three) await t.saveTo(path, header);
    else await files.writeFile(path, blobOf([header, await t.saveSnapshot(kept)]));
    return true;
  } catch (e) {
    // The three-way engine's own refusal already says so.
    const message = messageOf(e);
    t.setStepError(message.startsWith(NOT_SAVED) ? message : `${NOT_SAVED}${message}`);
    return false;
  }
}

/** The header of a saved solve chosen in the open dialog; null when cancelled or refused (the refusal shown). */
async function chooseSavedHeader(t: { setStepError(text: string | null): void }, files: FileServices) {
  try {
    const path = await files.chooseOpenFile();
    return path === null ? null : await readSolveHeader(path, (p, o, n) => files.readFile(p, o, n));
  } catch (e) {
    t.setStepError(messageOf(e));
    return null;
  }
}

/** The whole file of a chosen saved solve; null with the reason shown when it cannot be read. */
async function readChosenBody(t: { setStepError(text: string | null): void }, files: FileServices,
  head: { path: string; name: string }): Promise<Uint8Array | null> {
  try {
    return await readWhole(head.path, (p, o, n) => files.readFile(p, o, n));
  } catch (e) {
    t.setStepError(`${head.name} could not be read: ${messageOf(e)}`);
    return null;
  }
}

/** Opens a saved solve chosen in the open dialog in place of the solve on screen. */
export async function openSavedSolve(t: SolveTarget, files: FileServices): Promise<boolean> {
  const head = await chooseSavedHeader(t, files);
  if (head === null) return false;
  // Refused before the body is read: a three-player body can be large.
  if (isThreePlayerHeader(head.header) && !t.threePlayers) {
    t.setStepError(THREE_PLAYERS_LATER);
    return false;
  }
  // The engine opens a three-player block where it lies in the file: the page reads no more than the header.
  if (isThreePlayerHeader(head.header)) return handOver(t, head.header, { path: head.path, offset: head.offset }, head.name);
  const bytes = await readChosenBody(t, files, head);
  if (bytes === null) return false;
  let solve;
  try {
    solve = readSolve(bytes);
  } catch (e) {
    t.setStepError(messageOf(e));
    return false;
  }
  return handOver(t, solve.header, solve.body, head.name);
}

/** The solve on screen stops and gives way to the opened one. */
function handOver(t: SolveTarget, header: SolveHeader, body: Uint8Array | SolveLocation, name: string): Promise<boolean> {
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

/** Where a saved solve kept as the baseline comes from: the whole file, or a three-player block read by the engine. */
export type BaselineFile = { kind: "bytes"; bytes: Uint8Array } | { kind: "location"; path: string; offset: number };

export interface BaselineTarget {
  setStepError(text: string | null): void;
  baselineFromFile(name: string, config: SpotDescription, iteration: number, file: BaselineFile): Promise<boolean>;
}

/** Opens a saved solve chosen in the open dialog as the baseline of the solve on screen. */
export async function openSavedBaseline(t: BaselineTarget, files: FileServices): Promise<boolean> {
  const head = await chooseSavedHeader(t, files);
  if (head === null) return false;
  const iteration = typeof head.header.iteration === "number" && Number.isFinite(head.header.iteration) ? head.header.iteration : 0;
  if (isThreePlayerHeader(head.header))
    return t.baselineFromFile(head.name, head.header.config, iteration, { kind: "location", path: head.path, offset: head.offset });
  const bytes = await readChosenBody(t, files, head);
  if (bytes === null) return false;
  t.setStepError(null);
  return t.baselineFromFile(head.name, head.header.config, iteration, { kind: "bytes", bytes });
}
