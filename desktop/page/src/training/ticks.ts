// Axis ticks of a share chart whose top follows the data.

/** The least top of the axis, so that a run of near-perfect sessions still shows a scale. */
const LEAST_TOP = 0.01;
const STEPS = [1, 2, 2.5, 5, 10];

export interface Ticks {
  step: number;
  ticks: number[];
}

/**
 * Ticks from 0 for values up to `largest`: a quarter of the top rounded up to
 * 1, 2, 2.5 or 5 times a power of ten, for as long as a tick does not pass the
 * top by more than half a step.
 */
export function shareTicks(largest: number): Ticks {
  const top = Math.max(Number.isFinite(largest) ? largest : 0, LEAST_TOP);
  const q = top / 4;
  const power = 10 ** Math.floor(Math.log10(q));
  // A small allowance keeps q itself when it is a round step that floats a hair above.
  const step = (STEPS.map((m) => m * power).find((s) => s >= q * (1 - 1e-9)) ?? 10 * power);
  const ticks: number[] = [];
  for (let i = 0; i * step <= top + step / 2 + 1e-12; i++) ticks.push(Number((i * step).toPrecision(12)));
  return { step, ticks };
}

/** A tick's label: per cent with up to two decimals, "0.5%", "2.25%", "10%". */
export const tickText = (share: number): string => `${Number((100 * share).toFixed(2))}%`;
