// How an answer compares with the solution: the five grades, the rule that
// gives one, and the solver's own play written out for a review line.

export const GRADES = ["best", "correct", "inaccuracy", "mistake", "blunder"] as const;
export type Grade = (typeof GRADES)[number];

export const GRADE_LABELS: Record<Grade, string> = {
  best: "Best play",
  correct: "Correct",
  inaccuracy: "Inaccuracy",
  mistake: "Mistake",
  blunder: "Blunder",
};

export const GRADE_NOTES: Record<Grade, string> = {
  best: "The action the solver takes most often with this hand.",
  correct: "Part of the solver’s mix with this hand.",
  inaccuracy: "The solver rarely or never does this, though it costs little.",
  mistake: "The solver does not play this hand this way.",
  blunder: "The solver does not play this hand this way.",
};

/** An action counts as part of the solver's mix from this share. */
export const MIX_SHARE = 0.05;
/** Shares this close to the largest count as tied with it. */
export const TIE = 1e-6;
/** Loss as a share of the pot below which a miss is an inaccuracy, then a mistake. */
export const INACCURACY_SHARE = 0.01;
export const MISTAKE_SHARE = 0.05;

export const isGood = (grade: Grade): boolean => grade === "best" || grade === "correct";

export interface Graded {
  grade: Grade;
  /** Chips the answer gives up against the best action the solver uses. */
  loss: number;
}

/** Grades the choice of action `choice` for a hand with these frequencies and action values (chips) in a pot. */
export function gradeAnswer(frequencies: ArrayLike<number>, values: ArrayLike<number>, choice: number, pot: number): Graded {
  let top = 0;
  for (let a = 0; a < frequencies.length; a++) top = Math.max(top, frequencies[a] ?? 0);
  const f = frequencies[choice] ?? 0;
  if (f >= top - TIE) return { grade: "best", loss: 0 };
  if (f >= MIX_SHARE) return { grade: "correct", loss: 0 };
  let best = -Infinity;
  for (let a = 0; a < frequencies.length; a++) {
    const fa = frequencies[a] ?? 0;
    if (fa >= MIX_SHARE || fa >= top - TIE) best = Math.max(best, values[a] ?? 0);
  }
  const loss = Math.max(0, best - (values[choice] ?? 0));
  // A pot of 0 has nothing to share out: any loss there counts in full.
  const share = pot > 0 ? loss / pot : loss > 0 ? Infinity : 0;
  const grade: Grade = share < INACCURACY_SHARE ? "inaccuracy" : share < MISTAKE_SHARE ? "mistake" : "blunder";
  return { grade, loss };
}

/** The solver's play for a hand: actions in its mix (or tied with the top), most often first, "Bet 50% (62%)": the
 * share in brackets, so a pot-share label and its frequency never read as one doubled size. */
export function solverText(labels: readonly string[], frequencies: ArrayLike<number>): string {
  let top = 0;
  for (let a = 0; a < labels.length; a++) top = Math.max(top, frequencies[a] ?? 0);
  return labels
    .map((label, a) => ({ label, share: frequencies[a] ?? 0 }))
    .filter((x) => x.share >= MIX_SHARE || x.share >= top - TIE)
    .sort((x, y) => y.share - x.share)
    .map((x) => `${x.label} (${Math.floor(100 * x.share + 0.5)}%)`)
    .join(", ");
}
