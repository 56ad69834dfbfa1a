// Drawing hands in proportion to their weights. The source of uniform draws
// in [0, 1) is passed in, so tests can repeat a draw.

export type Uniform = () => number;

/** The running sums of the weights, for drawing many times from one list. */
export function cumulative(weights: ArrayLike<number>): Float64Array {
  const sums = new Float64Array(weights.length);
  let total = 0;
  for (let i = 0; i < weights.length; i++) {
    total += weights[i] ?? 0;
    sums[i] = total;
  }
  return sums;
}

/**
 * Index of the first entry whose running sum reaches x, x drawn in [0, total):
 * a binary search, so a draw from 10,000s of hands costs a few steps. A weight
 * of 0 is never picked; -1 when the total is 0.
 */
export function drawCumulative(sums: Float64Array, random: Uniform): number {
  const n = sums.length;
  const total = n > 0 ? (sums[n - 1] ?? 0) : 0;
  if (!(total > 0)) return -1;
  const x = random() * total;
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    // Strictly above x, so that an entry of weight 0 (same sum as its neighbour) is passed over.
    if ((sums[mid] ?? 0) > x) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/**
 * Draws an index with probability proportional to its weight among the
 * eligible ones, by subtracting weights from x in order; -1 when no eligible
 * weight is above 0. When rounding leaves x above 0 after the last weight,
 * the last eligible entry with weight is taken rather than none.
 */
export function drawBySubtraction(weights: ArrayLike<number>, eligible: (i: number) => boolean, random: Uniform): number {
  let total = 0;
  for (let i = 0; i < weights.length; i++) {
    const w = weights[i] ?? 0;
    if (w > 0 && eligible(i)) total += w;
  }
  if (!(total > 0)) return -1;
  let x = random() * total;
  let last = -1;
  for (let i = 0; i < weights.length; i++) {
    const w = weights[i] ?? 0;
    if (!(w > 0) || !eligible(i)) continue;
    last = i;
    x -= w;
    if (x <= 0) return i;
  }
  return last;
}
