// Preflop class weights as range text, over the preflop engine's combination
// table: every four-card hand as four ascending card codes and its u16 class.
import { cardText } from "./cards";
import { chooseSaveFile, writeFile } from "../transport/files";
import { postPreflop } from "../transport/postFrame";

const OP_COMBOS = 53;
const ROW_BYTES = 6;

export type ClassRangeFormat = "ppt" | "csv";

const round = (value: number, places: number) => {
  const scale = 10 ** places;
  return Math.round(value * scale) / scale;
};

/** The range text of class weights over a combination table. */
export function rangeTextFromTable(
  table: Uint8Array,
  format: ClassRangeFormat,
  weights: ArrayLike<number>,
  values: ArrayLike<number> | null = null,
  decimals = 0,
): string {
  const out: string[] = [];
  const view = new DataView(table.buffer, table.byteOffset, table.byteLength);
  for (let at = 0; at + ROW_BYTES <= table.length; at += ROW_BYTES) {
    const cls = view.getUint16(at + 4, true);
    const weight = weights[cls] ?? 0;
    if (!(weight > 0)) continue;
    // Highest code first, as hands are written everywhere in the page.
    const hand = cardText(table[at + 3] ?? 0) + cardText(table[at + 2] ?? 0) + cardText(table[at + 1] ?? 0) + cardText(table[at] ?? 0);
    if (format === "ppt") {
      const value = round(weight * 100, decimals);
      if (value > 0) out.push(`${hand}@${value}`);
    } else {
      if (weight < 0.00005) continue;
      const value = values ? values[cls] : undefined;
      const tail = value !== undefined && Number.isFinite(value) ? `,${value.toFixed(4)}` : "";
      out.push(`${hand},${round(weight, 4)}${tail}\n`);
    }
  }
  return format === "ppt" ? out.join(",") : out.join("");
}

let combos: Promise<Uint8Array> | null = null;

/** The combination table, asked for once per page; a failed request is asked again next time. */
export function combinationTable(): Promise<Uint8Array> {
  if (!combos) {
    combos = postPreflop(OP_COMBOS);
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
