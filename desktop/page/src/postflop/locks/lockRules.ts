// The rules behind the lock and profile popovers: the entries a lock opens
// with, when typed entries may be sent, the play styles, and the preview of
// a profile at one decision (the same rewrite the engine applies).
import type { Profile } from "../../solver/protocol";
import type { ActionKind } from "../node";

/** A decision's lock state as the engine's node facts give it; anything unreadable reads as free. */
export interface LockState {
  locked: boolean;
  /** The frequencies the range is held to; empty when it is not held. */
  aim: number[];
  aimable: boolean;
  profiled: boolean;
  /** The play a profile started from; empty when none. */
  aimBase: number[];
}

const finiteList = (v: unknown): number[] =>
  Array.isArray(v) && v.length > 0 && v.every((x) => typeof x === "number" && Number.isFinite(x)) ? (v as number[]) : [];

export function readLockState(meta: Record<string, unknown>): LockState {
  return {
    // The three-way reader gives a boolean; a count of locked hands means the same when above 0.
    locked: meta.locked === true || (typeof meta.locked === "number" && meta.locked > 0),
    aim: finiteList(meta.aim),
    aimable: meta.aimable === true,
    profiled: meta.profiled === true,
    aimBase: finiteList(meta.aimBase),
  };
}

/**
 * Fractions as whole per cents that add up to exactly 100: each rounded, and
 * the first of the largest rounded entries takes what the rounding lost or won.
 */
export function wholePercents(fractions: readonly number[]): number[] {
  const out = fractions.map((f) => (Number.isFinite(f) ? Math.max(0, Math.round(100 * f)) : 0));
  if (out.length === 0) return out;
  let first = 0;
  for (let i = 1; i < out.length; i++) if ((out[i] ?? 0) > (out[first] ?? 0)) first = i;
  out[first] = (out[first] ?? 0) + 100 - out.reduce((a, b) => a + b, 0);
  return out;
}

const typedNumber = (text: string): number => (text.trim() === "" ? NaN : Number(text));

export interface EntriesCheck {
  /** The sum of the entries that are numbers, rounded to hundredths. */
  total: number;
  valid: boolean;
  /** The entries as fractions in action order, when valid. */
  fractions: number[] | null;
}

/** Lock entries in per cent: valid when each is a finite number of at least 0 and they sum to 100 within 0.01. */
export function checkEntries(texts: readonly string[]): EntriesCheck {
  const values = texts.map(typedNumber);
  const sum = values.reduce((a, v) => a + (Number.isFinite(v) ? v : 0), 0);
  const valid = values.length > 0 && values.every((v) => Number.isFinite(v) && v >= 0) && Math.abs(sum - 100) <= 0.01;
  return { total: Math.round(sum * 100) / 100, valid, fractions: valid ? values.map((v) => v / 100) : null };
}

export const totalText = (check: EntriesCheck): string => `Total ${check.total}%${check.valid ? "" : ": must add up to 100"}`;

export interface ProfilePreset {
  name: string;
  note: string;
  profile: Profile;
}

export const PROFILE_PRESETS: readonly ProfilePreset[] = [
  { name: "Calling station", note: "Rarely folds, seldom raises, bets less", profile: { fold: 0.4, raise: 0.5, bet: 0.8, betMin: 0, raiseMin: 0 } },
  { name: "Loose-passive", note: "Folds little, raises and bets little", profile: { fold: 0.6, raise: 0.4, bet: 0.6, betMin: 0, raiseMin: 0 } },
  { name: "Nit", note: "Folds a lot, raises and bets little", profile: { fold: 1.4, raise: 0.6, bet: 0.7, betMin: 0, raiseMin: 0 } },
  {
    name: "Maniac",
    note: "Folds little, raises and bets far more, even where the solver would not",
    profile: { fold: 0.7, raise: 2, bet: 1.6, betMin: 0.3, raiseMin: 0.1 },
  },
  {
    name: "Tight-aggressive regular",
    note: "Folds a little more, raises and bets a little more",
    profile: { fold: 1.15, raise: 1.1, bet: 1.05, betMin: 0, raiseMin: 0 },
  },
  {
    name: "Loose-aggressive regular",
    note: "Folds less, raises and bets more, some even where the solver would not",
    profile: { fold: 0.85, raise: 1.3, bet: 1.25, betMin: 0.15, raiseMin: 0.05 },
  },
];

export const PROFILE_KEYS = ["fold", "raise", "bet", "betMin", "raiseMin"] as const;
export type ProfileKey = (typeof PROFILE_KEYS)[number];

export const PROFILE_FIELDS: readonly { key: ProfileKey; label: string; help: string; largest: number }[] = [
  { key: "fold", label: "Folding to bets", help: "Folding when facing a bet or raise, as a share of the solver's folding", largest: 10 },
  { key: "raise", label: "Raising", help: "Raising when facing a bet or raise, all sizes together, as a share of the solver's raising", largest: 10 },
  { key: "bet", label: "Betting", help: "Betting when checked to or first to act, all sizes together, as a share of the solver's betting", largest: 10 },
  { key: "betMin", label: "Bets at least", help: "Betting at least this often, as a share of the range, even where the solver never bets", largest: 1 },
  {
    key: "raiseMin",
    label: "Raises at least",
    help: "Raising at least this often when facing a bet, as a share of the range, even where the solver never raises",
    largest: 1,
  },
];

export const PROFILE_RANGE_TEXT = "Shares go from 0% to 1,000%, minimums from 0% to 100%.";

/** The first preset whose five numbers each lie within 0.0001 of the profile's, else "Custom". */
export function styleName(profile: Profile): string {
  const found = PROFILE_PRESETS.find((p) => PROFILE_KEYS.every((k) => Math.abs(p.profile[k] - profile[k]) <= 0.0001));
  return found ? found.name : "Custom";
}

export type ProfileTexts = Record<ProfileKey, string>;

export const profileTexts = (p: Profile): ProfileTexts =>
  // Per cent, without the float noise of 1.15 × 100.
  Object.fromEntries(PROFILE_KEYS.map((k) => [k, String(Math.round(p[k] * 1e6) / 1e4)])) as ProfileTexts;

/** The boxes as a profile, or null while any is not a number from 0 to its largest. */
export function readProfile(texts: ProfileTexts): Profile | null {
  const out: Partial<Profile> = {};
  for (const f of PROFILE_FIELDS) {
    const v = typedNumber(texts[f.key]);
    if (!Number.isFinite(v) || v < 0 || v > 100 * f.largest) return null;
    out[f.key] = v / 100;
  }
  return out as Profile;
}

/**
 * A decision's frequencies under a profile, starting from the solver's. Facing
 * a bet (there is a fold) the profile scales folding and raising and the call
 * takes the rest; otherwise it scales betting and the check takes the rest.
 */
export function previewProfile(kinds: readonly ActionKind[], solver: readonly number[], p: Profile): number[] {
  const out = kinds.map((_, i) => solver[i] ?? 0);
  const share = (which: ActionKind, amount: number) => {
    const idx = kinds.flatMap((k, i) => (k === which ? [i] : []));
    const total = idx.reduce((a, i) => a + (solver[i] ?? 0), 0);
    for (const i of idx) out[i] = total > 0 ? (amount * (solver[i] ?? 0)) / total : amount / idx.length;
  };
  const sumOf = (which: ActionKind) => kinds.reduce((a, k, i) => a + (k === which ? (solver[i] ?? 0) : 0), 0);
  const fold = kinds.indexOf("fold");
  if (fold >= 0) {
    let f = (solver[fold] ?? 0) * p.fold;
    let rz = Math.max(sumOf("raise") * p.raise, kinds.includes("raise") ? p.raiseMin : 0);
    if (f + rz > 1) {
      const s = f + rz;
      f /= s;
      rz /= s;
    }
    out[fold] = f;
    share("raise", rz);
    const call = kinds.indexOf("call");
    if (call >= 0) out[call] = 1 - f - rz;
  } else {
    const b = Math.min(1, Math.max(sumOf("bet") * p.bet, kinds.includes("bet") ? p.betMin : 0));
    share("bet", b);
    const check = kinds.indexOf("check");
    if (check >= 0) out[check] = 1 - b;
  }
  return kinds.map((k, i) => ((k === "fold" || k === "call" || k === "check") && (out[i] ?? 0) < 0 ? 0 : (out[i] ?? 0)));
}

/** A share in the profile table: one decimal below 10% (above 0), else whole. */
export function tablePercent(share: number): string {
  const pct = 100 * share;
  return pct > 0 && pct < 10 ? `${pct.toFixed(1)}%` : `${Math.round(pct)}%`;
}

/** "<seat>: <style name>" per profiled seat, joined by " · "; empty when no seat has one. */
export function profilesText(profiles: readonly (Profile | null)[], names: readonly string[]): string {
  return profiles.flatMap((p, seat) => (p ? [`${names[seat] ?? `Seat ${seat + 1}`}: ${styleName(p)}`] : [])).join(" · ");
}

export const handsText = (n: number): string => `${n.toLocaleString("en-US")} ${n === 1 ? "hand" : "hands"}`;

/** The lock button's words. */
export function lockButtonText(state: LockState, lockedHands: number): string {
  if (state.locked || state.aim.length > 0) return "Locked";
  if (lockedHands > 0) return `${lockedHands.toLocaleString("en-US")} locked`;
  return "Lock";
}

/** The popover's title, in order of precedence. */
export function lockTitle(state: LockState, lockedHands: number, seat: string): string {
  if (state.locked) return `${seat}'s play here is locked`;
  if (state.aim.length > 0 && state.profiled) return `${seat}'s range here is held by their profile`;
  if (state.aim.length > 0) return `${seat}'s range here is held to set frequencies`;
  if (lockedHands > 0) return `${lockedHands.toLocaleString("en-US")} of ${seat}'s hands are locked here`;
  return `Lock ${seat}'s play here`;
}

export const LOCK_FAILED = "The lock could not be changed: ";
export const NO_MEASURE_LOCK = "Wait for the measurement to finish";
export const THREE_WAY_FLOP_ONLY =
  "In three-way spots only decisions on the flop can be locked: on the turn and river hands are grouped.";
export const THREE_WAY_NO_RANGE =
  "In three-way spots hands are locked one by one: the range cannot be held to frequencies with the solver picking the hands.";
export const BUCKETED_NO_RANGE =
  "Here hands share their play with similar hands on other boards, so the range cannot be held to frequencies. Solve this turn exactly to do that.";
