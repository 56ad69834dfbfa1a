// A postflop spot as the three-way engine takes it, and the page's path in
// the engine's two lists.
import type { SpotDescription } from "../core/spot";

export interface ThreeWayConfig {
  players: number;
  board: string;
  pot: number;
  stack: number;
  ranges: string[];
  postflop: { streets: { bet: number[]; raise: number[] }[]; maxRaises: number; allinThreshold: number };
  rake: { percent: number; cap: number };
  grades: { turn: number; river: number; everyRiver: boolean };
  precision: "half";
}

/** Strength levels when the spot names none. */
const DEFAULT_BUCKETS = 28;

/**
 * Sizes above the pot are capped at the pot, as the heads-up tree caps them (the three-way engine refuses them
 * instead); a size the cap makes equal to another is kept once.
 */
function potCapped(sizes: readonly number[]): number[] {
  return [...new Set(sizes.map((s) => Math.min(100, s)))];
}

export function threeWayConfig(spot: SpotDescription): ThreeWayConfig {
  const b = spot.abstraction?.buckets ?? DEFAULT_BUCKETS;
  return {
    players: 3,
    board: spot.board,
    pot: Math.round((spot.pot / spot.bigBlind) * 100),
    stack: Math.round((spot.stack / spot.bigBlind) * 100),
    ranges: [spot.ranges[0] ?? "", spot.ranges[1] ?? "", spot.third?.range ?? ""],
    postflop: {
      streets: (spot.sizes[0] ?? []).map((s) => ({ bet: potCapped(s.bet), raise: potCapped(s.raise) })),
      maxRaises: spot.maxRaises,
      allinThreshold: spot.allinThreshold,
    },
    rake: { percent: spot.rakePct, cap: spot.rakeCap / spot.bigBlind },
    grades: { turn: Math.min(28, b), river: Math.min(127, 2 * b), everyRiver: spot.abstraction?.texture === "perfect" },
    precision: "half",
  };
}

/** Action steps as they are and 0 for each dealt card (step -(c+1)), then the dealt cards in order. */
export function splitPath(path: readonly number[]): { actions: number[]; cards: number[] } {
  const actions: number[] = [];
  const cards: number[] = [];
  for (const step of path) {
    if (step >= 0) actions.push(step);
    else {
      actions.push(0);
      cards.push(-step - 1);
    }
  }
  return { actions, cards };
}

export const pathKey = (path: readonly number[]): string => path.join(",");
