// Reading a node record: its facts typed, the actions' labels and colours,
// and the range figures every study view takes from its typed arrays.
import { RANKS, rankOf, STREETS, SUIT_SYMBOLS, suitOf } from "../core/cards";
import type { FilterTest } from "../core/filter";
import { chipsText } from "../core/formats";
import type { NodeRecord, Path } from "../solver/protocol";

export type NodeKind = "decision" | "chance" | "showdown" | "fold";
export type ActionKind = "fold" | "check" | "call" | "bet" | "raise";

export interface NodeMeta {
  kind: NodeKind;
  player: number;
  board: number[];
  pot: number;
  commit: number[];
  streetCommit: number[];
  stack: number;
  nuts: number;
  actions: { kind: ActionKind; amount: number }[];
  dealable: number[];
}

const KINDS: readonly string[] = ["decision", "chance", "showdown", "fold"];
const ACTIONS: readonly string[] = ["fold", "check", "call", "bet", "raise"];
const num = (v: unknown, fallback = 0): number => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
const nums = (v: unknown): number[] => (Array.isArray(v) ? v.map((x) => num(x)) : []);

/** The engine's facts of a node, each of the kind it should be (a missing one reads as empty). */
export function readMeta(meta: Record<string, unknown>): NodeMeta {
  const actions = Array.isArray(meta.actions) ? meta.actions : [];
  return {
    kind: (KINDS.includes(meta.kind as string) ? meta.kind : "showdown") as NodeKind,
    player: num(meta.player),
    board: nums(meta.board),
    pot: num(meta.pot),
    commit: nums(meta.commit),
    streetCommit: nums(meta.streetCommit),
    stack: num(meta.stack),
    nuts: num(meta.nuts),
    actions: actions.map((a: unknown) => {
      const r = (typeof a === "object" && a !== null ? a : {}) as Record<string, unknown>;
      return { kind: (ACTIONS.includes(r.kind as string) ? r.kind : "check") as ActionKind, amount: num(r.amount) };
    }),
    dealable: nums(meta.dealable),
  };
}

export interface ActionInfo {
  index: number;
  label: string;
  size: string;
  color: string;
  aggressive: boolean;
}

export const ACTION_PALETTE = ["#f6b93b", "#f5843f", "#ee4c5e", "#d946ef"] as const;
export const ALLIN_COLOR = "#8b5cf6";
export const FOLD_COLOR = "#5b8def";
export const PASSIVE_COLOR = "#35c98a";

/** Labels, sizes and colours of a decision's actions; none elsewhere. */
export function actionInfos(meta: NodeMeta): ActionInfo[] {
  if (meta.kind !== "decision") return [];
  const o = meta.player;
  const mine = meta.streetCommit[o] ?? 0;
  const r = Math.max(0, ...meta.streetCommit.filter((_, p) => p !== o));
  const earlier = (meta.commit[o] ?? 0) - mine;
  const toCall = r - mine;
  const d = meta.actions.filter((a) => a.kind === "bet" || a.kind === "raise").length;
  let p = 0;
  return meta.actions.map((a, index) => {
    if (a.kind === "fold") return { index, label: "Fold", size: "", color: FOLD_COLOR, aggressive: false };
    if (a.kind === "check") return { index, label: "Check", size: "", color: PASSIVE_COLOR, aggressive: false };
    if (a.kind === "call") return { index, label: "Call", size: chipsText(toCall), color: PASSIVE_COLOR, aggressive: false };
    const y = a.amount / 100;
    const step = d === 1 ? 2 : Math.floor((p * 3) / (d - 1) + 0.5);
    p += 1;
    const allIn = earlier + y >= meta.stack - 1e-9;
    const share = a.kind === "bet" ? y / meta.pot : (y - r) / (meta.pot + toCall);
    const shareText = `${Math.floor(share * 100 + 0.5)}%`;
    return {
      index,
      label: allIn ? "All-in" : `${a.kind === "bet" ? "Bet" : "Raise"} ${shareText}`,
      size: chipsText(y),
      color: allIn ? ALLIN_COLOR : (ACTION_PALETTE[Math.min(step, 3)] ?? ACTION_PALETTE[3]),
      aggressive: true,
    };
  });
}

/** Reach arrays are f32: the least reach shown is 0.0001 as an f32 holds it. */
const LEAST_REACH = Math.fround(0.0001);

/** One byte per hand: 1 when the hand is in the range here, can be held on the board and passes the filter. */
export function handMask(node: NodeRecord, player: number, hands: Uint8Array, test: FilterTest | null, meta: NodeMeta): Uint8Array {
  const reach = node.reach[player];
  const score = node.score[player];
  const mask = new Uint8Array(reach.length);
  for (let h = 0; h < reach.length; h++) {
    const s = score[h] ?? 0;
    if ((reach[h] ?? 0) >= LEAST_REACH && s !== 0 && (!test || test(hands, 4 * h, s, meta.nuts, meta.board))) mask[h] = 1;
  }
  return mask;
}

export interface RangeFrequencies {
  total: number;
  actions: { combos: number; frequency: number }[];
}

/** The actor's reach-weighted play of each action over the masked hands. */
export function rangeFrequencies(node: NodeRecord, actor: number, actions: number, mask: Uint8Array): RangeFrequencies {
  const reach = node.reach[actor];
  const n = reach.length;
  let total = 0;
  const combos = new Array<number>(actions).fill(0);
  // One pass per action over contiguous rows of the action-major strategy.
  for (let h = 0; h < n; h++) if (mask[h]) total += reach[h] ?? 0;
  for (let a = 0; a < actions; a++) {
    const row = a * n;
    let sum = 0;
    for (let h = 0; h < n; h++) if (mask[h]) sum += (reach[h] ?? 0) * (node.strategy[row + h] ?? 0);
    combos[a] = sum;
  }
  return { total, actions: combos.map((c) => ({ combos: c, frequency: total > 0 ? c / total : 0 })) };
}

/**
 * The range's size, every masked hand counted, and its value: the reach-times-mass weighted mean of the hands
 * that have one, NaN when none has.
 */
export function rangeValue(node: NodeRecord, player: number, mask: Uint8Array): { combos: number; ev: number } {
  const reach = node.reach[player];
  const mass = node.mass[player];
  const ev = node.ev[player];
  let combos = 0;
  let weighted = 0;
  let weights = 0;
  for (let h = 0; h < reach.length; h++) {
    if (!mask[h]) continue;
    const r = reach[h] ?? 0;
    combos += r;
    // A hand without a value still counts among the combos shown, but not in the average.
    const v = ev[h] ?? NaN;
    if (Number.isNaN(v)) continue;
    weighted += r * (mass[h] ?? 0) * v;
    weights += r * (mass[h] ?? 0);
  }
  return { combos, ev: weights > 0 ? weighted / weights : NaN };
}

export interface TrailStep {
  text: string;
  player?: number;
  color?: string;
}

/** The trail's words for a dealt card: "Turn K♠" on a three-card board, "River …" on four. */
export function dealtText(card: number, boardLength: number): string {
  const street = STREETS[boardLength <= 3 ? 1 : 2];
  return `${street} ${RANKS[rankOf(card)] ?? "?"}${SUIT_SYMBOLS[suitOf(card)] ?? "?"}`;
}

export const samePath = (a: Path, b: Path): boolean => a.length === b.length && a.every((s, i) => s === b[i]);

export type SortKey = "frequency" | "ev" | "weight" | "strength";

/** Least play of an action for a hand to be listed under it. */
const LEAST_LISTED = 0.005;

// Whole-number keys up to this go through counting sorts.
const MAX_SMALL_KEY = 2 ** 12 - 1;
const SCORE_SPAN = 2 ** 24;

/** One stable counting pass: `from` reordered into `to` by digit, largest digit first. */
function countingPass(from: Int32Array, to: Int32Array, digit: Uint16Array, size: number): void {
  const start = new Int32Array(size + 1);
  for (let i = 0; i < from.length; i++) start[size - (digit[from[i]!] ?? 0)]!++;
  for (let d = 1; d <= size; d++) start[d]! += start[d - 1]!;
  // start[size - d - 1] is now where digit d begins (largest digits first).
  for (let i = 0; i < from.length; i++) {
    const h = from[i]!;
    to[start[size - (digit[h] ?? 0) - 1]!++] = h;
  }
}

/**
 * Hand indices ordered by a key, largest first; a tie (a NaN key ties with
 * anything) goes to the better score, then the smaller index. Small
 * whole-number keys (thousandths; 0 for strength) sort by three stable
 * counting passes (score's low and high halves, then the key) over hands
 * listed in index order, so ties keep the smaller index first; other keys
 * go through the comparator.
 */
function ordered(out: Int32Array, key: Float64Array, score: Uint32Array): Int32Array {
  const n = key.length;
  let small = true;
  for (let i = 0; i < out.length && small; i++) {
    const h = out[i]!;
    const k = key[h]!;
    small = k >= 0 && k <= MAX_SMALL_KEY && Math.floor(k) === k && score[h]! < SCORE_SPAN;
  }
  if (out.length > 1 && small) {
    const low = new Uint16Array(n);
    const high = new Uint16Array(n);
    const keys = new Uint16Array(n);
    for (let i = 0; i < out.length; i++) {
      const h = out[i]!;
      const s = score[h]!;
      low[h] = s & 0xfff;
      high[h] = s >>> 12;
      keys[h] = key[h]!;
    }
    const spare = new Int32Array(out.length);
    countingPass(out, spare, low, 0x1000);
    countingPass(spare, out, high, 0x1000);
    countingPass(out, spare, keys, MAX_SMALL_KEY + 1);
    return spare;
  }
  out.sort((a, b) => {
    const d = (key[b] ?? 0) - (key[a] ?? 0);
    if (d > 0 || d < 0) return d;
    return (score[b] ?? 0) - (score[a] ?? 0) || a - b;
  });
  return out;
}

/** The hands h (in index order) for which keep(h) holds, as a typed array. */
function listedWhere(n: number, keep: Uint8Array): Int32Array {
  let count = 0;
  for (let h = 0; h < n; h++) count += keep[h]!;
  const out = new Int32Array(count);
  for (let h = 0, i = 0; h < n; h++) if (keep[h]) out[i++] = h;
  return out;
}

/** The actor's masked hands that play the action at least 0.5% of the time, in the sort's order. */
export function handOrder(node: NodeRecord, actor: number, mask: Uint8Array, action: number, sort: SortKey): Int32Array {
  const reach = node.reach[actor];
  const score = node.score[actor];
  const n = reach.length;
  const row = action * n;
  const key = new Float64Array(n);
  const keep = new Uint8Array(n);
  for (let h = 0; h < n; h++) {
    const s = node.strategy[row + h] ?? 0;
    if (!mask[h] || !(s >= LEAST_LISTED)) continue;
    keep[h] = 1;
    key[h] =
      sort === "frequency" ? Math.floor(s * 1000 + 0.5)
      : sort === "ev" ? (node.actionEv[row + h] ?? NaN)
      : sort === "weight" ? (reach[h] ?? 0) * s
      : 0; // by strength: every key ties and the score decides
  }
  return ordered(listedWhere(n, keep), key, score);
}

/** All masked hands of a player in the sort's order ("frequency" and "weight" both go by reach). */
export function rangeOrder(node: NodeRecord, player: number, mask: Uint8Array, sort: SortKey): Int32Array {
  const reach = node.reach[player];
  const score = node.score[player];
  const ev = node.ev[player];
  const n = reach.length;
  const key = new Float64Array(n);
  for (let h = 0; h < n; h++) {
    if (!mask[h]) continue;
    key[h] = sort === "ev" ? (ev[h] ?? NaN) : sort === "strength" ? 0 : (reach[h] ?? 0);
  }
  return ordered(listedWhere(n, mask), key, score);
}
