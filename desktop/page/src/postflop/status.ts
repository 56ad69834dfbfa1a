// The Postflop status bar's words and figures, apart from the view.
import { ACCURACY_PRESETS, type Texture } from "../core/spot";
import type { Progress } from "../solver/protocol";

export type StatusWord = "Measuring" | "Solving" | "Stopping" | "Solved" | "Finished" | "Stopped";

/**
 * After Stop, until the worker says the solve has stopped: what the engine is finishing (an iteration or a check of
 * the exploitability cannot end early without changing what the solve computes) and how far it is, when it says.
 */
export interface StopSeen {
  on: "iteration" | "check" | null;
  done: number;
  total: number;
}

/**
 * The stopping text in two pieces: what is finishing, and how far it is (": 39 %", or "…" while that is unknown).
 * The bar gives way on the first and never on the second, so a narrow window still shows the figure.
 */
export function stoppingParts(seen: StopSeen): { what: string; far: string } {
  if (seen.on === null) return { what: "Stopping", far: "…" };
  // The check after the last iteration is its own long wait on a large spot: the bar names it rather than an
  // iteration that is over.
  const what = seen.on === "iteration" ? "Stopping after this iteration" : "Measuring the solve before it stops";
  if (seen.total <= 0) return { what, far: "…" };
  return { what, far: `: ${Math.min(99, Math.floor((100 * seen.done) / seen.total))} %` };
}

export function stoppingText(seen: StopSeen): string {
  const { what, far } = stoppingParts(seen);
  return what + far;
}

/**
 * While a solve runs, what the engine's notes say it is on: an iteration or the check after it, how far, and the
 * solving time as it stood at that note. A long iteration (a minute on a full-range spot) otherwise leaves the bar
 * as it was when the iteration began.
 */
export interface Working {
  on: "iteration" | "check";
  done: number;
  total: number;
  /** The iterations finished when the note came: the running one is the next. */
  iteration: number;
  solvingMs: number;
  /** How long the check has run, when its start was seen (it begins with a part it does not count, and notes none). */
  checkMs?: number | null;
}

/**
 * The words of what runs, and how far it is, in two pieces as the stopping text is; the iteration's number goes
 * with how far it is, which a narrow bar keeps whole.
 */
export function workingParts(w: Working): { what: string; far: string } {
  const what = w.on === "iteration" ? "Solving iteration" : "Measuring the solve";
  const which = w.on === "iteration" ? ` ${(w.iteration + 1).toLocaleString("en-US")}` : "";
  // A check's notes come far apart on a large spot: its own time moves between them.
  const seconds = w.on === "check" && w.checkMs != null ? `${(w.checkMs / 1000).toFixed(1)} s` : null;
  if (w.total <= 0) return { what, far: seconds ? `… ${seconds}` : `${which}…` };
  return { what, far: `${which}: ${Math.min(99, Math.floor((100 * w.done) / w.total))} %${seconds ? ` · ${seconds}` : ""}` };
}

export interface SolveFacts {
  progress: Progress | null;
  pot: number;
  targetPct: number;
  /** The iteration count at which the current run ends, when known. */
  iterationTarget: number | null;
  abstracted: boolean;
  /** The solving time to show while it runs on past the last progress record (a long iteration), when known. */
  solvingMs?: number | null;
}

export const exploitabilityPct = (f: SolveFacts): number | null =>
  f.progress?.exploitability != null && f.pot > 0 ? (100 * f.progress.exploitability) / f.pot : null;

export function isSolved(f: SolveFacts): boolean {
  const pct = exploitabilityPct(f);
  return pct !== null && pct <= f.targetPct && (f.progress?.offTarget == null || f.progress.offTarget <= 1);
}

export function statusWord(f: SolveFacts): StatusWord {
  const p = f.progress;
  if (p?.measuring) return "Measuring";
  if (p?.running) return "Solving";
  if (isSolved(f)) return "Solved";
  if (f.iterationTarget !== null && p && p.iteration >= f.iterationTarget) return "Finished";
  return "Stopped";
}

export const pctText = (pct: number): string => (pct < 0.01 ? "<0.01" : pct.toFixed(2)) + "%";

export function timeLeftText(seconds: number): string {
  return seconds < 90 ? `${Math.max(1, Math.round(seconds))} s` : `${Math.round(seconds / 60)} min`;
}

/** "1 iteration", "1,000 iterations". */
export const iterationsText = (n: number): string => `${n.toLocaleString("en-US")} ${n === 1 ? "iteration" : "iterations"}`;

/**
 * " at 9 iterations" when the exploitability shown was measured at an earlier iteration than the count beside it,
 * else "": a figure of the first iteration must not read as that of the ninth.
 */
export function measuredAtText(p: Progress | null): string {
  if (!p || p.exploitability == null || p.measuredAt == null || p.measuredAt === p.iteration) return "";
  return ` at ${iterationsText(p.measuredAt)}`;
}

/** The same for the range values, which a check takes beside the exploitability (or without it, on a flop). */
export function evAtText(p: Progress | null): string {
  if (!p || p.ev == null || p.evAt == null || p.evAt === p.iteration) return "";
  return ` at ${iterationsText(p.evAt)}`;
}

/** What a figure that is not known reads: "measuring…" only while a measurement can bring it. */
export const unknownFigureText = (p: Progress | null): string => (p?.running || p?.measuring ? "measuring…" : "not measured");

export function detailText(f: SolveFacts): string {
  const p = f.progress;
  if (!p) return "";
  const solvingMs = p.running && f.solvingMs != null ? Math.max(p.elapsedMs, f.solvingMs) : p.elapsedMs;
  let text = `${iterationsText(p.iteration)} · ${(solvingMs / 1000).toFixed(1)} s`;
  const target = f.iterationTarget;
  if (p.running && target !== null && p.iteration > 0 && p.iteration < target)
    text += ` · at most ${timeLeftText(((target - p.iteration) * p.elapsedMs) / p.iteration / 1000)} left`;
  return text;
}

export interface KeepSolvingItem {
  /** Target in per cent of the pot; 0 runs the limit without a target. */
  targetPct: number;
  title: string;
  note: string;
}

/**
 * The "Keep solving" menu: the accuracy presets below the current
 * exploitability, then the plain run of the limit; null for a plain button.
 */
export function keepSolvingItems(pct: number | null, limit: number, abstracted: boolean, resumable: boolean): KeepSolvingItem[] | null {
  if (pct === null || abstracted || !resumable) return null;
  const below = ACCURACY_PRESETS.filter((p) => p.targetPct < pct);
  if (below.length === 0) return null;
  return [
    ...below.map((p) => ({ targetPct: p.targetPct, title: `${p.label}: to ${p.targetPct}%`, note: "Stops when it gets there." })),
    { targetPct: 0, title: `${limit.toLocaleString("en-US")} more iterations`, note: "Runs them all, or until you stop it." },
  ];
}

/** When to stop a flop solve, told beside the figure that shows it. */
export function flopMovedTitle(settling: { since: number; iteration: number; turnChange: number | null }): string {
  return `How much the flop play changed between iterations ${settling.since} and ${settling.iteration}${settling.turnChange !== null ? ", and of the turn play," : ""} (the last three tenths of the solve). Lower means less change to come. On six test flops with the default settings the solve came within about 5% of its final exploitability after 450 to 900 iterations, while this figure read 2% to 3.5%: around there, stopping loses little. With Large or Perfect texture the turn keeps improving after the flop has settled. It says nothing of the abstraction's cost, which Measure shows.`;
}

/**
 * How the solve groups hands, as the footer names it, or null for a solve that keeps every hand apart. A
 * three-player solve has no buckets or texture of its own: it ranks hands into strength levels drawn from the
 * bucket count, keeping every river apart only with the perfect texture.
 */
export function groupingText(d: { buckets: number; texture: Texture; turnExact: boolean }, players: number, abstracted: boolean): string | null {
  if (players === 3)
    return `Three players, ${Math.min(28, d.buckets)} strength levels on the turn and ${Math.min(127, 2 * d.buckets)} on the river${d.texture === "perfect" ? ", every river apart" : ""}`;
  if (!abstracted) return null;
  return `${d.buckets} buckets, ${d.texture} texture${d.turnExact ? ", exact turn" : ""}`;
}

type Deviation = NonNullable<Progress["deviation"]>;

/** A share of the pot: two decimals below 10 %, one from there. */
const potShareText = (amount: number, pot: number): string => {
  const pct = pot > 0 ? (100 * amount) / pot : 0;
  return `${pct.toFixed(pct < 10 ? 2 : 1)}%`;
};

/**
 * The three-player measure in the bar: per seat the least it could win by deviating (the found gain less two
 * errors, as a share of the pot), or "none found" where the gain does not clear its error.
 */
export function deviationText(d: Deviation, names: readonly string[], pot: number, iteration: number): string {
  const seats = d.seats.map((s, i) => {
    const name = names[i] ?? `Seat ${i + 1}`;
    return s.error !== null && s.gain > 2 * s.error ? `${name} at least ${potShareText(s.gain - 2 * s.error, pot)}` : `${name} none found`;
  });
  const head = d.running ? `searching for gains from deviating, ${Math.round(d.seconds)} s: ` : "gains from deviating: ";
  return `${head}${seats.join(" · ")}${!d.running && d.at !== iteration ? ` at ${d.at.toLocaleString("en-US")} iterations` : ""}`;
}

/** The measure's title: what was found, how long it searched, and why the figure is a floor. */
export function deviationTitle(d: Deviation, names: readonly string[], gainText: (chips: number) => string): string {
  const found = d.seats
    .map((s, i) => `${names[i] ?? `Seat ${i + 1}`} ${gainText(s.gain)} ${s.error !== null ? `±${gainText(s.error)}` : "–"}`)
    .join(", ");
  return `Found gains: ${found}, in ${Math.round(d.seconds)} s of searching. This is a floor of what a player could win by deviating while the other two keep to the solution, within the solve's grouping of hands: a longer search may find more, so compare it between solves measured for the same time.`;
}
