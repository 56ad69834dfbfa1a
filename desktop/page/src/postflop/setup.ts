// The setup drawer's rules apart from its markup: size presets and their
// storage, the rake entries, the thread choices and the texts that depend
// on numbers.
import { parseCards } from "../core/cards";
import { ACCURACY_PRESETS, RAKE_PRESETS, type Draft, type StreetSizes } from "../core/spot";
import { readStored, removeStored, writeStored } from "../core/storage";
import { memoryText } from "../core/memoryLine";

export interface SizePreset {
  name: string;
  sizes: StreetSizes[][];
}

const everywhere = (bet: string, raise: string): StreetSizes[][] =>
  [0, 1].map(() => [0, 1, 2].map(() => ({ bet, raise })));

export const BUILT_IN_PRESETS: readonly SizePreset[] = [
  { name: "Half pot and pot, pot raise", sizes: everywhere("50, 100", "100") },
  { name: "Pot bet, pot raise", sizes: everywhere("100", "100") },
  { name: "Third, two thirds and pot, pot raise", sizes: everywhere("33, 66, 100", "100") },
  { name: "Third and three quarters, pot raise", sizes: everywhere("33, 75", "100") },
];

const isStreet = (v: unknown): v is StreetSizes =>
  typeof v === "object" && v !== null && typeof (v as StreetSizes).bet === "string" && typeof (v as StreetSizes).raise === "string";

/** The user's presets; anything unreadable reads as none, and only well-formed entries are kept. */
export function readPresets(): SizePreset[] {
  try {
    const value: unknown = JSON.parse(readStored("presets.v1") ?? "[]");
    if (!Array.isArray(value)) return [];
    return value.filter(
      (p): p is SizePreset =>
        typeof p === "object" &&
        p !== null &&
        typeof p.name === "string" &&
        Array.isArray(p.sizes) &&
        p.sizes.length === 2 &&
        p.sizes.every((player: unknown) => Array.isArray(player) && player.length === 3 && player.every(isStreet)),
    );
  } catch {
    return [];
  }
}

export function writePresets(list: readonly SizePreset[]): void {
  if (list.length === 0) removeStored("presets.v1");
  else writeStored("presets.v1", JSON.stringify(list));
}

const plain = (text: string) => text.replace(/\s+/g, "").replace(/,+$/, "");

export function sizesMatch(a: readonly StreetSizes[][], b: readonly StreetSizes[][]): boolean {
  return [0, 1].every((p) =>
    [0, 1, 2].every((s) => {
      const x = a[p]?.[s];
      const y = b[p]?.[s];
      return x !== undefined && y !== undefined && plain(x.bet) === plain(y.bet) && plain(x.raise) === plain(y.raise);
    }),
  );
}

/** The first preset whose sizes are the draft's, built-in ones first. */
export function matchingPreset(sizes: readonly StreetSizes[][], own: readonly SizePreset[]): { preset: SizePreset; own: boolean } | null {
  const builtIn = BUILT_IN_PRESETS.find((p) => sizesMatch(p.sizes, sizes));
  if (builtIn) return { preset: builtIn, own: false };
  const mine = own.find((p) => sizesMatch(p.sizes, sizes));
  return mine ? { preset: mine, own: true } : null;
}

/** Saving replaces the user's preset of that name and appends the copy at the end. */
export function savePreset(list: readonly SizePreset[], name: string, sizes: readonly StreetSizes[][]): SizePreset[] {
  const copy = sizes.map((player) => player.map((s) => ({ bet: s.bet, raise: s.raise })));
  return [...list.filter((p) => p.name !== name), { name, sizes: copy }];
}

/** A number with at most two decimals. */
export const upToTwo = (x: number): string => String(Math.round(x * 100) / 100);
const chipWord = (x: number) => (x === 1 ? "chip" : "chips");

export function rakeEntryText(preset: (typeof RAKE_PRESETS)[number], bigBlind: number): string {
  const cap = preset.capBb * bigBlind;
  return `${preset.label} (${preset.note}): ${upToTwo(preset.pct)}%, cap ${upToTwo(preset.capBb)} bb = ${upToTwo(cap)} ${chipWord(cap)}`;
}

export function rakeExplanation(draft: Pick<Draft, "rakePct" | "rakeCap" | "bigBlind">): string {
  const bb = draft.bigBlind > 0 ? draft.bigBlind : 1;
  const units = "Pot, stacks and cap are in chips; EVs while studying are in mchip, 1,000 to a chip.";
  if (!(draft.rakePct > 0)) return `No rake: the two range values add up to the pot. ${units}`;
  const capped =
    draft.rakeCap > 0
      ? `at most ${upToTwo(draft.rakeCap)} ${chipWord(draft.rakeCap)} = ${upToTwo(draft.rakeCap / bb)} bb`
      : "with no cap";
  return `${upToTwo(draft.rakePct)}% of the final pot, ${capped} at a big blind of ${upToTwo(bb)} ${chipWord(bb)}. ${units}`;
}

/** The thread select: automatic (one less than the cores), then 1 up to every logical core. */
export function threadChoices(cores: number): { value: number; label: string }[] {
  const n = Math.max(1, cores);
  const out = [{ value: 0, label: `Automatic (${Math.max(1, n - 1)})` }];
  for (let t = 1; t <= n; t++) out.push({ value: t, label: t === 1 ? "1, no threads" : String(t) });
  return out;
}

export { memoryText };

/** The size a turn-in-buckets build needs, as the rebuild button says it. */
export const rebuildSizeText = memoryText;

export function boardHint(board: string): string {
  const cards = parseCards(board) ?? [];
  if (cards.length < 3) return "Pick at least three cards";
  const street = ["Flop", "Turn", "River"][Math.min(cards.length, 5) - 3] ?? "River";
  return `${street} · solving from the ${street.toLowerCase()}`;
}

/** Streets shown in the sizes table (0 flop, 1 turn, 2 river): from the start street on. */
export function sizeStreets(boardCards: number): number[] {
  return boardCards <= 3 ? [0, 1, 2] : boardCards === 4 ? [1, 2] : [2];
}

export const accuracyPreset = (targetPct: number) => ACCURACY_PRESETS.find((p) => p.targetPct === targetPct) ?? null;

/**
 * The engine names the two players of a heads-up spot "first-to-act" and
 * "second-to-act" in its sentences (the range it refused, say); the page
 * names them by their seats, as everywhere else.
 */
export function withSeatNames(message: string, names: readonly string[]): string {
  return message
    .replace(/\bfirst-to-act\b/g, names[0] ?? "OOP")
    .replace(/\bsecond-to-act\b/g, names[1] ?? "IP");
}
