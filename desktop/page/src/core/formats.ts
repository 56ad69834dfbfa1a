// Number formats of the study screens. Everything shown on screen writes a
// negative number with a true minus sign; files and the clipboard keep the
// ASCII hyphen, so they format with their own helpers.

export const MINUS = "\u2212";

/** Rounds to the nearest whole number, halves up. */
export const roundHalfUp = (x: number): number => Math.floor(x + 0.5);

/** A number's text with the on-screen minus sign; a value that shows as zero carries no sign. */
function signed(text: string): string {
  if (!text.startsWith("-")) return text;
  return /[1-9]/.test(text) ? MINUS + text.slice(1) : text.slice(1);
}

/**
 * `decimals` places, halves up, a comma between thousands, on-screen minus. The nudge makes a value
 * written as a decimal half (5.35, stored as 5.3499…) round up as it reads.
 */
export function fixedText(x: number, decimals: number): string {
  const f = 10 ** decimals;
  const rounded = Math.floor(x * f + 0.5 + 1e-9) / f;
  if (!Number.isFinite(rounded)) return signed(rounded.toFixed(decimals));
  return signed(rounded.toLocaleString("en-US", { minimumFractionDigits: decimals, maximumFractionDigits: decimals }));
}

/** Whole number with "en-US" separators, on-screen minus. */
export const groupedText = (x: number): string => signed(roundHalfUp(x).toLocaleString("en-US"));

/** Chips: rounded to hundredths, no trailing zeros. */
export const chipsText = (x: number): string => signed(String(roundHalfUp(x * 100) / 100));

/** A share as per cent: 0.374 reads 37.4%. */
export const percentText = (share: number, decimals = 1): string => fixedText(100 * share, decimals) + "%";

/** Combos: from 100 rounded with separators, below one decimal. */
export const combosFormat = (x: number): string => (Math.abs(x) >= 100 ? groupedText(x) : fixedText(x, 1));

/**
 * Thousandths of a chip, grouped as the facts' EV and the win rate are; an en
 * dash for no value. Screen only: no file or clipboard text uses it.
 */
export const mchipText = (x: number): string => (Number.isNaN(x) ? "–" : groupedText(1000 * x));

/** A value with its win rate: "2,140 mchip · 5.4 bb/100". */
export const winRateText = (x: number, bigBlind: number): string =>
  `${groupedText(1000 * x)} mchip · ${fixedText((100 * x) / bigBlind, 1)} bb/100`;

/** A change in points: +4, −3 or 0. */
export function pointsText(d: number): string {
  const r = roundHalfUp(100 * d);
  return r > 0 ? `+${r}` : r < 0 ? `${MINUS}${-r}` : "0";
}

/** A signed amount to `decimals` places: "+0.42", "−0.42", and "0.00" for what rounds to nothing (never "−0.00"). */
export function signedFixedText(x: number, decimals: number): string {
  const text = fixedText(x, decimals);
  return /[1-9]/.test(text) && !text.startsWith(MINUS) ? `+${text}` : text;
}

export type EvUnit = "mchip" | "pot";

export interface EvFormatter {
  unit: EvUnit;
  label: string;
  format: (x: number) => string;
  scale: number;
  tick: (x: number) => string;
}

/** Values in per cent of the starting pot, or (also for a pot of 0) thousandths of a chip. */
export function evFormatter(unit: EvUnit, pot: number): EvFormatter {
  if (unit === "pot" && pot > 0)
    return {
      unit: "pot",
      label: "% of pot",
      format: (x) => (Number.isNaN(x) ? "–" : fixedText((100 * x) / pot, 1) + "%"),
      scale: 100 / pot,
      tick: (x) => signed(String(roundHalfUp((100 * x) / pot))) + "%",
    };
  return { unit: "mchip", label: "mchip", format: mchipText, scale: 1000, tick: (x) => groupedText(1000 * x) };
}
