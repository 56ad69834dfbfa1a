// Finding a preflop decision that fits a drill, and dealing a hand that
// reaches it. Everything random comes from an injected uniform source in
// [0, 1), so tests replay a seed; the trainer passes Math.random.
import type { ClassTable, PreflopDecision } from "../../preflop/engine";

export type Random = () => number;
export type Fetch = (line: readonly number[]) => Promise<PreflopDecision>;

export type DrillId = "here" | "first-in" | "facing-open" | "bb-defence" | "facing-3bet" | "any";

export interface Drill {
  id: DrillId;
  title: string;
  note: string;
}

export const DRILLS: readonly Drill[] = [
  { id: "here", title: "This decision", note: "The decision on screen in Study, again and again." },
  { id: "first-in", title: "First in", note: "Everyone before you folded: open, limp or fold." },
  { id: "facing-open", title: "Facing an open", note: "Someone opened and it is folded to you." },
  { id: "bb-defence", title: "Big blind against an open", note: "Folded to an opener, then to you in the big blind." },
  { id: "facing-3bet", title: "Facing a 3-bet", note: "You opened and someone after you raised again." },
  { id: "any", title: "Anywhere", note: "A line as the solve plays it, stopped at one of its decisions." },
];

export interface Step {
  player: number;
  label: string;
}

export interface Scenario {
  path: number[];
  line: Step[];
  decision: PreflopDecision;
}

export const ATTEMPTS = 24;
export const MAX_FOLDS = 12;
export const MAX_STEPS = 40;
export const CACHE_LINES = 300;
/** The live solve moves on, so its decisions are fetched again after this long. */
export const LIVE_CACHE_MS = 20_000;

export const isRaise = (label: string): boolean => label.startsWith("Raise");

/** The seats offered for a drill: the big blind never opens, the first seat never faces an open. */
export function drillSeats(drill: DrillId, players: number): number[] {
  const all = Array.from({ length: players }, (_, i) => i);
  const bb = players - 1;
  if (drill === "first-in" || drill === "facing-3bet") return all.filter((s) => s !== bb);
  if (drill === "facing-open") return all.filter((s) => s !== 0);
  if (drill === "bb-defence") return [bb];
  return all;
}

export interface DecisionCache {
  get: Fetch;
  /** Requests sent to the source and answers given from the cache, for the figures. */
  stats: { requests: number; hits: number };
}

/**
 * Decisions by line. The live solve's entries go stale after 20 s; a file's
 * never do. A failed fetch leaves no entry, so the next ask tries again.
 */
export function decisionCache(fetch: Fetch, live: boolean, now: () => number = Date.now): DecisionCache {
  const entries = new Map<string, { at: number; value: Promise<PreflopDecision> }>();
  const stats = { requests: 0, hits: 0 };
  const get = (line: readonly number[]) => {
    const key = line.join(",");
    const entry = entries.get(key);
    const t = now();
    if (entry && (!live || t - entry.at < LIVE_CACHE_MS)) {
      stats.hits++;
      return entry.value;
    }
    entries.delete(key);
    stats.requests++;
    const value = fetch(line);
    const fresh = { at: t, value };
    entries.set(key, fresh);
    value.catch(() => {
      if (entries.get(key) === fresh) entries.delete(key);
    });
    // Map order is insertion order, so the first key is the oldest entry.
    while (entries.size > CACHE_LINES) entries.delete(entries.keys().next().value as string);
    return value;
  };
  return { get, stats };
}

const seatIn = (a: number, b: number, random: Random) => a + Math.min(b - a, Math.floor(random() * (b - a + 1)));

interface Walk {
  path: number[];
  line: Step[];
  decision: PreflopDecision;
}

async function take(w: Walk, i: number, get: Fetch): Promise<void> {
  w.line.push({ player: w.decision.player, label: w.decision.labels[i] ?? "" });
  w.path.push(i);
  w.decision = await get(w.path.slice());
}

async function foldTo(w: Walk, seat: number, get: Fetch): Promise<boolean> {
  for (let k = 0; k < MAX_FOLDS && w.decision.player !== seat; k++) {
    const i = w.decision.labels.indexOf("Fold");
    if (i < 0 || w.decision.children[i] !== "decision") return false;
    await take(w, i, get);
  }
  return w.decision.player === seat;
}

/** A raise that leads on, drawn by how often the solve takes it. */
function pickRaise(d: PreflopDecision, random: Random): number | null {
  const raises = d.labels.flatMap((l, i) => (isRaise(l) && d.children[i] === "decision" ? [i] : []));
  const total = raises.reduce((t, i) => t + (d.overall[i] ?? 0), 0);
  if (!(total > 0)) return null;
  let x = random() * total;
  for (const i of raises) {
    x -= d.overall[i] ?? 0;
    if (x < 0) return i;
  }
  return raises.find((i) => (d.overall[i] ?? 0) > 0) ?? null;
}

/** Any action, drawn by how often the solve takes it. */
function pickAction(d: PreflopDecision, random: Random): number | null {
  const total = d.overall.reduce((t, x) => t + x, 0);
  if (!(total > 0)) return null;
  let x = random() * total;
  for (let i = 0; i < d.overall.length; i++) {
    x -= d.overall[i] ?? 0;
    if (x < 0) return i;
  }
  return d.overall.length - 1;
}

async function attempt(drill: DrillId, seat: number | null, n: number, get: Fetch, random: Random): Promise<Scenario | null> {
  const bb = n - 1;
  // Seats are drawn before anything is fetched, so a drill that cannot fit costs no request.
  let s: number;
  if (drill === "first-in" || drill === "facing-3bet") {
    s = seat ?? seatIn(0, n - 2, random);
    if (s === bb) return null;
  } else if (drill === "facing-open" || drill === "bb-defence") {
    if (drill === "bb-defence" && seat !== null && seat !== bb) return null;
    s = drill === "bb-defence" ? bb : (seat ?? seatIn(1, bb, random));
    if (s < 1) return null;
  } else s = -1;
  const w: Walk = { path: [], line: [], decision: await get([]) };
  if (drill === "first-in") return (await foldTo(w, s, get)) ? w : null;
  if (drill === "facing-open" || drill === "bb-defence") {
    const opener = seatIn(0, s - 1, random);
    if (!(await foldTo(w, opener, get))) return null;
    const r = pickRaise(w.decision, random);
    if (r === null) return null;
    await take(w, r, get);
    return (await foldTo(w, s, get)) ? w : null;
  }
  if (drill === "facing-3bet") {
    if (!(await foldTo(w, s, get))) return null;
    const open = pickRaise(w.decision, random);
    if (open === null) return null;
    await take(w, open, get);
    const raiser = seatIn(s + 1, bb, random);
    if (!(await foldTo(w, raiser, get))) return null;
    const again = pickRaise(w.decision, random);
    if (again === null) return null;
    await take(w, again, get);
    return (await foldTo(w, s, get)) ? w : null;
  }
  // Anywhere: follow the solve's own play and stop at one of the points passed.
  const points: Scenario[] = [];
  for (let k = 0; k < MAX_STEPS; k++) {
    if (seat === null || w.decision.player === seat) points.push({ path: w.path.slice(), line: w.line.slice(), decision: w.decision });
    const i = pickAction(w.decision, random);
    if (i === null || w.decision.children[i] !== "decision") break;
    await take(w, i, get);
  }
  if (points.length === 0) return null;
  return points[Math.min(points.length - 1, Math.floor(random() * points.length))] ?? null;
}

/** A decision for the drill, or null after 24 attempts that found none. A source's refusal passes on. */
export async function findScenario(drill: Exclude<DrillId, "here">, seat: number | null, players: number, get: Fetch, random: Random): Promise<Scenario | null> {
  for (let k = 0; k < ATTEMPTS; k++) {
    const found = await attempt(drill, seat, players, get, random);
    if (found) return found;
  }
  return null;
}

/**
 * A class that gets here and that the filter lets through, drawn by reach x
 * size. Rounding can leave the subtraction short of zero: the last eligible
 * class is taken then.
 */
export function drawClass(reach: ArrayLike<number>, size: ArrayLike<number>, shown: (c: number) => boolean, random: Random): number | null {
  const count = Math.min(reach.length, size.length);
  let total = 0;
  let last = -1;
  for (let c = 0; c < count; c++) {
    const w = (reach[c] ?? 0) * (size[c] ?? 0);
    if (w > 0 && shown(c)) {
      total += w;
      last = c;
    }
  }
  if (last < 0 || !(total > 0)) return null;
  let x = random() * total;
  for (let c = 0; c <= last; c++) {
    const w = (reach[c] ?? 0) * (size[c] ?? 0);
    if (!(w > 0) || !shown(c)) continue;
    x -= w;
    if (x < 0) return c;
  }
  return last;
}

/** The class's four cards under one random relabelling of the suits, highest code first. */
export function dealCards(table: ClassTable, c: number, random: Random): number[] {
  const suits = [0, 1, 2, 3];
  for (let i = 3; i > 0; i--) {
    const j = Math.min(i, Math.floor(random() * (i + 1)));
    [suits[i], suits[j]] = [suits[j]!, suits[i]!];
  }
  const cards: number[] = [];
  for (let k = 0; k < 4; k++) {
    const card = table.cards[4 * c + k] ?? 0;
    cards.push((card & ~3) | suits[card & 3]!);
  }
  return cards.sort((a, b) => b - a);
}
