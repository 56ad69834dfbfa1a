// What the workspace works out for the lock and profile popovers: which hands
// a scoped lock takes, why nothing (or no range) can be locked, and what the
// profile popover shows at the decision on screen.
import type { FilterTest } from "../../core/filter";
import type { NodeRecord, Path, Profile } from "../../solver/protocol";
import { rangeFrequencies, type NodeMeta } from "../node";
import {
  BUCKETED_NO_RANGE,
  NO_MEASURE_LOCK,
  PROFILE_KEYS,
  THREE_WAY_FLOP_ONLY,
  THREE_WAY_NO_RANGE,
  type LockState,
} from "./lockRules";

/** The lock operations both clients offer; each answers the number of locked decisions. */
export interface LockClient {
  lock(path: Path, frequencies: number[] | null): Promise<number>;
  lockRange(path: Path, frequencies: number[]): Promise<number>;
  lockHands(path: Path, hands: number[], frequencies: number[] | null, fix: boolean): Promise<number>;
  unlock(path: Path | null): Promise<number>;
  profile(seat: number, profile: Profile | null): Promise<number>;
  runouts(path: Path): Promise<unknown>;
}

/** The engine's list of profiles (per seat null or five numbers); anything else reads as none. */
export function readProfiles(value: unknown): (Profile | null)[] {
  if (!Array.isArray(value)) return [];
  return value.map((v: unknown) => {
    if (typeof v !== "object" || v === null) return null;
    const r = v as Record<string, unknown>;
    if (!PROFILE_KEYS.every((k) => typeof r[k] === "number" && Number.isFinite(r[k]))) return null;
    return Object.fromEntries(PROFILE_KEYS.map((k) => [k, r[k]])) as unknown as Profile;
  });
}

export interface LockScope {
  /** The actor's hands (indices) that the lock would take. */
  hands: number[];
  /** The range's play over those hands, as fractions per action. */
  frequencies: number[];
  /** How many of them are locked already. */
  locked: number;
  /** The picks and the typed filter, joined by ", "; empty when neither says anything. */
  label: string;
}

/**
 * The actor's hands that pass the combined test, among those the board lets
 * them hold (score other than 0). None when nothing narrows the lists.
 */
export function lockScope(
  node: NodeRecord,
  meta: NodeMeta,
  hands: Uint8Array,
  test: FilterTest | null,
  picks: readonly string[],
  filter: string,
): LockScope | null {
  const typed = filter.trim();
  if (!test || meta.kind !== "decision") return null;
  const actor = meta.player;
  const score = node.score[actor];
  if (!score) return null;
  const mask = new Uint8Array(score.length);
  const chosen: number[] = [];
  let locked = 0;
  for (let h = 0; h < score.length; h++) {
    const s = score[h] ?? 0;
    if (s === 0 || !test(hands, 4 * h, s, meta.nuts, meta.board)) continue;
    mask[h] = 1;
    chosen.push(h);
    if (node.lockedHands[h]) locked++;
  }
  const play = rangeFrequencies(node, actor, meta.actions.length, mask);
  return {
    hands: chosen,
    frequencies: play.actions.map((a) => a.frequency),
    locked,
    label: [...picks.filter((p) => p !== ""), ...(typed !== "" ? [`filter "${typed}"`] : [])].join(", "),
  };
}

/** Why nothing can be locked at this node, or null. */
export function noLockReason(o: { threePlayers: boolean; boardCards: number; resumable: boolean; measuring: boolean }): string | null {
  if (o.threePlayers && o.boardCards > 3) return THREE_WAY_FLOP_ONLY;
  if (!o.resumable) return UNRESUMABLE;
  if (o.measuring) return NO_MEASURE_LOCK;
  return null;
}

/** Why nothing about profiles can be changed, or null (the lock's second and third reasons). */
export function noProfileReason(o: { resumable: boolean; measuring: boolean }): string | null {
  if (!o.resumable) return UNRESUMABLE;
  if (o.measuring) return NO_MEASURE_LOCK;
  return null;
}

export const rangeReason = (threePlayers: boolean, state: LockState): string | null =>
  state.aimable ? null : threePlayers ? THREE_WAY_NO_RANGE : BUCKETED_NO_RANGE;

export const UNRESUMABLE =
  "This solve was saved without the solver's state, so it cannot be solved further. Solve the spot again to continue.";

export type ProfileDecision =
  | { kind: "frequencies"; frequencies: number[] }
  | { kind: "note"; text: string };

/**
 * What the profile popover can preview at a decision: the solver's own play
 * (the play a profile started from where the profile holds it), or why a
 * profile leaves the decision alone.
 */
export function profileDecision(o: {
  state: LockState;
  lockedHands: number;
  threePlayers: boolean;
  boardCards: number;
  range: number[];
}): ProfileDecision {
  const { state } = o;
  if (state.locked || o.lockedHands > 0 || (state.aim.length > 0 && !state.profiled))
    return { kind: "note", text: "This decision is locked by hand, so a profile leaves it as it is." };
  if (o.threePlayers && o.boardCards > 3)
    return { kind: "note", text: "On the turn and river hands are grouped in three-way spots, so a profile holds on the flop only." };
  // Three-way flop decisions keep every hand apart, though their facts never say aimable.
  if (!o.threePlayers && !state.aimable)
    return { kind: "note", text: "Here hands share their play with similar hands on other boards, so a profile does not apply." };
  return { kind: "frequencies", frequencies: state.profiled && state.aimBase.length > 0 ? state.aimBase : o.range };
}
