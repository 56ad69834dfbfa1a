import { useMemo, useState } from "preact/hooks";
import { parseCards, playerNames, cardsText } from "../core/cards";
import { countText } from "../core/cards";
import { seatNames, thirdOf } from "../threeway/seats";
import { Deck } from "../core/Deck";
import {
  ACCURACY_PRESETS,
  applyRakePreset,
  followBigBlind,
  RAKE_PRESETS,
  rakePresetOf,
  TEXTURE_OPTIONS,
  type Draft,
  type StreetSizes,
  type Texture,
} from "../core/spot";
import type { SessionInfo } from "../solver/protocol";
import { estimateLine, type SetupEstimate } from "./spotEstimate";
import { FieldHead, NumberField } from "./NumberField";
import { SavedSpots } from "./SavedSpots";
import { Section } from "./Section";
import { SpotSection } from "./SpotSection";
import { Ranges } from "./RangeBoxes";
import { setupRangeRefusal } from "./rangeBoxes";
import type { Library } from "./useLibrary";
import {
  accuracyPreset,
  boardHint,
  BUILT_IN_PRESETS,
  matchingPreset,
  memoryText,
  rakeEntryText,
  rakeExplanation,
  rebuildSizeText,
  savePreset,
  sizeStreets,
  threadChoices,
  upToTwo,
  type SizePreset,
} from "./setup";

export interface SetupDrawerProps {
  draft: Draft;
  onDraft: (draft: Draft) => void;
  onSolve: () => void;
  onClose: () => void;
  busy: boolean;
  error: string | null;
  /** Bytes a turn-in-buckets build needs, when that offer stands. */
  rebuildBytes: number | null;
  onRebuild: () => void;
  info: SessionInfo | null;
  threads: number;
  onThreads: (n: number) => void;
  /** Logical cores, for the thread choices. */
  cores: number;
  /** Whether the solver client may run engine threads at all. */
  threadsPossible: boolean;
  solveOnScreen: boolean;
  threePlayersAllowed: boolean;
  presets: SizePreset[];
  onPresets: (list: SizePreset[]) => void;
  /** The saved spots; without them the drawer offers no saved-spots panel. */
  library?: Library;
  /** The spot's memory need; without it (three players) no memory line, and Solve waits for nothing. */
  estimate?: SetupEstimate | null;
  /** Sizes the spot again with the memory free now; with it, Solve on a spot that did not fit asks again instead of staying off. */
  onRecheck?: () => Promise<SetupEstimate | null>;
}

const STREET_NAMES = ["Flop", "Turn", "River"] as const;

export function SetupDrawer(props: SetupDrawerProps) {
  const { draft, onDraft } = props;
  const edit = (patch: Partial<Draft>) => onDraft({ ...draft, ...patch });
  // Pot, stacks, big blind and the first two names make the spot a custom one.
  const editCustom = (patch: Partial<Draft>) => onDraft(followBigBlind(draft, { ...draft, ...patch, situation: null }));
  const cards = useMemo(() => parseCards(draft.board), [draft.board]);
  const picked = cards ?? [];
  const flop = picked.length === 3;
  const three = props.threePlayersAllowed && draft.players === 3;
  const names = three ? seatNames(draft) : playerNames(draft.names);
  const third = thirdOf(draft);
  const estimate = props.estimate ?? null;
  // A click while the size is unknown would start a build the machine may not hold. A spot that did not fit is
  // sized again at Solve, with the memory free now: memory freed since counts, and the build starts when it fits.
  const tooBig = estimate !== null && estimate.kind === "ready" && estimate.tooBig;
  const held = estimate !== null && (estimate.kind === "pending" || (tooBig && !props.onRecheck));
  // The draft as it is now is refused: that refusal is newer than one the last Solve brought, and replaces it.
  const error = estimate?.kind === "refused" && props.error ? estimate.text : props.error;
  const solve = () => {
    const recheck = props.onRecheck;
    if (!tooBig || !recheck) return props.onSolve();
    void recheck().then((fresh) => {
      if (fresh?.kind === "ready" && !fresh.tooBig) props.onSolve();
    });
  };
  // A range the solver will refuse keeps Solve off: a build would only bring its refusal.
  const rangeTexts = three ? [draft.ranges[0] ?? "", draft.ranges[1] ?? "", third.range] : [draft.ranges[0] ?? "", draft.ranges[1] ?? ""];
  const refusedRange = setupRangeRefusal(rangeTexts, names, picked);

  return (
    <div class="drawer-layer">
      <div class="dimmer" onPointerDown={props.onClose} />
      <div class="drawer" role="dialog" aria-label="Spot setup">
        <header class="drawer-head">
          <h2>Spot setup</h2>
          <button type="button" class="icon" aria-label="Close setup" onClick={props.onClose}>
            ✕
          </button>
        </header>
        <div class="drawer-body">
          {props.library && <SavedSpots draft={draft} onDraft={onDraft} library={props.library} />}
          <SpotSection draft={draft} onDraft={onDraft}>
            <Section id="stacks" help="setup-stacks" title="Pot and stacks">
              <div class="field-row">
                <NumberField id="setup-pot" label="Pot" suffix="chips" min={0} value={draft.pot} onChange={(pot) => editCustom({ pot })} />
                <NumberField id="setup-stack" label="Effective stack behind" suffix="chips" min={0} value={draft.stack}
                  onChange={(stack) => editCustom({ stack })} />
                <NumberField id="setup-bb" label="Big blind" suffix="chips" min={0} value={draft.bigBlind}
                  onChange={(bigBlind) => editCustom({ bigBlind })} />
              </div>
            </Section>
            <Section id="players" help="setup-players" title="Players">
              <div class="field-row">
                {props.threePlayersAllowed && (
                  <label class="field" for="setup-player-count">
                    <span class="field-label">Players at the flop</span>
                    <select id="setup-player-count" value={three ? "3" : "2"}
                      onChange={(e) => {
                        const n = (e.currentTarget as HTMLSelectElement).value === "3" ? 3 : 2;
                        // The two-player "IP" would name the second of three seats as the third: it gives way to "MP".
                        const names = draft.names[1]?.trim() === "IP" ? [draft.names[0] ?? "", ""] : draft.names;
                        edit(n === 3 ? { players: 3, third: draft.third ?? { name: "", range: "" }, names } : { players: 2 });
                      }}>
                      <option value="2">2</option>
                      <option value="3">3</option>
                    </select>
                  </label>
                )}
                {[0, 1].map((seat) => (
                  <label key={seat} class="field" for={`setup-name-${seat}`}>
                    <span class="field-label">{seat === 0 ? "First to act" : three ? "Second to act" : "Second to act (has position)"}</span>
                    <input id={`setup-name-${seat}`} maxLength={12} placeholder={seat === 0 ? "OOP" : three ? "MP" : "IP"}
                      value={typeof draft.names[seat] === "string" ? draft.names[seat] : ""}
                      onInput={(e) => {
                        const next = [draft.names[0] ?? "", draft.names[1] ?? ""];
                        next[seat] = (e.currentTarget as HTMLInputElement).value;
                        editCustom({ names: next });
                      }} />
                  </label>
                ))}
                {three && (
                  <label class="field" for="setup-name-2">
                    <span class="field-label">Last to act (has position)</span>
                    <input id="setup-name-2" maxLength={12} placeholder="IP" value={third.name}
                      onInput={(e) => edit({ third: { ...third, name: (e.currentTarget as HTMLInputElement).value } })} />
                  </label>
                )}
              </div>
            </Section>
          </SpotSection>
          <Section id="board" help="setup-board" title="Board">
            <p class="hint muted">{boardHint(draft.board)}</p>
            <Deck picked={picked} onPick={(next) => edit({ board: cardsText(next) })} most={5} label="Deck" />
            <label class="field" for="setup-board-text">
              <span class="field-label">Cards in order dealt</span>
              <input id="setup-board-text" class="mono" placeholder="QsJd8h7h4s" spellcheck={false} value={draft.board}
                onInput={(e) => edit({ board: (e.currentTarget as HTMLInputElement).value })} />
            </label>
          </Section>
          <Ranges draft={draft} onDraft={onDraft} names={names} board={picked} three={three}
            onReplace={(d) => { props.library?.setOpened(null); onDraft(d); }} />
          <BetSizes draft={draft} names={names} three={three} streets={sizeStreets(picked.length)} presets={props.presets}
            onPresets={props.onPresets} onSizes={(sizes) => edit({ sizes })} />
          {flop ? <FlopAbstraction draft={draft} edit={edit} /> : <Accuracy draft={draft} edit={edit} />}
          <details class="setup-section" id="setup-advanced">
            <summary>Advanced</summary>
            <div class="field-row">
              <NumberField id="setup-raises" help="raise-cap" label="Bets and raises per street" min={1} step={1} value={draft.maxRaises}
                onChange={(maxRaises) => edit({ maxRaises })} />
              <NumberField id="setup-allin" help="allin-threshold" label="Flop and turn: all-in when stack left is under" suffix="% of pot" min={0}
                value={Math.round(draft.allinThreshold * 100)} onChange={(v) => edit({ allinThreshold: v / 100 })} />
            </div>
            <Rake draft={draft} edit={edit} />
            {!flop && (
              <div class="field-row">
                <NumberField id="setup-target" help="exploitability-target" label="Stop at exploitability" suffix="% of pot" min={0} step={0.05}
                  value={draft.targetPct} onChange={(targetPct) => edit({ targetPct })} />
                <NumberField id="setup-limit-advanced" help="iteration-limit" label="Iteration limit" min={1} step={100} value={draft.maxIterations}
                  onChange={(maxIterations) => edit({ maxIterations })} />
              </div>
            )}
            <Threads {...props} />
          </details>
        </div>
        <footer class="drawer-foot">
          {error && (
            <p class="error setup-error" role="alert">
              {error}
            </p>
          )}
          {props.rebuildBytes !== null && (
            <button type="button" disabled={props.busy} onClick={props.onRebuild}>
              Solve with the turn in buckets: needs {rebuildSizeText(props.rebuildBytes)}
            </button>
          )}
          {props.info && !props.error && (
            <p class="muted last-build">
              Last build: {props.info.hands.map(countText).join(" vs ")} hands ·{" "}
              {countText(Number(props.info.decisions ?? 0))} decision points · {memoryText(props.info.memoryBytes)}
            </p>
          )}
          {estimate && !props.busy && !(estimate.kind === "refused" && props.error) && (
            <p class={estimate.kind === "pending" || estimate.kind === "ready" && !estimate.tooBig ? "muted last-build memory-line" : "last-build warning-line memory-line"}>
              {estimateLine(estimate)}
            </p>
          )}
          {/* A refusal the estimate already words is not said twice. */}
          {refusedRange && estimate?.kind !== "refused" && <p class="error setup-refused">{refusedRange}</p>}
          <button type="button" class="primary" disabled={props.busy || held || refusedRange !== null} onClick={solve}>
            {props.busy ? "Building…" : "Solve this spot"}
          </button>
        </footer>
      </div>
    </div>
  );
}

function BetSizes({ draft, names, three, streets, presets, onPresets, onSizes }: {
  draft: Draft; names: string[]; three: boolean; streets: number[]; presets: SizePreset[];
  onPresets: (list: SizePreset[]) => void; onSizes: (sizes: StreetSizes[][]) => void;
}) {
  // Three players play the first player's sizes; the second player's own wait, untouched, for a return to two.
  const played = three ? draft.sizes.map(() => draft.sizes[0] ?? []) : draft.sizes;
  const match = matchingPreset(played, presets);
  const [naming, setNaming] = useState<string | null>(null);
  const all = [...BUILT_IN_PRESETS.map((p) => ({ p, own: false })), ...presets.map((p) => ({ p, own: true }))];
  const setCell = (player: number, street: number, key: "bet" | "raise", text: string) =>
    onSizes(draft.sizes.map((ps, p) => ps.map((s, i) => (p === player && i === street ? { ...s, [key]: text } : s))));
  const columns = three ? [0] : [0, 1];
  const who = (p: number) => (three ? "Every player" : names[p]);
  const taken = naming !== null && all.some((x) => x.p.name === naming.trim());
  return (
    <Section id="bet-sizes" help="bet-sizes" title="Bet sizes" hint="per cent of pot, comma separated">
      <div class="field-row">
        <div class="field" data-help="size-presets">
          <FieldHead id="setup-size-presets" label="Size presets" help="size-presets" />
          <select id="setup-size-presets" value={match ? `${match.own ? "own" : "built"}:${match.preset.name}` : ""}
            onChange={(e) => {
              const v = (e.currentTarget as HTMLSelectElement).value;
              const chosen = all.find((x) => `${x.own ? "own" : "built"}:${x.p.name}` === v);
              if (chosen)
                onSizes(chosen.p.sizes.map((ps, p) => (three && p > 0 ? draft.sizes[p] ?? ps : ps).map((s) => ({ ...s }))));
            }}>
            <option value="" disabled>{match ? "" : "Your own sizes"}</option>
            <optgroup label="Built in">
              {BUILT_IN_PRESETS.map((p) => <option key={p.name} value={`built:${p.name}`}>{p.name}</option>)}
            </optgroup>
            {presets.length > 0 && (
              <optgroup label="Yours">
                {presets.map((p) => <option key={p.name} value={`own:${p.name}`}>{p.name}</option>)}
              </optgroup>
            )}
          </select>
        </div>
        {!match && naming === null && <button type="button" onClick={() => setNaming("")}>Save as preset…</button>}
        {match?.own && (
          <button type="button" onClick={() => onPresets(presets.filter((p) => p.name !== match.preset.name))}>Remove preset</button>
        )}
      </div>
      {naming !== null && (
        <form class="field-row" onSubmit={(e) => {
          e.preventDefault();
          const name = naming.trim();
          if (name === "") return;
          onPresets(savePreset(presets, name, played));
          setNaming(null);
        }}>
          <label class="field" for="setup-preset-name">
            <span class="field-label">Name of the size preset</span>
            <input id="setup-preset-name" value={naming} onInput={(e) => setNaming((e.currentTarget as HTMLInputElement).value)} />
          </label>
          <button type="submit" class="primary" disabled={naming.trim() === ""}>{taken ? "Replace" : "Save"}</button>
          <button type="button" onClick={() => setNaming(null)}>Cancel</button>
        </form>
      )}
      <table class="sizes">
        <thead>
          <tr>
            <th />
            {columns.flatMap((p) => [<th key={`${p}b`} scope="col">{who(p)} bet</th>, <th key={`${p}r`} scope="col">{who(p)} raise</th>])}
          </tr>
        </thead>
        <tbody>
          {streets.map((s) => (
            <tr key={s}>
              <th scope="row">{STREET_NAMES[s]}</th>
              {columns.flatMap((p) =>
                (["bet", "raise"] as const).map((k) => (
                  <td key={`${p}${k}`}>
                    <input class="mono" aria-label={`${who(p)} ${STREET_NAMES[s]?.toLowerCase()} ${k} sizes`}
                      value={draft.sizes[p]?.[s]?.[k] ?? ""}
                      onInput={(e) => setCell(p, s, k, (e.currentTarget as HTMLInputElement).value)} />
                  </td>
                )),
              )}
            </tr>
          ))}
        </tbody>
      </table>
      <p class="hint muted">
        {three && "With three players every player bets and raises from the same sizes. "}
        Sizes above the pot are capped at pot. Leave a box empty to allow no bet or raise there.
      </p>
    </Section>
  );
}

type Edit = (patch: Partial<Draft>) => void;

function Accuracy({ draft, edit }: { draft: Draft; edit: Edit }) {
  const pressed = accuracyPreset(draft.targetPct);
  return (
    <Section id="accuracy" help="exploitability-target" title="Accuracy" hint={Number.isFinite(draft.targetPct) ? `stops at ${upToTwo(draft.targetPct)}% of the pot` : 'no target: fill in "Stop at exploitability" under Advanced'}>
      <div class="segmented" role="group" aria-label="Accuracy">
        {ACCURACY_PRESETS.map((p) => (
          <button key={p.label} type="button" aria-pressed={pressed === p} class={pressed === p ? "on" : ""}
            onClick={() => edit({ targetPct: p.targetPct })}>
            {p.label}
          </button>
        ))}
      </div>
      <p class="hint muted">{pressed ? pressed.note : "Your own target, set under Advanced."}</p>
    </Section>
  );
}

function FlopAbstraction({ draft, edit }: { draft: Draft; edit: Edit }) {
  const texture = TEXTURE_OPTIONS.find((t) => t.value === draft.texture) ?? TEXTURE_OPTIONS[2];
  return (
    <Section id="flop-abstraction" help="flop-abstraction" title="Flop abstraction" hint="turn and river only">
      <div class="field-row">
        <NumberField id="setup-buckets" help="buckets" label="Strength buckets" min={2} step={1} value={draft.buckets} onChange={(buckets) => edit({ buckets })} />
        <div class="field" data-help="texture">
          <FieldHead id="setup-texture" label="Texture" help="texture" />
          <select id="setup-texture" value={draft.texture}
            onChange={(e) => edit({ texture: (e.currentTarget as HTMLSelectElement).value as Texture })}>
            {TEXTURE_OPTIONS.map((t) => <option key={t.value} value={t.value}>{t.label}</option>)}
          </select>
        </div>
        <div class="field" data-help="turn-exact">
          <FieldHead id="setup-turn" label="Turn" help="turn-exact" />
          <select id="setup-turn" value={draft.turnExact ? "exact" : "buckets"}
            onChange={(e) => edit({ turnExact: (e.currentTarget as HTMLSelectElement).value === "exact" })}>
            <option value="buckets">In buckets</option>
            <option value="exact">Every hand apart</option>
          </select>
        </div>
      </div>
      <p class="hint muted">
        {draft.turnExact
          ? "The flop and turn are solved hand by hand, which takes several times the memory. On the river, hands of similar strength against the other range share a strategy, as in MonkerSolver."
          : "The flop is solved hand by hand. On the turn and river, hands of similar strength against the other range share a strategy, as in MonkerSolver."}
        {` ${texture.label} texture: ${texture.note}. A larger texture follows each board more closely and needs more memory and more iterations; it matters more than the number of buckets.`}
      </p>
      <NumberField id="setup-limit" help="iteration-limit" label="Iteration limit" min={1} step={100} value={draft.maxIterations}
        onChange={(maxIterations) => edit({ maxIterations })} />
      <p class="hint muted">
        A flop solve runs to the iteration limit or until you stop it. While it runs, the status bar shows how much its flop play
        still changed lately, and the longest it can still take.
      </p>
    </Section>
  );
}

function Rake({ draft, edit }: { draft: Draft; edit: Edit }) {
  const [custom, setCustom] = useState(false);
  const chosen = custom ? "custom" : rakePresetOf(draft);
  return (
    <div class="rake" data-help="rake" id="setup-rake">
      <div class="field">
        <FieldHead id="setup-rake-select" label="Rake" help="rake" />
        <select id="setup-rake-select" value={chosen}
          onChange={(e) => {
            const id = (e.currentTarget as HTMLSelectElement).value;
            setCustom(id === "custom");
            if (id !== "custom") edit(applyRakePreset(draft, id));
          }}>
          <option value="none">No rake</option>
          {RAKE_PRESETS.map((p) => <option key={p.id} value={p.id}>{rakeEntryText(p, draft.bigBlind)}</option>)}
          <option value="custom">Custom: your own percentage and cap</option>
        </select>
      </div>
      <div class="field-row">
        <NumberField id="setup-rake-pct" label="Rake percentage" suffix="% of pot" min={0} step={0.25} value={draft.rakePct}
          onChange={(rakePct) => edit({ rakePct })} />
        <NumberField id="setup-rake-cap" label="Rake cap (0 = none)" suffix="chips" min={0} step={0.5} value={draft.rakeCap}
          onChange={(rakeCap) => edit({ rakeCap })} />
      </div>
      <p class="hint muted">{rakeExplanation(draft)}</p>
    </div>
  );
}

function Threads(props: SetupDrawerProps) {
  const [waiting, setWaiting] = useState<number | null>(null);
  const choices = threadChoices(props.cores);
  const shown = waiting ?? props.threads;
  return (
    <div class="threads" data-help="threads" id="setup-threads">
      <div class="field">
        <FieldHead id="setup-threads-select" label="Solver threads" help="threads" />
        <select id="setup-threads-select" value={String(shown)} disabled={!props.threadsPossible}
          onChange={(e) => {
            const n = Number((e.currentTarget as HTMLSelectElement).value);
            if (n === props.threads) return setWaiting(null);
            if (props.solveOnScreen) setWaiting(n);
            else props.onThreads(n);
          }}>
          {choices.map((c) => <option key={c.value} value={String(c.value)}>{c.label}</option>)}
        </select>
      </div>
      {!props.threadsPossible ? (
        <p class="hint muted">This page cannot start solver threads, so the solver runs on one.</p>
      ) : waiting !== null ? (
        <p class="hint warning-line">
          The solver restarts, which closes the spot on screen.{" "}
          <button type="button" onClick={() => { props.onThreads(waiting); setWaiting(null); }}>Restart now</button>{" "}
          <button type="button" onClick={() => setWaiting(null)}>Cancel</button>
        </p>
      ) : (
        <p class="hint muted">
          {props.cores} logical cores{props.solveOnScreen && props.info ? `, ${props.info.threads} in use now` : ""}.
        </p>
      )}
    </div>
  );
}
