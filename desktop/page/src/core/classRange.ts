// Preflop class weights as range text, over the preflop engine's combination
// table: every four-card hand as four ascending card codes and its u16 class.
// The table itself is asked of the engine in preflop/classRangeFiles.ts.
import { cardText } from "./cards";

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

// Each table byte's card as two character codes, as `cardText` writes it.
const CARD_CODES = Array.from({ length: 256 }, (_, code) => {
  const t = cardText(code);
  return [t.charCodeAt(0), t.charCodeAt(1)] as const;
});

/**
 * The "ppt" text of `rangeTextFromTable` (the same characters), as ASCII bytes. Made for a preflop line's
 * whole-deck ranges: written as strings, each of a hundred thousand hands and more left a handful of small
 * strings behind, tens of megabytes for the collector a range, and the text then had to be copied to the page.
 * The bytes are handed over whole (transferred) and read as text once.
 */
export function pptRangeBytes(table: Uint8Array, weights: ArrayLike<number>, decimals: number): Uint8Array {
  let out = new Uint8Array(1 << 20);
  let n = 0;
  const view = new DataView(table.buffer, table.byteOffset, table.byteLength);
  for (let at = 0; at + ROW_BYTES <= table.length; at += ROW_BYTES) {
    const weight = weights[view.getUint16(at + 4, true)] ?? 0;
    if (!(weight > 0)) continue;
    const value = round(weight * 100, decimals);
    if (!(value > 0)) continue;
    const written = String(value);
    // A comma, a hand of eight characters, "@" and the value.
    if (n + written.length + 10 > out.length) {
      const grown = new Uint8Array(out.length * 2 + written.length);
      grown.set(out.subarray(0, n));
      out = grown;
    }
    if (n > 0) out[n++] = 44;
    for (let k = 3; k >= 0; k--) {
      const card = CARD_CODES[table[at + k] ?? 0] ?? [63, 63];
      out[n++] = card[0];
      out[n++] = card[1];
    }
    out[n++] = 64;
    for (let i = 0; i < written.length; i++) out[n++] = written.charCodeAt(i);
  }
  return out.slice(0, n);
}
