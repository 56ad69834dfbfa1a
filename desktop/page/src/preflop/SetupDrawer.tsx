import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { countText } from "../core/cards";
import { memoryNeedLine, memoryText, tooBigFor } from "../core/memoryLine";
import { seatNames } from "./engine";
import {
  ACCURACY_PRESETS,
  accuracyOf,
  completeTree,
  FLOP_TEXTURES,
  forgetSetup,
  keepSetup,
  matchingPreset,
  matchingSetup,
  PRECISIONS,
  readSetups,
  readSizes,
  RIVER_TEXTURES,
  TREE_PRESETS,
  TURN_TEXTURES,
  writeSetups,
  type Choice,
  type OwnSetup,
  type StreetTexts,
  type TreeSetup,
} from "./settings";
import type { PreflopWorkspace } from "./workspace";

/** An entry stored as typed but held to [0, max]: the checks refuse what is too small. */
export const clampEntry = (v: number, max: number | null): number => (max === null ? Math.max(0, v) : Math.min(max, Math.max(0, v)));

function NumberInput(props: {
  id: string;
  label: string;
  value: number;
  min: number;
  max: number | null;
  step: number;
  suffix?: string;
  disabled?: boolean;
  title?: string;
  round?: boolean;
  onValue: (v: number) => void;
}) {
  const { id, label, value, min, max, step, suffix, disabled, title, round, onValue } = props;
  const [text, setText] = useState(String(value));
  useEffect(() => {
    if (Number(text) !== value || text.trim() === "") setText(Number.isFinite(value) ? String(value) : "");
  }, [value]);
  return (
    <div class="field" title={title}>
      <label class="field-label" for={id}>
        {label}
      </label>
      <span class="field-input">
        <input id={id} type="number" min={min} max={max ?? undefined} step={step} value={text} disabled={disabled}
          onInput={(e) => {
            const t = (e.currentTarget as HTMLInputElement).value;
            setText(t);
            const v = t.trim() === "" ? NaN : Number(t);
            if (!Number.isFinite(v)) return;
            const stored = clampEntry(round ? Math.round(v) : v, max);
            // Show what is kept, so the field never reads other than the setting.
            if (stored !== v) setText(String(stored));
            onValue(stored);
          }} />
        {suffix && <span class="suffix muted">{suffix}</span>}
      </span>
    </div>
  );
}

function SizeInput({ label, value, disabled, placeholder, onValue }: { label: string; value: string; disabled: boolean; placeholder?: string; onValue: (t: string) => void }) {
  const bad = value.trim() !== "" && readSizes(value) === null;
  return (
    <input type="text" aria-label={label} value={value} disabled={disabled} placeholder={placeholder} aria-invalid={bad}
      class={bad ? "invalid" : undefined} onInput={(e) => onValue((e.currentTarget as HTMLInputElement).value)} />
  );
}

function Section({ id, title, note, explain, children }: { id: string; title: string; note?: string; explain?: string; children: ComponentChildren }) {
  const [open, setOpen] = useState(false);
  return (
    <section class="setup-section" aria-labelledby={`pf-${id}-head`}>
      <h3 id={`pf-${id}-head`}>
        {title}
        {note && <span class="section-hint muted"> {note}</span>}
        {explain && (
          <button type="button" class="help-mark" aria-label={`What ${title.toLowerCase()} means`} title="What this means" aria-expanded={open}
            onClick={() => setOpen(!open)} />
        )}
      </h3>
      {explain && open && <p class="hint muted">{explain}</p>}
      {children}
    </section>
  );
}

function Select<T extends string>({ id, label, value, choices, disabled, onValue }: { id: string; label: string; value: T; choices: Choice<T>[]; disabled: boolean; onValue: (v: T) => void }) {
  return (
    <div class="field">
      <label class="field-label" for={id}>
        {label}
      </label>
      <select id={id} value={value} disabled={disabled} onChange={(e) => onValue((e.currentTarget as HTMLSelectElement).value as T)}>
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.name}
          </option>
        ))}
      </select>
    </div>
  );
}

const TABLE_EXPLAIN =
  "The usual six-max seat names. Before the flop the first seat acts first and the big blind last; after it the small blind acts first and the button last. Heads-up, the small blind is the button. Antes go in the pot before the blinds and come out of the stacks; raise sizes are shown on top of them. Rake is a share of the pot up to a cap, taken once a flop is seen (no flop, no drop); an all-in before the flop counts as seeing one.";
const TREE_EXPLAIN =
  "The tree is every line of betting the solver considers. Each size more at a decision multiplies everything below it, so a few well-chosen sizes solve far faster than many. Sizes are per cent of the pot: for a raise, of the pot after calling, so 100 is a pot raise, the most pot limit allows. A bet or raise that would leave little behind becomes all in.";
const ACCURACY_EXPLAIN =
  "Before the flop every hand keeps its own play: no grouping at all. After it, the solver groups boards by texture and hands by strength on each board, because the full game is far too big to store. Finer groups come closer to the exact game but need more memory and more iterations: heads-up, Standard was level with Thorough or ahead after an hour, and Thorough is expected to pull ahead over several hours.";

/**
 * The large-pages hint, worded for this system's engine: it asks for
 * transparent huge pages (or free hugetlb pages), and the environment
 * variable can turn them off.
 */
export const LARGE_PAGES_HINT = {
  before: "Linux did not give large pages, which make big solves about 15% faster. To allow them: set ",
  setting: "/sys/kernel/mm/transparent_hugepage/enabled",
  middle: " to madvise or always (or reserve pages in ",
  second: "vm.nr_hugepages",
  after: "), and make sure QUORVANTA_LARGE_PAGES is not set to 0, then start Quorvanta again.",
};

export function SetupDrawer({ w, onClose }: { w: PreflopWorkspace; onClose: () => void }) {
  const { settings, busy } = w;
  const tree = settings.tree;
  const setTree = (patch: Partial<TreeSetup>) => w.change({ tree: completeTree(patch, tree) });
  const [setups, setSetups] = useState<OwnSetup[]>(() => readSetups());
  const [naming, setNaming] = useState<string | null>(null);
  const nameBox = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (naming !== null) nameBox.current?.focus();
  }, [naming !== null]);
  const storeSetups = (list: OwnSetup[]) => {
    setSetups(list);
    writeSetups(list);
  };
  const players = settings.players;
  const names = seatNames(players);
  const before = Math.max(0, players - 2);
  const ownMatch = matchingSetup(tree, setups);
  const presetMatch = matchingPreset(tree);
  const treeChoice = ownMatch ? `own:${ownMatch.name}` : presetMatch ? `preset:${presetMatch.name}` : "";
  const accuracy = accuracyOf(settings.grades);
  const problem = w.problem ?? w.estimateError;
  const solveRunning = w.engineState === "building" || w.engineState === "solving" || w.engineState === "stopping";
  const compactFits = w.tooBig && w.compactBytes !== null && !tooBigFor(w.compactBytes, w.available);
  const limitCount = [tree.coldCallers !== null, tree.onlyOpenColdCalled, tree.smallBlindNoFlat, tree.noFoldShare, tree.multiwayNoCall].filter(Boolean).length;
  const limpNote = [...tree.limpers.filter((i) => i < before).sort((a, b) => a - b).map((i) => names[i]), ...(settings.limp ? ["SB"] : [])];
  const rakeNote =
    (settings.rakePercent > 0 ? `${settings.rakePercent}% rake${settings.rakeCap > 0 ? ` up to ${settings.rakeCap} bb` : ", no cap"}, once a flop is seen. ` : "No rake. ") +
    (players >= 3
      ? settings.cap !== null
        ? `A flop with more than ${settings.cap} players is shown down with no more betting: far less memory, a little kinder to hands that need no help after the flop.`
        : "Every flop is played out, however many see it: the most memory with many players."
      : "");
  const streetRow = (key: "flop" | "turn" | "river", title: string) => (
    <tr key={key}>
      <th scope="row">{title}</th>
      <td>
        <SizeInput label={`${title.toLowerCase()} bet sizes, per cent of the pot`.replace(/^./, (c) => c.toUpperCase())} value={tree[key].bet} disabled={busy}
          onValue={(t) => setTree({ [key]: { ...tree[key], bet: t } as StreetTexts })} />
      </td>
      <td>
        <SizeInput label={`${title.toLowerCase()} raise sizes, per cent of the pot`.replace(/^./, (c) => c.toUpperCase())} value={tree[key].raise} disabled={busy}
          onValue={(t) => setTree({ [key]: { ...tree[key], raise: t } as StreetTexts })} />
      </td>
    </tr>
  );
  const memoryLine = problem
    ? "Fix the tree to see the memory."
    : w.estimateBytes === null
      ? "Working out the memory…"
      : memoryNeedLine(w.estimateBytes, w.available);
  const solveText = w.engineState === "building" ? "Setting up…" : w.same ? "Keep solving" : "Solve this spot";
  const status = w.lastStatus;

  return (
    // Not a modal dialog: the pane stays mounted under it while Postflop is shown, and a solve may run meanwhile.
    <aside class="drawer" aria-label="Spot setup">
      <div class="drawer-head">
        <h2>Spot setup</h2>
        <button type="button" class="icon" aria-label="Close setup" onClick={onClose}>
          ✕
        </button>
      </div>
      <div class="drawer-body">
        {solveRunning && <p class="hint warning-line">Stop the solve to change the spot.</p>}
        <Section id="table" title="Table" note={`${names.join(", ")}; ${names[0]} acts first`} explain={TABLE_EXPLAIN}>
          <div class="field-row">
            <div class="field">
              <label class="field-label" for="pf-players">
                Players
              </label>
              <select id="pf-players" value={String(players)} disabled={busy}
                onChange={(e) => {
                  const n = Number((e.currentTarget as HTMLSelectElement).value);
                  w.change({ players: n, cap: settings.cap !== null && settings.cap >= n ? null : settings.cap });
                }}>
                {[2, 3, 4, 5, 6].map((n) => (
                  <option key={n} value={String(n)}>
                    {n === 2 ? "Heads-up" : `${n}-max`}
                  </option>
                ))}
              </select>
            </div>
            <NumberInput id="pf-stack" label="Stacks" value={settings.stackBb} min={5} max={1000} step={1} suffix="bb" disabled={busy} onValue={(v) => w.change({ stackBb: v })} />
            <NumberInput id="pf-ante" label="Ante, each player" value={settings.anteBb} min={0} max={10} step={0.05} suffix="bb" disabled={busy} onValue={(v) => w.change({ anteBb: v })} />
            <NumberInput id="pf-rake" label="Rake" value={settings.rakePercent} min={0} max={25} step={0.5} suffix="% of pot" disabled={busy} onValue={(v) => w.change({ rakePercent: v })} />
            <NumberInput id="pf-rake-cap" label="Rake cap (0 = none)" value={settings.rakeCap} min={0} max={null} step={0.5} suffix="bb" disabled={busy} onValue={(v) => w.change({ rakeCap: v })} />
          </div>
          {players >= 3 && (
            <div class="field">
              <label class="field-label" for="pf-cap">
                Multiway flops
              </label>
              <select id="pf-cap" value={settings.cap === null ? "" : String(settings.cap)} disabled={busy}
                onChange={(e) => {
                  const v = (e.currentTarget as HTMLSelectElement).value;
                  w.change({ cap: v === "" ? null : Number(v) });
                }}>
                <option value="">Play out every flop</option>
                {Array.from({ length: players - 2 }, (_, i) => players - 1 - i).map((c) => (
                  <option key={c} value={String(c)}>
                    Play out flops of up to {c} players; value bigger ones by equity
                  </option>
                ))}
              </select>
            </div>
          )}
          <p class="hint muted">{rakeNote}</p>
        </Section>

        <Section id="tree" title="Betting tree" note={w.decisions ? `${countText(w.decisions[0] ?? 0)} decisions before the flop` : undefined} explain={TREE_EXPLAIN}>
          <div class="field">
            <label class="field-label" for="pf-tree">
              Start from
            </label>
            <select id="pf-tree" value={treeChoice} disabled={busy}
              onChange={(e) => {
                const v = (e.currentTarget as HTMLSelectElement).value;
                if (v.startsWith("preset:")) {
                  const p = TREE_PRESETS.find((x) => `preset:${x.name}` === v);
                  if (p) w.change({ tree: { ...p.tree, limpers: tree.limpers } });
                } else if (v.startsWith("own:")) {
                  const o = setups.find((x) => `own:${x.name}` === v);
                  if (o) w.change({ tree: o.tree });
                }
              }}>
              {treeChoice === "" && <option value="">Your own sizes</option>}
              <optgroup label="Starting trees">
                {TREE_PRESETS.map((p) => (
                  <option key={p.name} value={`preset:${p.name}`}>
                    {p.name}
                  </option>
                ))}
              </optgroup>
              {setups.length > 0 && (
                <optgroup label="Your setups">
                  {setups.map((o) => (
                    <option key={o.name} value={`own:${o.name}`}>
                      {o.name}
                    </option>
                  ))}
                </optgroup>
              )}
            </select>
            <span class="hint muted">{ownMatch ? "One of your setups." : presetMatch ? presetMatch.note : "Your own sizes."}</span>
          </div>
          {naming === null ? (
            <div class="field-row">
              <button type="button" disabled={w.problem !== null} onClick={() => setNaming(ownMatch?.name ?? "")}>
                Keep this tree…
              </button>
              {ownMatch && (
                <button type="button" onClick={() => storeSetups(forgetSetup(ownMatch.name, setups))}>
                  Forget “{ownMatch.name}”
                </button>
              )}
            </div>
          ) : (
            <div class="field-row">
              <input ref={nameBox} type="text" maxLength={60} placeholder="Name this tree" aria-label="Name for this tree" value={naming}
                onInput={(e) => setNaming((e.currentTarget as HTMLInputElement).value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && naming.trim() !== "") {
                    storeSetups(keepSetup(naming, tree, setups));
                    setNaming(null);
                  } else if (e.key === "Escape") {
                    e.stopPropagation();
                    setNaming(null);
                  }
                }} />
              <button type="button" disabled={naming.trim() === ""} onClick={() => { storeSetups(keepSetup(naming, tree, setups)); setNaming(null); }}>
                Keep
              </button>
              <button type="button" onClick={() => setNaming(null)}>
                Cancel
              </button>
            </div>
          )}
          <h4 class="subhead">Raises before the flop</h4>
          <table class="sizes">
            <thead>
              <tr>
                <th>Open</th>
                <th>3-bet</th>
                <th>4-bet and on</th>
                <th title="Raises allowed before the flop, the open included">Raises</th>
              </tr>
            </thead>
            <tbody>
              <tr>
                <td><SizeInput label="Open sizes, per cent of the pot" value={tree.open} disabled={busy} onValue={(t) => setTree({ open: t })} /></td>
                <td><SizeInput label="3-bet sizes, per cent of the pot" value={tree.threeBet} disabled={busy} onValue={(t) => setTree({ threeBet: t })} /></td>
                <td><SizeInput label="Sizes of the 4-bet and later raises, per cent of the pot" value={tree.later} disabled={busy} onValue={(t) => setTree({ later: t })} /></td>
                <td>
                  <input type="number" aria-label="Raises" min={1} max={8} step={1} value={tree.maxRaises} disabled={busy}
                    onInput={(e) => {
                      const t = (e.currentTarget as HTMLInputElement).value;
                      const v = Math.round(Number(t));
                      setTree({ maxRaises: t.trim() === "" || !Number.isFinite(v) || v === 0 ? 1 : clampEntry(v, 8) });
                    }} />
                </td>
              </tr>
            </tbody>
          </table>
          <div class="field-row limpers" role="group" aria-label="May limp">
            <span class="field-label">May limp</span>
            {names.slice(0, before).map((n, i) => {
              const on = tree.limpers.includes(i);
              return (
                <button key={n} type="button" class={on ? "chip on" : "chip"} aria-pressed={on} disabled={busy}
                  title={`${n} may call the big blind when first in. Each seat that may limp makes the tree several times larger.`}
                  onClick={() => setTree({ limpers: on ? tree.limpers.filter((x) => x !== i) : [...tree.limpers, i] })}>
                  {n}
                </button>
              );
            })}
            <button type="button" class={settings.limp ? "chip on" : "chip"} aria-pressed={settings.limp} disabled={busy}
              title="The small blind may complete instead of only folding or raising." onClick={() => w.change({ limp: !settings.limp })}>
              SB
            </button>
            <span class="hint muted">{limpNote.length ? `${limpNote.join(", ")} may limp.` : "Nobody limps."}</span>
          </div>
          {players >= 3 && (
            <details class="setup-section" open={limitCount > 0}>
              <summary>
                Calls before the flop{" "}
                <span class="section-hint muted">{limitCount === 0 ? "every call allowed" : `${limitCount} ${limitCount === 1 ? "limit" : "limits"} on`}</span>
              </summary>
              <div class="field">
                <label class="field-label" for="pf-cold">
                  Cold callers in a hand
                </label>
                <select id="pf-cold" value={tree.coldCallers === null ? "any" : String(tree.coldCallers)} disabled={busy}
                  onChange={(e) => {
                    const v = (e.currentTarget as HTMLSelectElement).value;
                    setTree({ coldCallers: v === "any" ? null : Number(v) });
                  }}>
                  <option value="any">Any</option>
                  <option value="2">2</option>
                  <option value="1">1</option>
                  <option value="0">None</option>
                </select>
              </div>
              {(
                [
                  ["onlyOpenColdCalled", "Only the open may be cold-called"],
                  ["smallBlindNoFlat", "The small blind may not flat a raise"],
                  ["noFoldShare", "No folding to an all-in costing 40% of the stack or less"],
                  ["multiwayNoCall", "After the flop, no calls in pots of three or more"],
                ] as const
              ).map(([key, text]) => (
                <label key={key} class="check">
                  <input type="checkbox" checked={tree[key]} disabled={busy} onChange={() => setTree({ [key]: !tree[key] })} /> {text}
                </label>
              ))}
              <p class="hint muted">
                A cold call is a call by a player with none of their own chips in by choice; the big blind may always call the open, and anyone may call an all-in. Each limit cuts the tree, most of all with five or six players.
              </p>
            </details>
          )}
          <h4 class="subhead">After the flop</h4>
          <table class="sizes">
            <thead>
              <tr>
                <th />
                <th>Bets</th>
                <th>Raises</th>
              </tr>
            </thead>
            <tbody>
              {streetRow("flop", "Flop")}
              {streetRow("turn", "Turn")}
              {streetRow("river", "River")}
              {players >= 3 && (
                <tr>
                  <th scope="row" title="Pots of three players or more, every street; empty for the same sizes as heads-up pots">3+ players</th>
                  <td><SizeInput label="Bet sizes in pots of three or more" placeholder="same" value={tree.multiway.bet} disabled={busy} onValue={(t) => setTree({ multiway: { ...tree.multiway, bet: t } })} /></td>
                  <td><SizeInput label="Raise sizes in pots of three or more" placeholder="same" value={tree.multiway.raise} disabled={busy} onValue={(t) => setTree({ multiway: { ...tree.multiway, raise: t } })} /></td>
                </tr>
              )}
            </tbody>
          </table>
          <div class="field-row">
            <NumberInput id="pf-post-raises" label="Bets and raises a street" value={tree.postMaxRaises} min={1} max={8} step={1} round disabled={busy} onValue={(v) => setTree({ postMaxRaises: v })} />
            <NumberInput id="pf-allin" label="All in when less is left than" value={tree.allinPercent} min={0} max={50} step={1} suffix="% of pot" disabled={busy} onValue={(v) => setTree({ allinPercent: v })} />
          </div>
          <p class="hint muted">
            {"Per cent of the pot; several sizes with commas, such as 50, 100." +
              (players >= 3 ? " Fewer sizes in pots of three or more save the most memory." : "") +
              " Going all in is always allowed; the threshold does not apply on the river."}
          </p>
          {problem ? (
            <p class="error setup-error" role="alert">{problem}</p>
          ) : (
            w.decisions && (
              <p class="hint">
                {"Decisions: " + ["before the flop", "on the flop", "on the turn", "on the river"].map((t, i) => `${countText(w.decisions?.[i] ?? 0)} ${t}`).join(" · ")}
              </p>
            )
          )}
        </Section>

        <Section id="accuracy" title="Accuracy" note={accuracy === "custom" ? "Custom: set under Advanced" : undefined} explain={ACCURACY_EXPLAIN}>
          <div class="segmented" role="group" aria-label="Accuracy">
            {ACCURACY_PRESETS.map((p) => (
              <button key={p.key} type="button" class={accuracy === p.key ? "on" : undefined} aria-pressed={accuracy === p.key} disabled={busy}
                onClick={() => w.change({ grades: { ...p.grades } })}>
                {p.name}
              </button>
            ))}
          </div>
          <p class="hint muted">{ACCURACY_PRESETS.find((p) => p.key === accuracy)?.note ?? "Your own textures and strength levels."}</p>
          <details open={accuracy === "custom"}>
            <summary>Advanced</summary>
            <div class="field-row">
              <Select id="pf-flop" label="Flop texture" value={settings.grades.flop} choices={FLOP_TEXTURES} disabled={busy} onValue={(v) => w.change({ grades: { ...settings.grades, flop: v } })} />
              <Select id="pf-turn" label="Turn texture" value={settings.grades.turn} choices={TURN_TEXTURES} disabled={busy} onValue={(v) => w.change({ grades: { ...settings.grades, turn: v } })} />
              <Select id="pf-river" label="River texture" value={settings.grades.river} choices={RIVER_TEXTURES} disabled={busy} onValue={(v) => w.change({ grades: { ...settings.grades, river: v } })} />
              <Select id="pf-tables" label="Tables" value={w.config.precision as (typeof PRECISIONS)[number]["value"]}
                choices={PRECISIONS.filter((p) => p.value !== "compact" || players >= 3)} disabled={busy} onValue={(v) => w.change({ precision: v })} />
              <NumberInput id="pf-strength" label="Strength levels, flop and turn" value={settings.grades.strength} min={4} max={28} step={1} round disabled={busy}
                onValue={(v) => w.change({ grades: { ...settings.grades, strength: v } })} />
              <NumberInput id="pf-river-strength" label="Strength levels, river" value={settings.grades.riverStrength} min={4} max={60} step={1} round disabled={busy}
                onValue={(v) => w.change({ grades: { ...settings.grades, riverStrength: v } })} />
            </div>
          </details>
          <p class="hint muted">
            {"Flop: " + (FLOP_TEXTURES.find((t) => t.value === settings.grades.flop)?.note ?? "") +
              " Turn: " + (TURN_TEXTURES.find((t) => t.value === settings.grades.turn)?.note ?? "") +
              " River: " + (RIVER_TEXTURES.find((t) => t.value === settings.grades.river)?.note ?? "") +
              ` On each board hands fall in ${settings.grades.strength} steps by strength on the flop and turn (each split again by draws) and ${settings.grades.riverStrength} on the river. Tables: ` +
              (PRECISIONS.find((p) => p.value === w.config.precision)?.note ?? "")}
          </p>
        </Section>
      </div>
      <div class="drawer-foot">
        {w.error && <p class="error" role="alert">{w.error}</p>}
        <p class={w.tooBig || problem ? "last-build warning-line memory-line" : "last-build memory-line"}>
          {w.engineState === "starting" && w.estimateBytes === null && !problem ? "Starting the engine…" : memoryLine}
        </p>
        <div class="field-row">
          <div class="field" title="More is faster, up to the cores. Leave one or two free to keep using this PC; it can change while solving.">
            <label class="field-label" for="pf-threads">
              Threads
            </label>
            <span class="field-input">
              <input id="pf-threads" type="number" min={1} max={w.cores || undefined} step={1} value={w.threadCount > 0 ? String(w.threadCount) : ""}
                onChange={(e) => void w.setThreads(Number((e.currentTarget as HTMLInputElement).value))} />
              <span class="suffix muted">of {w.cores > 0 ? w.cores : "…"}</span>
            </span>
          </div>
        </div>
        {compactFits && w.compactBytes !== null && (
          <p class="hint">
            With 8-bit tables after the flop it needs {memoryText(w.compactBytes)}, every flop still played.{" "}
            <button type="button" class="link" onClick={() => w.change({ precision: "compact" })}>Use that</button>
          </p>
        )}
        {w.tooBig && w.fit && (
          <p class="hint">
            Playing out flops of up to {w.fit.cap} players needs {memoryText(w.fit.bytes)}.{" "}
            <button type="button" class="link" onClick={() => w.change({ cap: w.fit?.cap ?? null })}>Use that</button>
          </p>
        )}
        {w.tooBig && w.fitting && <p class="hint muted">Looking for settings that fit…</p>}
        {w.tooBig && !w.fitting && !w.fit && !compactFits && <p class="hint warning-line">Choose a lower accuracy, fewer players or a smaller stack.</p>}
        {status && status.largePages === false && status.memoryBytes > 1e9 && (
          <p class="hint">
            {LARGE_PAGES_HINT.before}
            <b>{LARGE_PAGES_HINT.setting}</b>
            {LARGE_PAGES_HINT.middle}
            <b>{LARGE_PAGES_HINT.second}</b>
            {LARGE_PAGES_HINT.after}
          </p>
        )}
        <button type="button" class="primary" disabled={busy || problem !== null || (w.estimatePending && !w.same)} onClick={() => void w.solve()}>
          {solveText}
        </button>
      </div>
    </aside>
  );
}
