import { useState } from "preact/hooks";
import type { ActionInfo } from "../node";
import { checkEntries, handsText, lockButtonText, lockTitle, totalText, wholePercents, type LockState } from "./lockRules";
import type { LockScope } from "./locking";
import { PopoverButton } from "./Popover";

export interface LockPopoverProps {
  infos: ActionInfo[];
  /** The actor's unfiltered range frequencies, per action. */
  range: number[];
  state: LockState;
  lockedHands: number;
  seat: string;
  /** The street's word when the node lies on a street after the solve's first, else null. */
  street: string | null;
  rangeReason: string | null;
  noLockReason: string | null;
  scope: LockScope | null;
  onLock: (frequencies: number[] | null) => void;
  onLockRange: (frequencies: number[]) => void;
  onUnlock: () => void;
  onLockHands: (frequencies: number[] | null) => void;
  onUnlockHands: () => void;
}

const LOCK_HELP =
  "Fix how this decision is played, by every hand or by the hands that match the filter, and let the solver adapt everything around it";

export function LockPopover(p: LockPopoverProps) {
  const held = p.state.locked || p.state.aim.length > 0;
  return (
    <PopoverButton text={lockButtonText(p.state, p.lockedHands)} on={held || p.lockedHands > 0} disabled={p.noLockReason !== null}
      title={p.noLockReason ?? LOCK_HELP} label="Lock">
      {(close) => <LockBody {...p} close={close} />}
    </PopoverButton>
  );
}

type Mode = "scope" | "every";

function LockBody(p: LockPopoverProps & { close: () => void }) {
  const scopeReason = !p.scope
    ? null
    : p.state.locked
      ? "Every hand is locked here. Unlock the decision to lock single hands."
      : p.scope.hands.length === 0
        ? `None of ${p.seat}'s hands match.`
        : null;
  const scopeOpen = p.scope !== null && scopeReason === null;
  const opening = (mode: Mode) =>
    wholePercents(mode === "scope" && p.scope ? p.scope.frequencies : p.state.aim.length > 0 ? p.state.aim : p.range).map(String);
  const [mode, setModeState] = useState<Mode>(scopeOpen ? "scope" : "every");
  const [entries, setEntries] = useState<string[]>(() => opening(scopeOpen ? "scope" : "every"));
  const setMode = (m: Mode) => {
    setModeState(m);
    setEntries(opening(m));
  };
  const check = checkEntries(entries);
  const held = p.state.locked || p.state.aim.length > 0;
  const act = (f: () => void) => () => {
    p.close();
    f();
  };
  const later = p.street !== null;
  const explanation =
    mode === "scope"
      ? `The solver keeps these hands exactly as set and solves everything else again, ${p.seat}'s other hands here included${later ? `. It applies on this ${p.street} card only` : ""}.`
      : `The range takes each action this often: either the solver picks which hands do, or every hand plays this mix. Everything around it is solved again${later ? `, and it applies on every ${p.street} card` : ""}.`;
  const scope = p.scope;
  return (
    <div class="lock-body">
      <h3 class="lock-title">{lockTitle(p.state, p.lockedHands, p.seat)}</h3>
      {scope && (
        <div class="segmented" role="group" aria-label="Hands to lock">
          <button type="button" class={mode === "every" ? "on" : ""} aria-pressed={mode === "every"} onClick={() => setMode("every")}>
            Every hand
          </button>
          <button type="button" class={mode === "scope" ? "on" : ""} aria-pressed={mode === "scope"} disabled={!scopeOpen}
            title={scopeReason ?? undefined} onClick={() => setMode("scope")}>
            {scope.hands.length.toLocaleString("en-US")} matching
          </button>
        </div>
      )}
      {scopeReason && <p class="hint">{scopeReason}</p>}
      {mode === "scope" && scope && (
        <p class="hint lock-scope">
          {scope.label || "The hands in the lists"}: {handsText(scope.hands.length)}
          {scope.locked > 0 && (scope.locked >= scope.hands.length ? " · all locked already" : ` · ${scope.locked.toLocaleString("en-US")} locked already`)}
        </p>
      )}
      <p class="hint">{explanation} The average so far is cleared.</p>
      <div class="lock-entries">
        {p.infos.map((info, i) => (
          <label key={info.index} class="lock-entry">
            <span class="swatch" style={{ background: info.color }} aria-hidden="true" />
            <span class="lock-entry-label">{info.label}</span>
            <input type="number" min={0} max={100} step="any" aria-label={info.label} value={entries[i] ?? ""}
              onInput={(e) => {
                const next = [...entries];
                next[i] = (e.currentTarget as HTMLInputElement).value;
                setEntries(next);
              }} />
            <span class="muted">%</span>
          </label>
        ))}
      </div>
      <p class={check.valid ? "lock-total" : "lock-total error"} role="status">{totalText(check)}</p>
      {mode === "every" && p.rangeReason && <p class="hint">{p.rangeReason}</p>}
      <div class="lock-actions">
        {mode === "scope" ? (
          <>
            <button type="button" class="primary" disabled={!check.fractions} onClick={act(() => check.fractions && p.onLockHands(check.fractions))}>
              These hands at these frequencies
            </button>
            <button type="button" title="Each of these hands keeps the strategy it has now" onClick={act(() => p.onLockHands(null))}>
              As solved now
            </button>
            {scope && scope.locked > 0 && (
              <button type="button" onClick={act(p.onUnlockHands)}>
                Unlock these hands
              </button>
            )}
          </>
        ) : (
          <>
            <button type="button" class="primary" disabled={!check.fractions || p.rangeReason !== null}
              title={p.rangeReason ?? "The range as a whole takes each action this often; the solver picks which hands do"}
              onClick={act(() => check.fractions && p.onLockRange(check.fractions))}>
              Range at these frequencies
            </button>
            <button type="button" disabled={!check.fractions} title="Every hand plays this mix"
              onClick={act(() => check.fractions && p.onLock(check.fractions))}>
              Every hand at these frequencies
            </button>
            {!p.state.locked && (
              <button type="button" title="Each hand keeps the strategy it has now" onClick={act(() => p.onLock(null))}>
                As solved now
              </button>
            )}
            {(held || p.lockedHands > 0) && (
              <button type="button" onClick={act(p.onUnlock)}>
                {held ? "Unlock" : `Unlock the ${handsText(p.lockedHands)}`}
              </button>
            )}
          </>
        )}
      </div>
    </div>
  );
}
