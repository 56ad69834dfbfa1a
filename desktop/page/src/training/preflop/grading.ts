// How a preflop answer is graded against the solution: the action's share of
// the hand's play first, then, for an action outside the mix, what it gives up
// in big blinds against the best action of the mix.

import type { Grade } from "../grading";

// The grades and their names are the postflop trainer's; only the notes speak of big blinds.
export { GRADES, GRADE_LABELS, type Grade } from "../grading";

export const GRADE_NOTES: Record<Grade, string> = {
  best: "The action the solve takes most often with this hand.",
  correct: "Part of the solve\u2019s mix with this hand.",
  inaccuracy: "The solve does not play the hand this way, though it costs under 0.05 bb.",
  mistake: "The solve does not play the hand this way.",
  blunder: "The solve does not play the hand this way, and it costs 0.25 bb or more.",
};

export const isGood = (g: Grade): boolean => g === "best" || g === "correct";

/** An action taken this often or more is part of the mix. */
export const MIX_SHARE = 0.05;
const TIE = 1e-6;
const SMALL_LOSS_BB = 0.05;
const BIG_LOSS_BB = 0.25;

/**
 * Grades choice `c` for one hand. `loss` is in big blinds, or null when the
 * solution keeps no value for the actions: such an answer is not priced, a
 * good one neither, so the average given up counts only answers that could
 * have given something up.
 */
export function gradeAnswer(freqs: ArrayLike<number>, values: ArrayLike<number> | null, c: number): { grade: Grade; loss: number | null } {
  let m = -Infinity;
  for (let a = 0; a < freqs.length; a++) m = Math.max(m, freqs[a] ?? 0);
  let priced = values !== null && values.length >= freqs.length;
  for (let a = 0; priced && a < freqs.length; a++) priced = Number.isFinite(values?.[a]);
  const f = freqs[c] ?? 0;
  if (f >= m - TIE) return { grade: "best", loss: priced ? 0 : null };
  if (f >= MIX_SHARE) return { grade: "correct", loss: priced ? 0 : null };
  if (!values || !priced) return { grade: "mistake", loss: null };
  let best = -Infinity;
  for (let a = 0; a < freqs.length; a++) {
    const fa = freqs[a] ?? 0;
    if (fa >= MIX_SHARE || fa >= m - TIE) best = Math.max(best, values[a] ?? -Infinity);
  }
  const d = Math.max(0, best - (values[c] ?? 0));
  return { grade: d < SMALL_LOSS_BB ? "inaccuracy" : d < BIG_LOSS_BB ? "mistake" : "blunder", loss: d };
}
