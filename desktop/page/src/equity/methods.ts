// The two ways of working out equities: every completion of the board
// (exact), or random deals drawn from the players' weighted hands
// (sampled). Both are runs that work in chunks, so a worker can post a
// result between them and hear new messages.
import { OmahaScorer } from "./evaluator";

export const EXACT_LIMIT_BOARDS = 250_000;
export const EXACT_CHUNK_BOARDS = 2_000;
export const SAMPLED_CHUNK_DEALS = 500;
export const LEAST_DEALS_TO_STOP = 20_000;
export const MOST_REJECTED_BEFORE_FIRST = 20_000;
/** Half-width of the 95% interval, in percentage points, at which sampling may stop. */
export const STOP_HALF_WIDTH_POINTS = 0.1;

export const CANNOT_DEAL =
  "These hands cannot all be dealt at once: every way of dealing them shares a card.";

export interface EquityJob {
  board: number[];
  dead: number[];
  players: { cards: Uint8Array; weights: Float64Array }[];
}

export interface EquityResult {
  trials: number;
  equity: number[];
  win: number[];
  tie: number[];
  exact: boolean;
  done: boolean;
}

/** C(n, k) for the small counts of boards. */
export function choose(n: number, k: number): number {
  if (k < 0 || k > n) return 0;
  let r = 1;
  for (let i = 1; i <= k; i++) r = (r * (n - k + i)) / i;
  return Math.round(r);
}

/** The exact method applies when every player holds one hand and the boards left are few enough. */
export function exactBoards(job: EquityJob): number | null {
  if (!job.players.every((p) => p.weights.length === 1)) return null;
  const left = 52 - job.board.length - job.dead.length - 4 * job.players.length;
  const boards = choose(left, 5 - job.board.length);
  return boards <= EXACT_LIMIT_BOARDS ? boards : null;
}

/** Sums over deals, shared by both methods. */
class Tally {
  readonly equity: Float64Array;
  readonly win: Float64Array;
  readonly tie: Float64Array;
  readonly values: Int32Array;
  trials = 0;

  constructor(players: number) {
    this.equity = new Float64Array(players);
    this.win = new Float64Array(players);
    this.tie = new Float64Array(players);
    this.values = new Int32Array(players);
  }

  /** Shares the pot among the holders of the best of `values`. */
  share(): void {
    const n = this.values.length;
    let best = -1;
    let holders = 0;
    for (let p = 0; p < n; p++) {
      const v = this.values[p] ?? 0;
      if (v > best) {
        best = v;
        holders = 1;
      } else if (v === best) holders++;
    }
    const part = 1 / holders;
    for (let p = 0; p < n; p++) {
      if (this.values[p] !== best) continue;
      this.equity[p]! += part;
      if (holders === 1) this.win[p]!++;
      else this.tie[p]!++;
    }
    this.trials++;
  }

  result(exact: boolean, done: boolean): EquityResult {
    const n = this.trials;
    const per = (sums: Float64Array) => Array.from(sums, (s) => (n > 0 ? s / n : 0));
    return { trials: n, equity: per(this.equity), win: per(this.win), tie: per(this.tie), exact, done };
  }
}

export type RunStep = { kind: "result"; result: EquityResult } | { kind: "error"; text: string };

export interface EquityRun {
  /** Works one chunk; `done` once there is nothing left to do. */
  chunk(): void;
  readonly done: boolean;
  readonly error: string | null;
  result(): EquityResult;
}

/** Every completion of the board, in lexicographic order of the cards left. */
export class ExactRun implements EquityRun {
  private readonly scorer = new OmahaScorer();
  private readonly hands: Uint8Array[];
  private readonly tally: Tally;
  private readonly left: number[];
  private readonly board: Int32Array;
  private readonly fixed: number;
  /** Positions of the missing cards in `left`; null once every combination was dealt. */
  private positions: Int32Array | null;
  readonly error = null;

  constructor(job: EquityJob) {
    this.hands = job.players.map((p) => p.cards);
    this.tally = new Tally(job.players.length);
    const used = new Uint8Array(52);
    for (const c of [...job.board, ...job.dead]) used[c] = 1;
    for (const p of job.players) for (const c of p.cards) used[c] = 1;
    this.left = [];
    for (let c = 0; c < 52; c++) if (!used[c]) this.left.push(c);
    this.board = new Int32Array(5);
    job.board.forEach((c, i) => (this.board[i] = c));
    this.fixed = job.board.length;
    const missing = 5 - this.fixed;
    this.positions = missing <= this.left.length ? Int32Array.from({ length: missing }, (_, i) => i) : null;
  }

  get done(): boolean {
    return this.positions === null;
  }

  chunk(): void {
    const pos = this.positions;
    if (!pos) return;
    const m = pos.length, n = this.left.length;
    const values = this.tally.values;
    for (let b = 0; b < EXACT_CHUNK_BOARDS; b++) {
      for (let i = 0; i < m; i++) this.board[this.fixed + i] = this.left[pos[i] ?? 0] ?? 0;
      this.scorer.setBoard(this.board);
      for (let p = 0; p < this.hands.length; p++) values[p] = this.scorer.value(this.hands[p]!, 0);
      this.tally.share();
      // The last position advances first; one past the end carries leftwards.
      let i = m - 1;
      while (i >= 0 && (pos[i] ?? 0) === n - m + i) i--;
      if (i < 0) {
        this.positions = null;
        return;
      }
      pos[i]!++;
      for (let j = i + 1; j < m; j++) pos[j] = (pos[j - 1] ?? 0) + 1;
    }
  }

  result(): EquityResult {
    return this.tally.result(true, this.done);
  }
}

/** A source of uniform numbers in [0, 1). */
export type Random = () => number;

/** A small, fast generator (sfc32) seeded with four 32-bit words. */
export function seededRandom(seed: ArrayLike<number>): Random {
  let a = (seed[0] ?? 0) | 0, b = (seed[1] ?? 0) | 0, c = (seed[2] ?? 0) | 0, d = (seed[3] ?? 1) | 0;
  const next = () => {
    const t = (((a + b) | 0) + d) | 0;
    d = (d + 1) | 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) | 0;
    c = (c << 21) | (c >>> 11);
    c = (c + t) | 0;
    return (t >>> 0) / 4294967296;
  };
  for (let i = 0; i < 12; i++) next();
  return next;
}

/** Random deals: each player's hand by weight, then the missing board cards. */
export class SampledRun implements EquityRun {
  private readonly scorer = new OmahaScorer();
  private readonly hands: Uint8Array[];
  private readonly cumulative: Float64Array[];
  private readonly tally: Tally;
  private readonly drawn: Int32Array;
  private readonly board: Int32Array;
  private readonly fixedUsed: Uint8Array;
  private readonly used = new Uint8Array(52);
  private readonly selfStop: boolean;
  rejected = 0;
  error: string | null = null;
  private stopped = false;

  constructor(job: EquityJob, private readonly random: Random, selfStop: boolean) {
    this.hands = job.players.map((p) => p.cards);
    this.cumulative = job.players.map((p) => {
      const sums = new Float64Array(p.weights.length);
      let total = 0;
      p.weights.forEach((w, i) => (sums[i] = total += w));
      return sums;
    });
    this.tally = new Tally(job.players.length);
    this.drawn = new Int32Array(job.players.length);
    this.board = new Int32Array(5);
    job.board.forEach((c, i) => (this.board[i] = c));
    this.fixedUsed = new Uint8Array(52);
    for (const c of [...job.board, ...job.dead]) this.fixedUsed[c] = 1;
    this.fixed = job.board.length;
    this.selfStop = selfStop;
  }

  private readonly fixed: number;

  get done(): boolean {
    return this.stopped || this.error !== null;
  }

  chunk(): void {
    if (this.done) return;
    const used = this.used, players = this.hands.length, values = this.tally.values;
    for (let deal = 0; deal < SAMPLED_CHUNK_DEALS; deal++) {
      used.set(this.fixedUsed);
      let clash = false;
      for (let p = 0; p < players && !clash; p++) {
        const sums = this.cumulative[p]!;
        const x = this.random() * (sums[sums.length - 1] ?? 0);
        // The first hand whose cumulative weight exceeds x.
        let lo = 0, hi = sums.length - 1;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if ((sums[mid] ?? 0) > x) hi = mid;
          else lo = mid + 1;
        }
        this.drawn[p] = lo;
        const cards = this.hands[p]!;
        for (let i = 4 * lo; i < 4 * lo + 4; i++) {
          const c = cards[i] ?? 0;
          if (used[c]) clash = true;
          used[c] = 1;
        }
      }
      if (clash) {
        this.rejected++;
        if (this.tally.trials === 0 && this.rejected > MOST_REJECTED_BEFORE_FIRST) {
          this.error = CANNOT_DEAL;
          return;
        }
        continue;
      }
      for (let i = this.fixed; i < 5; i++) {
        let c = 0;
        do c = Math.floor(this.random() * 52);
        while (used[c]);
        used[c] = 1;
        this.board[i] = c;
      }
      this.scorer.setBoard(this.board);
      for (let p = 0; p < players; p++) values[p] = this.scorer.value(this.hands[p]!, 4 * (this.drawn[p] ?? 0));
      this.tally.share();
    }
    if (this.selfStop && meetsStoppingRule(this.tally.result(false, false))) this.stopped = true;
  }

  result(): EquityResult {
    return this.tally.result(false, this.stopped);
  }
}

/** The largest 95% half-width over the players, in percentage points. */
export function halfWidthPoints(result: EquityResult): number {
  const n = result.trials;
  if (n === 0) return Infinity;
  return Math.max(0, ...result.equity.map((p) => 196 * Math.sqrt((p * (1 - p)) / n)));
}

export function meetsStoppingRule(result: EquityResult): boolean {
  return result.trials >= LEAST_DEALS_TO_STOP && halfWidthPoints(result) <= STOP_HALF_WIDTH_POINTS;
}

/** The workers' latest results as one: trials added, each figure their trial-weighted mean. */
export function mergeResults(results: readonly (EquityResult | null)[]): EquityResult | null {
  const present = results.filter((r): r is EquityResult => r !== null);
  const first = present[0];
  if (!first) return null;
  const trials = present.reduce((n, r) => n + r.trials, 0);
  const mean = (pick: (r: EquityResult) => number[], p: number) =>
    trials > 0 ? present.reduce((s, r) => s + (pick(r)[p] ?? 0) * r.trials, 0) / trials : 0;
  const players = first.equity.length;
  const each = (pick: (r: EquityResult) => number[]) => Array.from({ length: players }, (_, p) => mean(pick, p));
  return {
    trials,
    equity: each((r) => r.equity),
    win: each((r) => r.win),
    tie: each((r) => r.tie),
    exact: first.exact,
    done: present.every((r) => r.done),
  };
}
