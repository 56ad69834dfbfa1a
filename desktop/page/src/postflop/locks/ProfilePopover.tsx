import { useState } from "preact/hooks";
import type { Profile } from "../../solver/protocol";
import type { ActionInfo, ActionKind } from "../node";
import {
  PROFILE_FIELDS,
  PROFILE_PRESETS,
  PROFILE_RANGE_TEXT,
  previewProfile,
  profilesText,
  profileTexts,
  readProfile,
  styleName,
  tablePercent,
  type ProfileTexts,
} from "./lockRules";
import { PopoverButton } from "./Popover";

export interface ProfileDecisionOnScreen {
  player: number;
  kinds: ActionKind[];
  infos: ActionInfo[];
  /** The solver's play to preview from, or null with a note saying why a profile leaves the decision alone. */
  frequencies: number[] | null;
  note: string | null;
}

export interface ProfilePopoverProps {
  names: string[];
  profiles: (Profile | null)[];
  startSeat: number;
  /** Profiles hold on the flop only (the solve groups hands later). */
  flopOnly: boolean;
  reason: string | null;
  decision: ProfileDecisionOnScreen | null;
  onApply: (seat: number, profile: Profile) => void;
  onRemove: (seat: number) => void;
}

const PROFILE_HELP = "Hold a player to a style of play, such as a calling station, and see how to play against it";
const FIRST_PRESET = PROFILE_PRESETS[0]?.profile ?? { fold: 1, raise: 1, bet: 1, betMin: 0, raiseMin: 0 };

export function ProfilePopover(p: ProfilePopoverProps) {
  const text = profilesText(p.profiles, p.names);
  return (
    <PopoverButton text={text || "Profile"} on={text !== ""} disabled={p.reason !== null} title={p.reason ?? PROFILE_HELP} label="Player profile">
      {(close) => <ProfileBody {...p} close={close} />}
    </PopoverButton>
  );
}

function ProfileBody(p: ProfilePopoverProps & { close: () => void }) {
  const has = (seat: number) => (p.profiles[seat] ?? null) !== null;
  const first = !has(p.startSeat) ? p.profiles.findIndex((x) => x !== null) : -1;
  const [seat, setSeatState] = useState(first >= 0 ? first : p.startSeat);
  const textsFor = (s: number) => profileTexts(p.profiles[s] ?? FIRST_PRESET);
  const [texts, setTexts] = useState<ProfileTexts>(() => textsFor(seat));
  const setSeat = (s: number) => {
    setSeatState(s);
    setTexts(textsFor(s));
  };
  const profile = readProfile(texts);
  const style = profile ? styleName(profile) : "Custom";
  const preset = PROFILE_PRESETS.find((x) => x.name === style);
  const name = p.names[seat] ?? `Seat ${seat + 1}`;
  const others = p.names.length === 2 ? `${p.names[1 - seat] ?? ""}'s answer` : "the others' answers";
  const d = p.decision;
  const act = (f: () => void) => () => {
    p.close();
    f();
  };
  return (
    <div class="lock-body profile-body">
      <div class="segmented" role="group" aria-label="Player">
        {p.names.map((n, s) => (
          <button key={n} type="button" class={s === seat ? "on" : ""} aria-pressed={s === seat} onClick={() => setSeat(s)}>
            {n}
          </button>
        ))}
      </div>
      <label class="profile-style">
        <span>Style</span>
        <select value={style} onChange={(e) => {
          const picked = PROFILE_PRESETS.find((x) => x.name === (e.currentTarget as HTMLSelectElement).value);
          if (picked) setTexts(profileTexts(picked.profile));
        }}>
          {PROFILE_PRESETS.map((x) => (
            <option key={x.name} value={x.name}>{x.name}</option>
          ))}
          <option value="Custom">Custom</option>
        </select>
      </label>
      <p class="hint">
        {preset ? preset.note : "Your own shares"}. Folding, raising and betting are shares of how often the solver does it, at each decision:
        100% plays as the solver, 50% half as often. The two minimums are shares of the range.
      </p>
      <div class="lock-entries">
        {PROFILE_FIELDS.map((f) => (
          <label key={f.key} class="lock-entry" title={f.help}>
            <span class="lock-entry-label">{f.label}</span>
            <input type="number" min={0} max={100 * f.largest} step={5} aria-label={f.label} value={texts[f.key]}
              onInput={(e) => setTexts({ ...texts, [f.key]: (e.currentTarget as HTMLInputElement).value })} />
            <span class="muted">%</span>
          </label>
        ))}
      </div>
      {!profile && <p class="error" role="status">{PROFILE_RANGE_TEXT}</p>}
      {!d || d.player !== seat ? (
        <p class="hint">Step to one of {name}'s decisions to see what this does there.</p>
      ) : d.frequencies && profile ? (
        <PreviewTable infos={d.infos} solver={d.frequencies} profiled={previewProfile(d.kinds, d.frequencies, profile)} />
      ) : (
        d.note && <p class="hint">{d.note}</p>
      )}
      <p class="hint">
        The solver holds {name} to these frequencies at every decision{p.flopOnly ? " on the flop" : ""}, picks which hands take each action, and
        solves {others} again. Decisions locked by hand are left as they are. The average so far is cleared.
      </p>
      <div class="lock-actions">
        <button type="button" class="primary" disabled={!profile} onClick={act(() => profile && p.onApply(seat, profile))}>
          {has(seat) ? `Change ${name}'s profile` : `Hold ${name} to this`}
        </button>
        {has(seat) && (
          <button type="button" onClick={act(() => p.onRemove(seat))}>
            Remove {name}'s profile
          </button>
        )}
      </div>
    </div>
  );
}

function PreviewTable({ infos, solver, profiled }: { infos: ActionInfo[]; solver: number[]; profiled: number[] }) {
  return (
    <table class="profile-preview">
      <caption>At this decision</caption>
      <thead>
        <tr><th scope="col">Action</th><th scope="col">Solver</th><th scope="col">Profile</th></tr>
      </thead>
      <tbody>
        {infos.map((info, i) => (
          <tr key={info.index}>
            <th scope="row"><span class="swatch" style={{ background: info.color }} aria-hidden="true" /> {info.label}</th>
            <td>{tablePercent(solver[i] ?? 0)}</td>
            <td>{tablePercent(profiled[i] ?? 0)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
