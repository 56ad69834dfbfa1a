// The Study toolbar's lock and profile buttons and the facts' lock lines,
// wired to the workspace's store.
import { useMemo } from "preact/hooks";
import { countText } from "../../core/cards";
import type { FilterTest } from "../../core/filter";
import type { Profile } from "../../solver/protocol";
import { HelpMark } from "../../guide/HelpMark";
import { actionInfos, handMask, rangeFrequencies, readMeta } from "../node";
import type { HeadsUp } from "../useHeadsUp";
import { LockPopover } from "./LockPopover";
import { profilesText, readLockState } from "./lockRules";
import { lockScope, noLockReason, noProfileReason, profileDecision, rangeReason, UNRESUMABLE } from "./locking";
import { ProfilePopover } from "./ProfilePopover";

const STREET_WORDS = ["flop", "turn", "river"];

const seatsOf = (solve: HeadsUp) => solve.built?.hands.length ?? 2;

/** One profile or none per seat, the store's list padded to the seats. */
const profilesOf = (solve: HeadsUp): (Profile | null)[] => Array.from({ length: seatsOf(solve) }, (_, s) => solve.profiles[s] ?? null);

export function LockTools(p: {
  solve: HeadsUp;
  names: string[];
  /** The Hands view's test (picks and filter), and the pick labels. */
  test: FilterTest | null;
  picks: string[];
  /** The filter text as typed. */
  filter: string;
  /** The seat shown by the study views (null: the actor). */
  seat: number | null;
}) {
  const { solve } = p;
  const node = solve.settled ? solve.node : null;
  const built = solve.built;
  const meta = useMemo(() => (node ? readMeta(node.meta) : null), [node]);
  const three = seatsOf(solve) === 3;
  const resumable = built?.info.resumable !== false;
  const measuring = solve.progress?.measuring === true;
  const at = useMemo(() => {
    if (!node || !meta || !built || meta.kind !== "decision") return null;
    const actor = meta.player;
    const hands = built.hands[actor];
    if (!hands) return null;
    const state = readLockState(node.meta);
    const infos = actionInfos(meta);
    const range = rangeFrequencies(node, actor, meta.actions.length, handMask(node, actor, hands, null, meta)).actions.map((a) => a.frequency);
    let lockedHands = 0;
    for (const b of node.lockedHands) lockedHands += b;
    return { actor, hands, state, infos, range, lockedHands };
  }, [node, meta, built]);
  const scope = useMemo(() => {
    if (!at || !node || !meta) return null;
    const narrowed = p.filter.trim() !== "" || p.picks.length > 0;
    if (!narrowed || (p.seat !== null && p.seat !== at.actor)) return null;
    return lockScope(node, meta, at.hands, p.test, p.picks, p.filter);
  }, [at, p.test, p.picks.join(","), p.filter, p.seat]);
  if (!built || !meta || !node) return null;
  const path = node.path;
  const first = Number(built.info.startStreet ?? 0);
  const street = meta.board.length - 3 > first ? (STREET_WORDS[meta.board.length - 3] ?? null) : null;
  const seatName = (s: number) => p.names[s] ?? `Seat ${s + 1}`;
  const change = solve.changeLocks;
  const profiles = profilesOf(solve);
  const setProfile = (seat: number, profile: Profile | null) => {
    const next = [...profiles];
    next[seat] = profile;
    solve.setProfiles(next);
  };
  return (
    <div class="lock-tools" role="group" aria-label="Locks">
      {at && (
        <LockPopover infos={at.infos} range={at.range} state={at.state} lockedHands={at.lockedHands} seat={seatName(at.actor)} street={street}
          rangeReason={rangeReason(three, at.state)}
          noLockReason={noLockReason({ threePlayers: three, boardCards: meta.board.length, resumable, measuring })}
          scope={scope}
          onLock={(f) => void change((c) => c.lock(path, f))}
          onLockRange={(f) => void change((c) => c.lockRange(path, f))}
          onUnlock={() => void change((c) => c.unlock(path))}
          onLockHands={(f) => scope && void change((c) => c.lockHands(path, scope.hands, f, true))}
          onUnlockHands={() => scope && void change((c) => c.lockHands(path, scope.hands, null, false))} />
      )}
      <ProfilePopover names={Array.from({ length: seatsOf(solve) }, (_, s) => seatName(s))} profiles={profiles}
        startSeat={at ? at.actor : 0} flopOnly={three} reason={noProfileReason({ resumable, measuring })}
        decision={at && {
          player: at.actor,
          kinds: meta.actions.map((a) => a.kind),
          infos: at.infos,
          ...(() => {
            const d = profileDecision({ state: at.state, lockedHands: at.lockedHands, threePlayers: three, boardCards: meta.board.length, range: at.range });
            return d.kind === "frequencies" ? { frequencies: d.frequencies, note: null } : { frequencies: null, note: d.text };
          })(),
        }}
        onApply={(seat, profile) => void change((c) => c.profile(seat, profile), () => setProfile(seat, profile))}
        onRemove={(seat) => void change((c) => c.profile(seat, null), () => setProfile(seat, null))} />
    </div>
  );
}

/** The facts panel's "Player profiles" and "Locked decisions" lines. */
export function LockFacts({ solve, names }: { solve: HeadsUp; names: string[] }) {
  const profiled = profilesText(profilesOf(solve), names);
  if (!solve.built || (profiled === "" && solve.locks <= 0)) return null;
  const resumable = solve.built.info.resumable !== false;
  return (
    <dl class="facts lock-facts">
      {profiled !== "" && (
        <div class="fact">
          <dt>Player profiles <HelpMark id="profiles" /></dt>
          <dd>{profiled}</dd>
        </div>
      )}
      {solve.locks > 0 && (
        <div class="fact">
          <dt>Locked decisions <HelpMark id="unlocking" /></dt>
          <dd>
            <span class="locks-count">{countText(solve.locks)}</span>{" "}
            <button type="button" class="link" disabled={!resumable} title={resumable ? undefined : UNRESUMABLE}
              onClick={() => void solve.changeLocks((c) => c.unlock(null), () => solve.setProfiles([]))}>
              Unlock all
            </button>
          </dd>
        </div>
      )}
    </dl>
  );
}
