// The solve on screen beside a baseline: which hand and action on one side is
// which on the other, the four sections' figures, and the rounding of a
// decision's play whose cost the baseline then shows. No DOM, no state.
import { combosFormat, MINUS, percentText, pointsText, type EvFormatter } from "../../core/formats";
import { classList, classTable, type Grouping } from "../../core/handClasses";
import type { NodeRecord } from "../../solver/protocol";
import { type ActionInfo, type NodeMeta, rangeFrequencies } from "../node";
import { iterationsText } from "../status";
import { classSums } from "../study";

/** What the workspace keeps of the baseline solve. */
export interface Baseline {
  /** Shown after "Comparing with ". */
  label: string;
  /** The baseline's hands per player, four card codes each. */
  hands: Uint8Array[];
  /** Board keys: the baseline's own, and the one of the solve it is set beside. */
  board: string;
  against: string;
}

/** One side of the comparison at the point on screen. */
export interface Side {
  node: NodeRecord;
  meta: NodeMeta;
  hands: Uint8Array[];
  /** Per player: 1 for a hand in the range here that passes the filter. */
  masks: Uint8Array[];
}

// ---------------------------------------------------------------------------
// Matching

/** A hand's four cards sorted from the highest code down, packed base 52. */
export function handKey(hands: Uint8Array, h: number): number {
  let a = hands[4 * h] ?? 0;
  let b = hands[4 * h + 1] ?? 0;
  let c = hands[4 * h + 2] ?? 0;
  let d = hands[4 * h + 3] ?? 0;
  // A sorting network of five compare-swaps: no array per hand.
  if (a < b) [a, b] = [b, a];
  if (c < d) [c, d] = [d, c];
  if (a < c) [a, c] = [c, a];
  if (b < d) [b, d] = [d, b];
  if (b < c) [b, c] = [c, b];
  return ((a * 52 + b) * 52 + c) * 52 + d;
}

/** For each hand on screen, the index of the same hand in the baseline's list, or -1. */
export function matchHands(now: Uint8Array, base: Uint8Array): Int32Array {
  const n = now.length >> 2;
  const m = base.length >> 2;
  const out = new Int32Array(n);
  // The common case, one range solved twice, lists the hands in one order: one pass, no map.
  let same = n === m;
  for (let h = 0; h < n && same; h++) same = handKey(now, h) === handKey(base, h);
  if (same) {
    for (let h = 0; h < n; h++) out[h] = h;
    return out;
  }
  const index = new Map<number, number>();
  for (let h = 0; h < m; h++) index.set(handKey(base, h), h);
  for (let h = 0; h < n; h++) out[h] = index.get(handKey(now, h)) ?? -1;
  return out;
}

/** Both sides are decisions of one player. */
export const sameDecision = (now: NodeMeta, base: NodeMeta): boolean =>
  now.kind === "decision" && base.kind === "decision" && now.player === base.player;

export interface ActionMatch {
  /** Per action on screen: the baseline's action of the same kind and amount, or -1. */
  toBase: number[];
  /** Baseline actions no action on screen matches. */
  onlyBase: number[];
}

export function matchActions(now: NodeMeta, base: NodeMeta): ActionMatch {
  if (!sameDecision(now, base)) return { toBase: now.actions.map(() => -1), onlyBase: [] };
  const toBase = now.actions.map((a) => base.actions.findIndex((b) => b.kind === a.kind && b.amount === a.amount));
  const onlyBase = base.actions.map((_, i) => i).filter((i) => !toBase.includes(i));
  return { toBase, onlyBase };
}

// ---------------------------------------------------------------------------
// Texts

export type Tone = "good" | "warn" | "";

const ZERO_TEXTS = ["0", "0.0", "0%", "0.0%"];

/** A change in the EV unit: signed unless it reads as zero, "–" for no value. */
export function changeText(change: number, ev: EvFormatter): { text: string; tone: Tone } {
  if (Number.isNaN(change)) return { text: "–", tone: "" };
  const plain = ev.format(Math.abs(change));
  if (ZERO_TEXTS.includes(plain)) return { text: plain, tone: "" };
  return change > 0 ? { text: `+${plain}`, tone: "good" } : { text: `${MINUS}${plain}`, tone: "warn" };
}

/** Whole per cent, "–" for no value. */
export const wholePercent = (share: number): string => (Number.isNaN(share) ? "–" : percentText(share, 0));

/** The label of a baseline kept from the solve on screen. */
export function keptLabel(iteration: number, locked: number, at: Date): string {
  const lockText = locked > 0 ? `, ${locked} ${locked === 1 ? "decision" : "decisions"} locked` : "";
  const two = (n: number) => String(n).padStart(2, "0");
  return `this solve at ${iterationsText(iteration)}${lockText}, kept at ${two(at.getHours())}:${two(at.getMinutes())}`;
}

/** "The baseline was solved on …": the two boards, each as cards when it reads as cards. */
export function differentBoardsText(baseBoard: string, board: string): string {
  return `The baseline was solved on ${baseBoard}, this spot on ${board}. Hands play differently on another board, so the two cannot be set side by side. Keep this solve as the baseline instead, or open a saved solve of ${board}.`;
}

// ---------------------------------------------------------------------------
// Values here

/** Reach × mass weighted mean value of the masked hands; NaN when none has a value. */
export function rangeValue(node: NodeRecord, player: number, mask: Uint8Array): number {
  const reach = node.reach[player];
  const mass = node.mass[player];
  const ev = node.ev[player];
  if (!reach || !mass || !ev) return NaN;
  let weighted = 0;
  let weights = 0;
  for (let h = 0; h < reach.length; h++) {
    const v = ev[h] ?? NaN;
    if (!mask[h] || Number.isNaN(v)) continue;
    const w = (reach[h] ?? 0) * (mass[h] ?? 0);
    weighted += w * v;
    weights += w;
  }
  return weights > 0 ? weighted / weights : NaN;
}

export interface ValueRow {
  player: number;
  base: number;
  now: number;
  change: number;
}

export function valuesHere(now: Side, base: Side): ValueRow[] {
  const players = Math.min(now.node.reach.length, base.node.reach.length);
  return Array.from({ length: players }, (_, p) => {
    const b = rangeValue(base.node, p, base.masks[p] ?? new Uint8Array(0));
    const n = rangeValue(now.node, p, now.masks[p] ?? new Uint8Array(0));
    return { player: p, base: b, now: n, change: n - b };
  });
}

// ---------------------------------------------------------------------------
// How the range plays

export interface PlayRow {
  label: string;
  color: string;
  /** NaN when the range is empty; null when the action is not there. */
  base: number | null;
  now: number | null;
  /** Points, "" when one side lacks the action. */
  change: string;
}

const freqs = (side: Side, actor: number): number[] => {
  const f = rangeFrequencies(side.node, actor, side.meta.actions.length, side.masks[actor] ?? new Uint8Array(0));
  return f.actions.map((a) => (f.total > 0 ? a.frequency : NaN));
};

/** Per action on screen then per action only in the baseline: the range's frequency on each side. */
export function rangePlay(now: Side, base: Side, infos: ActionInfo[], baseInfos: ActionInfo[], match: ActionMatch): PlayRow[] {
  const actor = now.meta.player;
  const fNow = freqs(now, actor);
  const fBase = freqs(base, actor);
  const rows: PlayRow[] = infos.map((info, a) => {
    const m = match.toBase[a] ?? -1;
    const b = m >= 0 ? (fBase[m] ?? NaN) : null;
    const n = fNow[a] ?? NaN;
    return { label: info.label, color: info.color, base: b, now: n, change: b === null || Number.isNaN(b) || Number.isNaN(n) ? "" : pointsText(n - b) };
  });
  for (const m of match.onlyBase) {
    const info = baseInfos[m];
    rows.push({ label: info?.label ?? "", color: info?.color ?? "", base: fBase[m] ?? NaN, now: null, change: "" });
  }
  return rows;
}

// ---------------------------------------------------------------------------
// By kind of hand

export interface ClassRow {
  id: number;
  label: string;
  hint: string;
  combosBase: number;
  combosNow: number;
  /** Same decision only: per action on screen, its share of the class on each side. */
  playBase: number[] | null;
  playNow: number[] | null;
  valueBase: number;
  valueNow: number;
}

/** The shown seat's classes on each side, with that side's own board and scores. */
export function classRows(now: Side, base: Side, seat: number, grouping: Grouping, match: ActionMatch | null): ClassRow[] {
  const table = classTable(grouping);
  const acting = match !== null;
  const sideSums = (side: Side) => {
    const list = classList(side.hands[seat] ?? new Uint8Array(0), side.meta.board, side.node.score[seat] ?? new Uint32Array(0), grouping);
    return classSums(side.node, seat, side.masks[seat] ?? new Uint8Array(0), list, table.length, acting ? side.meta.actions.length : 0);
  };
  const sNow = sideSums(now);
  const sBase = sideSums(base);
  const nNow = acting ? now.meta.actions.length : 0;
  const nBase = acting ? base.meta.actions.length : 0;
  const rows: ClassRow[] = [];
  table.forEach((c, id) => {
    const cb = sBase.combos[id] ?? 0;
    const cn = sNow.combos[id] ?? 0;
    if (!(cb > 0) && !(cn > 0)) return;
    const value = (s: typeof sNow) => ((s.weight[id] ?? 0) > 0 ? (s.value[id] ?? 0) / (s.weight[id] ?? 1) : NaN);
    rows.push({
      id,
      label: c.label,
      hint: c.hint,
      combosBase: cb,
      combosNow: cn,
      playNow: match ? Array.from({ length: nNow }, (_, a) => (cn > 0 ? (sNow.plays[id * nNow + a] ?? 0) / cn : 0)) : null,
      playBase: match
        ? match.toBase.map((m) => (m >= 0 && cb > 0 ? (sBase.plays[id * nBase + m] ?? 0) / cb : 0))
        : null,
      valueBase: value(sBase),
      valueNow: value(sNow),
    });
  });
  return rows;
}

/** "Check 40% → 55%, Bet 33% 60% → 45%": the play bars' title. */
export function playTitle(infos: ActionInfo[], then: number[], now: number[]): string {
  return infos.map((a, i) => `${a.label} ${percentText(then[i] ?? 0, 0)} → ${percentText(now[i] ?? 0, 0)}`).join(", ");
}

export const combosChange = (then: number, now: number): string => `${combosFormat(then)} → ${combosFormat(now)}`;

// ---------------------------------------------------------------------------
// Hands that changed most

export const SHOWN_HANDS = 40;
export type HandRanking = "play" | "value";

export interface HandRow {
  hand: number;
  baseHand: number;
  /** Same decision only: per action on screen, the play on each side. */
  playBase: number[] | null;
  playNow: number[] | null;
  moved: number;
  valueBase: number;
  valueNow: number;
}

export interface ChangedHands {
  rows: HandRow[];
  total: number;
}

/**
 * The shown seat's hands on screen that the baseline holds too, ranked by how
 * far their play moved (weighted by reach now) or by their value's change;
 * the first 40. One pass over the hands keeps the best 40 in a small sorted
 * list, so a flop's range costs no sort of every hand.
 */
export function changedHands(now: Side, base: Side, seat: number, handMatch: Int32Array, match: ActionMatch | null, ranking: HandRanking): ChangedHands {
  const reachNow = now.node.reach[seat] ?? new Float32Array(0);
  const reachBase = base.node.reach[seat] ?? new Float32Array(0);
  const evNow = now.node.ev[seat] ?? new Float32Array(0);
  const evBase = base.node.ev[seat] ?? new Float32Array(0);
  const mask = now.masks[seat] ?? new Uint8Array(0);
  const byPlay = match !== null && ranking === "play";
  const n = reachNow.length;
  const nb = reachBase.length;
  const nNow = now.meta.actions.length;
  const sNow = now.node.strategy;
  const sBase = base.node.strategy;
  const moved = (h: number, b: number): number => {
    if (!match) return 0;
    let diff = 0;
    let baseSum = 0;
    for (let a = 0; a < nNow; a++) {
      const m = match.toBase[a] ?? -1;
      const x = m >= 0 ? (sBase[m * nb + b] ?? 0) : 0;
      baseSum += x;
      diff += Math.abs((sNow[a * n + h] ?? 0) - x);
    }
    return (diff + Math.max(0, 1 - baseSum)) / 2;
  };
  const topKey: number[] = [];
  const topTie: number[] = [];
  const topHand: number[] = [];
  let total = 0;
  for (let h = 0; h < n; h++) {
    const b = handMatch[h] ?? -1;
    if (!mask[h] || b < 0 || !((reachBase[b] ?? 0) > 0)) continue;
    total++;
    let key: number;
    let tie = 0;
    if (byPlay) {
      const mv = moved(h, b);
      key = mv * (reachNow[h] ?? 0);
      tie = mv;
    } else {
      const vn = evNow[h] ?? NaN;
      const vb = evBase[b] ?? NaN;
      if (Number.isNaN(vn) || Number.isNaN(vb)) {
        total--;
        continue;
      }
      key = Math.abs(vn - vb);
    }
    if (topKey.length === SHOWN_HANDS) {
      const last = topKey.length - 1;
      if (key < topKey[last]! || (key === topKey[last]! && tie <= topTie[last]!)) continue;
    }
    let i = topKey.length;
    while (i > 0 && (key > topKey[i - 1]! || (key === topKey[i - 1]! && tie > topTie[i - 1]!))) i--;
    topKey.splice(i, 0, key);
    topTie.splice(i, 0, tie);
    topHand.splice(i, 0, h);
    if (topKey.length > SHOWN_HANDS) {
      topKey.pop();
      topTie.pop();
      topHand.pop();
    }
  }
  const rows = topHand.map((h): HandRow => {
    const b = handMatch[h] ?? 0;
    return {
      hand: h,
      baseHand: b,
      playNow: match ? Array.from({ length: nNow }, (_, a) => sNow[a * n + h] ?? 0) : null,
      playBase: match ? match.toBase.map((m) => (m >= 0 ? (sBase[m * nb + b] ?? 0) : 0)) : null,
      moved: moved(h, b),
      valueBase: evBase[b] ?? NaN,
      valueNow: evNow[h] ?? NaN,
    };
  });
  return { rows, total };
}

export function changedHandsText(shown: number, total: number, ranking: HandRanking): string {
  const what = ranking === "play" ? "play moved most, counting common hands more" : "value moved most";
  return `The ${shown} of ${total.toLocaleString("en-US")} hands at this point whose ${what}.`;
}

// ---------------------------------------------------------------------------
// The cost of rounding

export type Units = 4 | 2 | 1;

export const ROUNDINGS: { units: Units; label: string }[] = [
  { units: 4, label: "quarters (0, 25, 50, 75, 100%)" },
  { units: 2, label: "halves (0, 50, 100%)" },
  { units: 1, label: "one action per hand" },
];

/** Counts of units per action (largest remainder); they add up to `units`. */
export function roundUnits(entries: ArrayLike<number>, units: number): number[] {
  const k = entries.length;
  const clean = Array.from({ length: k }, (_, a) => Math.max(0, entries[a] ?? 0) || 0);
  const total = clean.reduce((x, y) => x + y, 0);
  const counts = new Array<number>(k).fill(0);
  if (k === 0) return counts;
  if (!(total > 0)) {
    counts[0] = units;
    return counts;
  }
  const rest = new Array<number>(k);
  let left = units;
  for (let a = 0; a < k; a++) {
    const share = (clean[a]! / total) * units;
    counts[a] = Math.floor(share + 1e-9);
    rest[a] = share - counts[a]!;
    left -= counts[a]!;
  }
  // Ties go to the lower action: a stable sort by remainder, largest first.
  const order = rest.map((_, a) => a).sort((x, y) => rest[y]! - rest[x]! || x - y);
  for (let i = 0; i < left && i < k; i++) counts[order[i]!]!++;
  return counts;
}

export const roundStrategy = (entries: ArrayLike<number>, units: number): number[] => roundUnits(entries, units).map((c) => c / units);

export interface RoundingGroup {
  hands: number[];
  frequencies: number[];
}

/** Every hand of the actor that reaches the node, grouped by its rounded play. */
export function roundingGroups(node: NodeRecord, meta: NodeMeta, units: Units): RoundingGroup[] {
  const actor = meta.player;
  const reach = node.reach[actor] ?? new Float32Array(0);
  const n = reach.length;
  const k = meta.actions.length;
  const groups = new Map<number, RoundingGroup>();
  const entries = new Array<number>(k);
  for (let h = 0; h < n; h++) {
    if (!((reach[h] ?? 0) > 0)) continue;
    for (let a = 0; a < k; a++) entries[a] = node.strategy[a * n + h] ?? 0;
    const counts = roundUnits(entries, units);
    // Counts go up to `units`, so base units + 1 numbers each rounded play.
    let key = 0;
    for (const c of counts) key = key * (units + 1) + c;
    let g = groups.get(key);
    if (!g) {
      g = { hands: [], frequencies: counts.map((c) => c / units) };
      groups.set(key, g);
    }
    g.hands.push(h);
  }
  return [...groups.values()];
}

/** The decision can be rounded: it is one, it is not locked or held, and the solve can go on. */
export function roundingOffered(meta: NodeMeta, raw: Record<string, unknown>, resumable: boolean, threePlayers: boolean): boolean {
  if (meta.kind !== "decision" || !resumable) return false;
  if (raw.locked === true) return false;
  const aim = raw.aim;
  if (aim !== undefined && aim !== null && !(Array.isArray(aim) && aim.length === 0)) return false;
  return !threePlayers || meta.board.length === 3;
}
