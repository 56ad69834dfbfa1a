import { useEffect, useMemo, useRef } from "preact/hooks";
import { CardBack, CardFace } from "../core/CardFace";
import { PreflopTrainer } from "../training/preflop/PreflopTrainer";
import { Menu } from "../shell/Menu";
import { amountText, buttonSeat, preflopEngine, type PreflopEngine } from "./engine";
import { FlopPanel, type LineSource } from "./flop/FlopPanel";
import { rangeTextAside } from "../postflop/rangeAside";
import { countedText } from "../core/cards";
import type { ThreePlayerHandOver, TwoPlayerHandOver } from "../postflop/handOver";
import { memoryText, solvingTime } from "./settings";
import { SavedSolvesDialog } from "./SavedSolvesDialog";
import { SetupDrawer } from "./SetupDrawer";
import { CHILD_NOTES, cellKey, GridView, HandsView } from "./StudyViews";
import { handShape } from "./views";
import { playedDifferently } from "./compare";
import { usePreflopWorkspace, type CompareChoice, type PreflopWorkspace } from "./workspace";
import { seatEquity, useEquities, useFirstIn, type EquityState } from "./equity";
import { BreakdownView, FirstInTable, GraphsView } from "./StudyCharts";
import { weightedMean } from "./views";

const inTextBox = (target: EventTarget | null) =>
  target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
const grouped = (x: number) => Math.round(x).toLocaleString("en-US");
const pct1 = (x: number) => `${(100 * x).toFixed(1)}%`;

/** The status area: what the engine is doing and how far the solve has come. */
export function statusParts(
  w: Pick<PreflopWorkspace, "engineState" | "solved" | "lastStatus" | "warmName" | "players" | "source" | "imported">,
): { mark: "busy" | "idle" | null; word: string; name?: string; moving?: string; tip?: string; detail?: string } {
  if (w.engineState === "starting") return { mark: null, word: "Starting the engine…" };
  if (w.engineState === "building") return { mark: "busy", word: "Setting up the solve…" };
  if (w.source?.kind === "imported" && w.imported) {
    const n = w.source.players;
    return {
      mark: "idle",
      word: "MonkerSolver solution",
      name: w.imported.name,
      detail: `${n === 2 ? "heads-up" : `${n}-max`} · ${grouped(w.imported.solution.iterations)} of its iterations · read-only`,
    };
  }
  if (!w.solved) return { mark: null, word: "No spot solved yet" };
  const running = w.engineState === "solving" || w.engineState === "stopping";
  const s = w.lastStatus;
  const settling = s?.settling ?? null;
  const tip =
    "The share of the preflop play that changed over the last stretch of the solve" +
    (settling ? `, between iteration ${grouped(settling.since)} and ${grouped(settling.iteration)}` : "") +
    "; it falls as the solve settles." +
    (w.players > 3 ? " With four players or more it is measured on a fixed sample of hands." : "") +
    " You decide when to stop.";
  const detail = s
    ? `${countedText(s.iteration, "iteration")} · ${(s.seconds > 0 ? s.deals / s.seconds / 1e6 : 0).toFixed(2)} M deals/s · ${solvingTime(s.seconds)} · ${memoryText(s.memoryBytes)}` +
      (s.largePageBytes > 0 ? " in large pages" : "") +
      (w.warmName && s.warm > 0 ? ` · started from ${w.warmName}` : "")
    : undefined;
  return {
    mark: running ? "busy" : "idle",
    word: w.engineState === "stopping" ? "Stopping" : w.engineState === "solving" ? "Solving" : "Stopped",
    moving: settling ? `${(100 * settling.change).toFixed(1)}%` : "–",
    tip,
    detail,
  };
}

function Status({ w }: { w: PreflopWorkspace }) {
  const p = statusParts(w);
  // The bar cuts the line short with an ellipsis where it must; the title holds all of it.
  const whole = [p.word, p.name, p.moving !== undefined ? `play still moving ${p.moving}` : undefined, p.detail].filter((t) => t).join(" · ");
  return (
    <div class="solve-status preflop-status" role="status" title={whole}>
      {p.mark === "busy" ? <span class="busy-mark" aria-hidden="true" /> : p.mark === "idle" ? <span class="idle-mark" aria-hidden="true" /> : null}
      <span class="status-word">{p.word}</span>
      {p.name && <b class="status-name">{p.name}</b>}
      {p.moving !== undefined && (
        <span class="status-moving" title={p.tip}>
          {" "}play still moving <b>{p.moving}</b>
        </span>
      )}
      {p.detail && (
        // Each figure is one unbreakable piece, its separator before it: where the bar runs out, the ellipsis
        // takes whole figures ("1:03…"), never part of one ("1:03 · 1…").
        <span class="status-detail muted">
          {" "}
          {p.detail.split(" · ").map((piece, i) => (
            <span key={i} class="status-piece">{i > 0 ? `· ${piece}` : piece}</span>
          ))}
        </span>
      )}
    </div>
  );
}

function TablePicture({ w }: { w: PreflopWorkspace }) {
  const scene = w.tab === "train" ? w.scene : null;
  const d = scene?.decision ?? w.currentDecision;
  const n = w.players;
  const ante = w.ante;
  const folded = new Set((w.tab === "train" ? (scene?.line ?? []) : w.trail).filter((t) => t.label === "Fold").map((t) => t.player));
  const put = (seat: number) => (d ? (d.commit[seat] ?? 0) : ante + (seat === n - 2 ? 50 : seat === n - 1 ? 100 : 0));
  const pot = d ? d.commit.reduce((a, b) => a + b, 0) : 150 + ante * n;
  const seat = (i: number) => {
    const name = w.names[i] ?? "";
    const bet = put(i) - ante;
    return (
      <div key={i} class={`seat${d && d.player === i ? " acting" : ""}${folded.has(i) ? " folded" : ""}`}>
        {bet > 0 && (
          <span class="seat-bet" aria-label={`${name} has put in ${amountText(bet)} bb${ante > 0 ? " besides the ante" : ""}`}>
            {amountText(bet)}
          </span>
        )}
        <span class={scene?.hero.seat === i ? "seat-cards hero" : "seat-cards"}>
          {scene?.hero.seat === i
            ? scene.hero.cards.map((c, k) => <CardFace key={k} card={c} size="xs" />)
            : [0, 1, 2, 3].map((k) => <CardBack key={k} size="xs" />)}
        </span>
        <span class="seat-plate">
          {name}
          {i === buttonSeat(n) && (
            <span class="dealer" title="Button">
              D
            </span>
          )}{" "}
          <span class="muted">{folded.has(i) ? "Folded" : amountText(w.stack - put(i))}</span>
        </span>
      </div>
    );
  };
  const top = Math.floor(n / 2);
  return (
    <div class={n > 3 ? "table-picture crowded" : "table-picture"} role="img" aria-label="Poker table">
      <div class="seats">{Array.from({ length: top }, (_, i) => seat(i))}</div>
      <div class="felt">
        <div class="board-places" aria-label="No board yet">
          {[0, 1, 2, 3, 4].map((k) => (
            <span key={k} class="card card-sm card-empty" />
          ))}
        </div>
        <span class="pot">Pot {amountText(pot)}</span>
      </div>
      <div class="seats">{Array.from({ length: n - top }, (_, i) => seat(top + i))}</div>
    </div>
  );
}

function Moves({ w }: { w: PreflopWorkspace }) {
  const d = w.currentDecision;
  return (
    <div class="action-panel">
      <nav class="trail" aria-label="Line">
        <button type="button" disabled={w.path.length === 0} onClick={() => w.back(0)}>
          Start
        </button>
        {w.trail.map((t, k) => {
          const look = w.actionLook(t.label);
          return (
            <button key={k} type="button" class="trail-step" style={{ borderLeftColor: look.color }} disabled={k === w.trail.length - 1}
              onClick={() => w.back(k + 1)}>
              {w.names[t.player]} {look.text}
            </button>
          );
        })}
        {w.path.length > 0 && (
          <button type="button" title="Back one step (Backspace)" onClick={() => w.back(w.path.length - 1)}>
            ← Back
          </button>
        )}
      </nav>
      {d ? (
        <>
          <h3>
            <b>{w.names[d.player]}</b> to act
          </h3>
          <div class="actions">
            {d.labels.map((_, i) => {
              const look = w.actions[i] ?? { text: "", color: "" };
              const kind = d.children[i];
              const title = kind === "decision" ? `Follow ${look.text}` : kind === "flop" ? "Pick a flop and solve it from this line" : kind === "equity" ? "This solve values this multiway flop by equity" : undefined;
              return (
                <button key={i} type="button" class="action" style={{ borderLeftColor: look.color }} title={title}
                  disabled={kind === "fold" || kind === "allin"} aria-pressed={kind !== "decision" && w.flopAction === i ? true : undefined}
                  onClick={() => (kind === "decision" ? w.follow(i) : w.toggleFlop(i))}>
                  <span class="action-label">{look.text}</span>
                  {kind && kind !== "decision" && <span class="action-size muted">{CHILD_NOTES[kind]}</span>}
                  <span class="action-freq">{pct1(d.overall[i] ?? 0)}</span>
                </button>
              );
            })}
          </div>
        </>
      ) : (
        <p class="hint muted">{w.source ? "Reading…" : "Solve a spot, or open one, to step through the action here."}</p>
      )}
    </div>
  );
}

/** The Train tab's side panel: the question's line, read-only. */
function ActionHistory({ w }: { w: PreflopWorkspace }) {
  return (
    <div class="action-panel">
      <nav class="trail" aria-label="Action history">
        <span class="trail-start">Start</span>
        {(w.scene?.line ?? []).map((t, k) => (
          <span key={k} class="trail-step" style={{ borderLeftColor: w.actionLook(t.label).color }}>
            {w.names[t.player]} {w.actionLook(t.label).text}
          </span>
        ))}
      </nav>
      <p class="hint muted">Choose your action on the right. The solve's play shows after you answer.</p>
    </div>
  );
}

function Trainer({ w }: { w: PreflopWorkspace }) {
  const src = w.source;
  const table = w.classTable;
  // The trainer reads its callbacks when it deals, so a new one each render costs nothing.
  const setScene = (scene: PreflopWorkspace["scene"]) => w.set({ scene });
  const onScreen = useMemo(() => (w.currentDecision ? { path: w.path, line: w.trail } : null), [w.currentDecision !== null, w.path, w.trail]);
  if (!src || !table) return <EmptyView w={w} />;
  return (
    <PreflopTrainer source={src} table={table} names={w.names} describe={w.actionLook} onScreen={onScreen} filter={w.filterOnly}
      filterSet={w.filter.test !== null} settling={src.kind === "engine" ? (w.lastStatus?.settling?.change ?? null) : null} onScene={setScene} />
  );
}

/** The equities the study views and the values panel read, for the decision on screen. */
interface Equities {
  state: EquityState | null;
  error: string | null;
}

function ValuesPanel({ w, eq }: { w: PreflopWorkspace; eq: Equities }) {
  const d = w.currentDecision;
  const table = w.classTable;
  if (!d || !table) return null;
  const ev = weightedMean(d.values, d.reach, table.size);
  const mine = seatEquity(eq.state, d.player);
  const equity = mine ? weightedMean(mine, d.reach, table.size) : NaN;
  const charts = w.view === "graphs" || w.view === "breakdown";
  const seat = w.names[d.player] ?? "";
  const signed = (x: number, places: number) => (x >= 0 ? "+" : "\u2212") + Math.abs(x).toFixed(places);
  return (
    <dl class="facts" aria-label="Values">
      <div class="fact" title="The range's average EV at this decision, in big blinds counted from the start of the hand">
        <dt>{seat} EV here</dt>
        <dd>{Number.isFinite(ev) ? `${signed(ev, 3)} bb` : "–"}</dd>
      </div>
      <div class="fact" title="The range's share of the pot at a showdown against the others still in; see Graphs">
        <dt>{seat} equity</dt>
        <dd>
          {mine ? (Number.isFinite(equity) ? pct1(equity) : "–") : charts ? "…" : (
            <button type="button" class="link" onClick={() => w.set({ view: "graphs" })}>show</button>
          )}
        </dd>
      </div>
      {w.lastStatus && w.source?.kind === "engine" && (
        <div class="fact" title="Each seat's winnings a hand in the latest iteration, so they are noisy">
          <dt>Running values</dt>
          <dd>{w.lastStatus.value.map((v, i) => `${w.names[i] ?? ""} ${signed(v, 2)}`).join(" · ")}</dd>
        </div>
      )}
    </dl>
  );
}

function EmptyView({ w }: { w: PreflopWorkspace }) {
  return (
    <section class="start">
      <h1>Preflop</h1>
      <p class="muted">
        Set up a spot and solve it, open a saved solve, or open a MonkerSolver preflop save to study and train with it. The strategy appears after the first second and keeps improving while it runs.
      </p>
      <div class="start-buttons">
        <button type="button" class="primary" onClick={() => w.set({ setupOpen: true })}>
          Set up a spot
        </button>
        <button type="button" disabled={w.engineState === "starting"} onClick={() => w.set({ savedDialog: { focusSave: false } })}>
          Open a saved solve
        </button>
        <button type="button" disabled={w.engineState === "starting" || w.engineState === "building" || w.reading} onClick={() => void w.openMonker()}>
          {w.reading ? "Reading…" : "Open a MonkerSolver save"}
        </button>
      </div>
    </section>
  );
}

const choiceValue = (c: CompareChoice): string => (c === null ? "" : c === "imported" ? c : `saved:${c.saved}`);
const choiceOf = (value: string): CompareChoice =>
  value === "imported" ? "imported" : value.startsWith("saved:") ? { saved: value.slice("saved:".length) } : null;

function CompareControls({ w }: { w: PreflopWorkspace }) {
  const d = w.currentDecision;
  const table = w.classTable;
  const offerImported = w.imported !== null && w.source?.kind !== "imported";
  const saves = w.saves ?? [];
  if (!d || !table || (!offerImported && saves.length === 0 && w.compareWith === null)) return null;
  const record = w.compared;
  let figures = null;
  if (w.compareWith !== null) {
    if (record === null) figures = <span class="muted">Reading…</span>;
    else if (typeof record === "string") figures = <span class="muted">{record}</span>;
    else {
      const theirs = w.actions
        .map((a, i) => {
          const own = record.labels[i];
          return `${a.text}${own ? ` (its ${own.replace(/^Raise /, "raise to ")})` : ""} ${pct1(record.overall[i] ?? 0)}`;
        })
        .join(" · ");
      const ours = d.overall.map((x) => pct1(x)).join(" · ");
      const differ = playedDifferently(d.reach, table.size, d.strategy, record.strategy, d.labels.length);
      const left = record.unmatched.map((u) => `${u.text.toLowerCase()} ${pct1(u.share)}`).join(", ");
      figures = (
        <>
          {record.mismatch && <span class="warning compare-mismatch">{record.mismatch} </span>}
          <span>{theirs}</span>
          {left && <span class="muted"> (its {left} {record.unmatched.length === 1 ? "has no match here and is" : "have no match here and are"} left out)</span>}
          <span class="muted">
            {" "}against {ours} here; {pct1(differ)} of hands played differently
          </span>{" "}
          <button type="button" class={w.showItsPlay ? "primary" : undefined} aria-pressed={w.showItsPlay} onClick={() => w.set({ showItsPlay: !w.showItsPlay })}>
            {w.showItsPlay ? "Showing its play" : "Show its play"}
          </button>
        </>
      );
    }
  }
  return (
    <div class="compare-controls">
      {/* Shown, not only read out: "nothing" alone does not say what the box is for. */}
      <span class="compare-with">
        <span class="muted" aria-hidden="true">Compare with</span>{" "}
        <select aria-label="Compare with" value={choiceValue(w.compareWith)} onChange={(e) => w.setCompare(choiceOf((e.currentTarget as HTMLSelectElement).value))}>
          <option value="">nothing</option>
          {offerImported && w.imported && <option value="imported">MonkerSolver: {w.imported.name}</option>}
          {saves.map((e) => (
            <option key={e.file} value={`saved:${e.name}`}>
              {e.name}
            </option>
          ))}
        </select>
      </span>{" "}
      {figures}
    </div>
  );
}

function Study({ w, filterBox, eq, firstIn }: {
  w: PreflopWorkspace; filterBox: { current: HTMLInputElement | null }; eq: Equities; firstIn: ReturnType<typeof useFirstIn>;
}) {
  const d = w.shownDecision;
  const table = w.classTable;
  if (!d || !table) return w.source ? <p class="hint muted">Reading…</p> : <EmptyView w={w} />;
  const pot = d.commit.reduce((a, b) => a + b, 0) / 100;
  const filtered = w.filterText.trim() !== "" || w.cellFilter !== null;
  const exportEntries = (format: "csv" | "ppt") => [
    <option key={`${format}-all`} value={`${format}:all`}>
      Every hand that gets here
    </option>,
    ...w.actions.map((a, i) => (
      <option key={`${format}-${i}`} value={`${format}:${i}`}>
        Hands that {a.text.toLowerCase()}
      </option>
    )),
  ];
  return (
    <>
      <h2 class="decision-title">
        {w.names[d.player]} to act
        <span class="muted">
          {" "}· pot {Math.round(pot * 100) / 100} bb · {grouped(d.combos ?? 0)} combos get here
        </span>
      </h2>
      <CompareControls w={w} />
      <div class="toolbar">
        <div class="frequency-bar" role="img" aria-label="Overall action frequencies">
          {(w.showItsPlay && w.compared && typeof w.compared === "object" ? w.compared.overall : d.overall).map((share, i) =>
            share > 0.001 ? (
              <span key={i} class="segment" style={{ width: pct1(share), background: w.actions[i]?.color }} title={`${w.actions[i]?.text ?? ""} ${pct1(share)}`}>
                {share > 0.07 ? `${Math.round(share * 100)}%` : ""}
              </span>
            ) : null,
          )}
        </div>
        <div class="filter-box">
          <input ref={filterBox} class="mono" value={w.filterText} spellcheck={false} aria-label="Filter hands" placeholder="Filter hands: AA, ds, A:hh, KK!ds …"
            aria-invalid={w.filter.error !== null} onInput={(e) => w.set({ filterText: (e.currentTarget as HTMLInputElement).value })} />
        </div>
        <nav class="tabs" role="tablist" aria-label="View">
          {(["hands", "grid", "graphs", "breakdown"] as const).map((v) => (
            <button key={v} type="button" role="tab" aria-selected={w.view === v} class={w.view === v ? "tab active" : "tab"} onClick={() => w.set({ view: v })}>
              {VIEW_NAMES[v]}
            </button>
          ))}
        </nav>
        {w.view === "hands" && (
          <label class="sort">
            Sort{" "}
            <select value={w.sort} onChange={(e) => w.set({ sort: (e.currentTarget as HTMLSelectElement).value as typeof w.sort })}>
              <option value="frequency">Frequency</option>
              <option value="weight">Weight</option>
              <option value="ev">EV</option>
            </select>
          </label>
        )}
        <select aria-label="Export a range" value=""
          onChange={(e) => {
            const v = (e.currentTarget as HTMLSelectElement).value;
            (e.currentTarget as HTMLSelectElement).value = "";
            const [format, which] = v.split(":");
            if (format === "csv" || format === "ppt") void w.exportRange(format, which === "all" ? null : Number(which));
          }}>
          <option value="">Export…</option>
          <optgroup label="CSV: hand, weight, EV">{exportEntries("csv")}</optgroup>
          <optgroup label="PPT: hand@percent">{exportEntries("ppt")}</optgroup>
        </select>
        {w.filter.error && <p class="error filter-error" role="status">{w.filter.error}</p>}
        {w.cellFilter && (
          <button type="button" class="chip on" title="Show every hand again" onClick={() => w.set({ cellFilter: null })}>
            {w.cellFilter.label} ✕
          </button>
        )}
        {w.exported && <span class="muted export-result">{w.exported}</span>}
      </div>
      {w.view === "graphs" ? (
        <GraphsView decision={d} table={table} actions={w.actions} names={w.names} shown={w.shown} equity={eq.state} equityError={eq.error} />
      ) : w.view === "breakdown" ? (
        <BreakdownView decision={d} table={table} actions={w.actions} names={w.names} shown={w.shown} equity={eq.state} equityError={eq.error}
          onPick={(g) => w.set({ cellFilter: { label: g.label, key: `group:${g.label}`, test: (c) => g.members[c] === 1 }, view: "hands" })} />
      ) : w.view === "hands" ? (
        <HandsView decision={d} table={table} actions={w.actions} shown={w.shown} sort={w.sort} filtered={filtered}
          resetKey={`${w.path.join(",")}|${w.filterText}|${w.sort}|${w.cellFilter?.label ?? ""}`} onFollow={w.follow} onFlop={w.toggleFlop} />
      ) : (
        <GridView decision={d} table={table} actions={w.actions} picked={w.cellFilter?.key ?? null}
          onPick={(cell) => {
            if (!cell) return w.set({ cellFilter: null });
            const want = { shape: cell.shape, suits: cell.suits };
            w.set({
              cellFilter: {
                label: cellKey(cell),
                key: cellKey(cell),
                test: (c) => {
                  const s = handShape(table.cards, 4 * c);
                  return s.shape === want.shape && s.suits === want.suits;
                },
              },
              view: "hands",
            });
          }} />
      )}
      {w.view === "grid" && firstIn && (
        <FirstInTable rows={firstIn} names={w.names}
          onShow={(j) => {
            w.goTo(new Array<number>(j).fill(0), Array.from({ length: j }, (_, k) => ({ player: k, label: "Fold" })));
            w.set({ view: "hands" });
          }} />
      )}
    </>
  );
}

const VIEW_NAMES = { hands: "Hands", grid: "Grid", graphs: "Graphs", breakdown: "Breakdown" } as const;

export interface PreflopPaneProps {
  engine?: PreflopEngine;
  onOpenFlop?: (spot: TwoPlayerHandOver, board: string) => void;
  onOpenThreeWay?: (spot: ThreePlayerHandOver, board: string) => void;
}

/** The flop panel under the moves, for the line the user picked to a flop: the engine's solve and an imported save alike. */
function FlopSlot({ w, engine, onOpenFlop, onOpenThreeWay }: { w: PreflopWorkspace } & PreflopPaneProps) {
  const d = w.currentDecision;
  const src = w.source;
  // One line source a solve, so an answer about an earlier solve is dropped by the panel.
  const lines: LineSource | null = useMemo(() => (src ? { line: (path) => src.line(path) } : null), [src]);
  // A given client answers the combination table itself; the page's own one is read once and kept.
  const rangeText = useMemo(
    // Written aside: a line's whole-deck range text took the page hundreds of milliseconds a player.
    () => (engine ? async (weights: ArrayLike<number>) => rangeTextAside(await engine.combos(), weights, 3) : undefined),
    [engine],
  );
  const at = w.flopAction;
  if (!lines || !src || !d || at === null || !w.classTable || d.children[at] === undefined || d.children[at] === "decision") return null;
  const look = w.actions[at];
  // An imported save does not move, so its line is read once.
  const tick = src.kind === "engine" ? (w.lastStatus?.iteration ?? 0) : 0;
  return (
    <FlopPanel source={lines} line={[...w.path, at]} title={`${w.names[d.player] ?? ""} ${(look?.text ?? "").toLowerCase()}`} players={w.players} stack={src.stack}
      rake={{ pct: src.rake.percent, cap: src.rake.cap }} classSizes={w.classTable.size} tick={tick}
      onOpenFlop={onOpenFlop} onOpenThreeWay={onOpenThreeWay} onClose={() => w.toggleFlop(at)} rangeText={rangeText} />
  );
}

/** The Preflop workspace: top bar, side panel, study area and the setup drawer. */
export function PreflopPane({ engine, onOpenFlop, onOpenThreeWay }: PreflopPaneProps = {}) {
  const w = usePreflopWorkspace(engine);
  const client = engine ?? preflopEngine;
  const d = w.currentDecision;
  const engineShown = w.source?.kind === "engine";
  const eq = useEquities(w.source, w.path, d?.player ?? -1, d !== null && (w.view === "graphs" || w.view === "breakdown"),
    engineShown ? Math.floor((w.lastStatus?.seconds ?? 0) / 15) : 0, (range, others) => client.equity(range, others));
  const firstIn = useFirstIn(w.view === "grid" ? w.source : null, w.players, engineShown ? (w.lastStatus?.iteration ?? 0) : 0);
  const pane = useRef<HTMLDivElement>(null);
  const filterBox = useRef<HTMLInputElement>(null);
  const live = useRef(w);
  live.current = w;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const x = live.current;
      if (!pane.current || pane.current.offsetParent === null) return;
      if (e.key === "Escape" && x.setupOpen) x.set({ setupOpen: false });
      else if (e.key === "Backspace" && x.tab === "study" && !inTextBox(e.target) && x.path.length > 0) {
        e.preventDefault();
        x.back(x.path.length - 1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const solving = w.engineState === "solving" || w.engineState === "stopping";
  const showingImported = w.source?.kind === "imported";
  const monkerBlocked = w.engineState === "starting" || w.engineState === "building" || w.reading;
  return (
    <div class="preflop" ref={pane}>
      <div class="solve-bar">
        <nav class="tabs" role="tablist" aria-label="Mode">
          {(["study", "train"] as const).map((t) => (
            <button key={t} type="button" role="tab" class={w.tab === t ? "tab active" : "tab"} aria-selected={w.tab === t} onClick={() => w.set({ tab: t })}>
              {t === "study" ? "Study" : "Train"}
            </button>
          ))}
        </nav>
        <Status w={w} />
        <div class="controls">
          {showingImported && w.solved && (
            <button type="button" title="Back to the solve you set up; the MonkerSolver solution stays open for Compare" onClick={() => w.set({ showImported: false })}>
              Back to your solve
            </button>
          )}
          {solving ? (
            <button type="button" disabled={w.engineState === "stopping"} onClick={w.stop}>
              {w.engineState === "stopping" ? "Stopping…" : "Stop"}
            </button>
          ) : (
            w.solved && !showingImported && (
              <button type="button" disabled={w.busy || !w.same || w.tooBig} title={!w.same ? "The setup has changed: solve it from the setup panel" : undefined}
                onClick={() => void w.solve()}>
                Keep solving
              </button>
            )
          )}
          {w.solved && !showingImported && (
            <button type="button" disabled={w.engineState === "building"}
              title="Forget the average play so far and build it again from the solver's current play, as MonkerSolver's average reset does"
              onClick={() => void w.resetAverage()}>
              Reset average
            </button>
          )}
          <Menu label={w.filing === "saving" ? "Saving…" : w.reading ? "Reading…" : "File"} menuLabel="File">
            {(close) => (
              <>
                <p class="menu-group muted">This solve</p>
                <button type="button" class="menu-item" role="menuitem" disabled={!w.solved || w.filing !== null || w.engineState === "building"}
                  onClick={() => {
                    close();
                    w.set({ savedDialog: { focusSave: true } });
                  }}>
                  <b>Save…</b>
                  <span class="muted">Everything, under a name, so it can be opened and solved further.</span>
                </button>
                <p class="menu-group muted">Open</p>
                <button type="button" class="menu-item" role="menuitem"
                  onClick={() => {
                    close();
                    w.set({ savedDialog: { focusSave: false } });
                  }}>
                  <b>Saved solves…</b>
                  <span class="muted">Open one, start a new solve from one, or delete one.</span>
                </button>
                <button type="button" class="menu-item" role="menuitem" disabled={monkerBlocked}
                  onClick={() => {
                    close();
                    void w.openMonker();
                  }}>
                  <b>A MonkerSolver preflop save…</b>
                  <span class="muted">A .mkr file of two to six players, to study, compare and train with. Read-only.</span>
                </button>
                {w.imported && (
                  <>
                    <p class="menu-group muted">MonkerSolver: {w.imported.name}</p>
                    {!showingImported && (
                      <button type="button" class="menu-item" role="menuitem" disabled={w.engineState === "building"}
                        onClick={() => {
                          close();
                          w.set({ showImported: true });
                        }}>
                        <b>Show it</b>
                        <span class="muted">Study and train with it in place of your solve, which keeps running if it was.</span>
                      </button>
                    )}
                    <button type="button" class="menu-item" role="menuitem"
                      onClick={() => {
                        close();
                        w.set({ imported: null, showImported: false });
                      }}>
                      <b>Close it</b>
                      <span class="muted">{w.solved ? "Back to the solve you set up, with nothing left to compare it with." : "Back to the empty view."}</span>
                    </button>
                  </>
                )}
              </>
            )}
          </Menu>
          <button type="button" class="primary" onClick={() => w.set({ setupOpen: true })}>
            Edit spot
          </button>
        </div>
      </div>
      <div class="workspace">
        <aside class="side-panel" aria-label="Spot">
          <TablePicture w={w} />
          {w.tab === "train" ? (
            <ActionHistory w={w} />
          ) : (
            <>
              <Moves w={w} />
              <FlopSlot w={w} engine={engine} onOpenFlop={onOpenFlop} onOpenThreeWay={onOpenThreeWay} />
              <ValuesPanel w={w} eq={eq} />
            </>
          )}
        </aside>
        <div class="study">
          {w.error && (
            <div class="banner error" role="alert">
              <span>{w.error}</span>
              <button type="button" class="icon" aria-label="Dismiss" onClick={() => w.set({ error: null })}>
                ✕
              </button>
            </div>
          )}
          {w.tab === "train" ? <Trainer w={w} /> : <Study w={w} filterBox={filterBox} eq={eq} firstIn={firstIn} />}
        </div>
      </div>
      {w.savedDialog && <SavedSolvesDialog w={w} />}
      {w.setupOpen && (
        <div class="drawer-layer">
          <div class="dimmer" onClick={() => w.set({ setupOpen: false })} />
          <SetupDrawer w={w} onClose={() => w.set({ setupOpen: false })} />
        </div>
      )}
    </div>
  );
}
