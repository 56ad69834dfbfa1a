// Preflop class weights as range text and range files: the engine's combination
// table is asked for here, and files go through the host's save dialog.
import { rangeTextFromTable, type ClassRangeFormat } from "../core/classRange";
import { chooseSaveFile, writeFile } from "../transport/files";
import { PREFLOP_OPS } from "../transport/operations";
import { postPreflop } from "../transport/postFrame";

let combos: Promise<Uint8Array> | null = null;

/** The combination table, asked for once per page; a failed request is asked again next time. */
export function combinationTable(): Promise<Uint8Array> {
  if (!combos) {
    combos = postPreflop(PREFLOP_OPS.combos);
    combos.catch(() => {
      combos = null;
    });
  }
  return combos;
}

export async function classRangeText(
  format: ClassRangeFormat,
  weights: ArrayLike<number>,
  values: ArrayLike<number> | null = null,
  decimals = 0,
): Promise<string> {
  return rangeTextFromTable(await combinationTable(), format, weights, values, decimals);
}

/** Saves class weights as a range file through the host's save dialog; null when cancelled. */
export async function saveClassRange(
  format: ClassRangeFormat,
  name: string,
  weights: ArrayLike<number>,
  values: ArrayLike<number> | null = null,
): Promise<string | null> {
  const text = await classRangeText(format, weights, values, 0);
  // The host's file services as the page finds them, so every save goes the same way as saveText's.
  const files = globalThis.quorvantaFiles ?? { chooseSaveFile, writeFile };
  const path = await files.chooseSaveFile(`${name}${format === "csv" ? ".csv" : ".txt"}`);
  if (path === null) return null;
  await files.writeFile(path, new Blob([text]));
  return path;
}
