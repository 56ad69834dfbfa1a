// The Batch tab: the flop list and the run on the left, the report beside it.
import { useMemo, useRef, useState } from "preact/hooks";
import { countText, readCards } from "../core/cards";
import { chipsText, groupedText, percentText } from "../core/formats";
import { saveText } from "../transport/save";
import { rangeStats } from "../core/rangeStats";
import { TEXTURE_OPTIONS, type Draft } from "../core/spot";
import { HelpMark } from "../guide/HelpMark";
import { useShownRows } from "../shell/VirtualList";
import type { ActionInfo } from "../postflop/node";
import { ReplaceQuestion } from "../postflop/ReplaceQuestion";
import {
  classRank,
  GROUPINGS,
  parseFlopList,
  RANDOM_DEFAULT,
  randomCount,
  randomFlops,
  rangeWarnings,
  readSettings,
  texture,
  withFlops,
  writeSettings,
  type Grouping,
} from "./flops";
import { averages, decisions, lineOf, reportCsv, reportFileName, reportJson, type Averages, type BatchReport, type Decision, type ReportRow } from "./report";
import type { RunStatus } from "./run";

export interface BatchViewProps {
  draft: Draft | null;
  names: string[];
  report: BatchReport | null;
  status: RunStatus | null;
  error: string | null;
  /** The last run's left-out flops and keeping failure, once it has ended. */
  leftOver?: string[];
  kept: ReadonlySet<string>;
  onRun(flops: string[], iterations: number): void;
  onStop(): void;
  onOpen(file: File): void;
  /** With the host's dialogs: "Open a report…" asks the host instead of the web view's chooser. */
  onChooseReport?: () => void;
  onStudy(flop: string): void;
  onEditSpot(): void;
  /** Why the spot in setup cannot be run as a batch (a three-player spot), or none. */
  refusal?: string | null;
  /** The solve on screen holds work no file holds: a run asks before it replaces it. */
  unsavedWork?: boolean;
  /** A file the report was written to, by the name it was written under. */
  onSaved?: (name: string) => void;
}

export const flopsText = (n: number) => `${countText(n)} flop${n === 1 ? "" : "s"}`;
const evText = (x: number | null | undefined) => (typeof x === "number" && Number.isFinite(x) ? groupedText(1000 * x) : "–");
const shareText = (x: number | null | undefined) => (typeof x === "number" && Number.isFinite(x) ? percentText(x) : "–");

/** "about 40 s" below 90 seconds, else whole minutes. */
export function timeLeft(seconds: number): string {
  return seconds < 90 ? `${Math.round(seconds)} s` : `${Math.round(seconds / 60)} min`;
}

export function progressLine(s: RunStatus): string {
  const k = Math.min(s.done + 1, s.total);
  let text = `Flop ${k} of ${countText(s.total)} · ${s.board} · ${countText(Math.min(s.iteration, s.iterations))} of ${countText(s.iterations)} iterations`;
  if (s.done > 0) text += ` · about ${timeLeft((s.seconds / s.done) * (s.total - s.done))} left`;
  return text;
}

export function BatchView(props: BatchViewProps) {
  const [settings, setSettingsState] = useState(readSettings);
  const [iterationsText, setIterationsText] = useState(String(settings.iterations));
  const [randomText, setRandomText] = useState(String(RANDOM_DEFAULT));
  // A run asked for while the solve on screen holds unsaved work waits for a yes.
  const [asking, setAsking] = useState<{ flops: string[]; iterations: number } | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const setSettings = (next: typeof settings) => {
    setSettingsState(next);
    writeSettings(next);
  };
  const list = useMemo(() => parseFlopList(settings.flops), [settings.flops]);
  const iterations = Number(iterationsText);
  const iterationsOk = iterationsText.trim() !== "" && Number.isInteger(iterations) && iterations >= 1;
  const running = props.status !== null;
  const n = list.flops.length;
  const warnings = useMemo(() => rangeWarnings(props.draft?.ranges ?? [], props.names), [props.draft?.ranges, props.names]);

  return (
    <div class="batch">
      <section class="batch-setup" aria-label="Batch setup">
        <h3>
          Flops to solve <HelpMark id="batch-flops" />{" "}
          {list.error ? <span class="error" role="alert">{list.error}</span> : <span class="muted">{flopsText(n)}</span>}
        </h3>
        <textarea id="batch-flops" class="mono" rows={5} spellcheck={false} aria-label="Flops to solve" aria-invalid={list.error !== null}
          placeholder="QsJd8h, AhKd2c, 7s7d3c …" value={settings.flops}
          onInput={(e) => setSettings({ ...settings, flops: (e.currentTarget as HTMLTextAreaElement).value })} />
        <div class="batch-row">
          <input id="batch-random" type="number" min={1} max={500} step={1} aria-label="How many random flops" value={randomText}
            onInput={(e) => setRandomText((e.currentTarget as HTMLInputElement).value)} />
          <button type="button" title="Flops drawn as a deck deals them, so their average stands for all flops"
            onClick={() => setSettings({ ...settings, flops: withFlops(settings.flops, randomFlops(randomCount(randomText), list.flops)) })}>
            Add random flops
          </button>
          <button type="button" onClick={() => setSettings({ ...settings, flops: "" })}>
            Clear
          </button>
        </div>
        <h3>
          Solved alike <HelpMark id="batch" />{" "}
          <button type="button" onClick={props.onEditSpot}>
            Edit spot
          </button>
        </h3>
        {props.refusal ? (
          <p class="warning batch-refusal" role="alert">{props.refusal}</p>
        ) : (
          props.draft && <p class="hint">{alikeText(props.draft, props.names)}</p>
        )}
        {warnings.map((w) => (
          <p key={w} class="warning batch-warning">{w}</p>
        ))}
        <div class="batch-row">
          <label for="batch-iterations">Iterations per flop</label>
          <input id="batch-iterations" type="number" min={1} step={10} value={iterationsText}
            onInput={(e) => {
              const t = (e.currentTarget as HTMLInputElement).value;
              setIterationsText(t);
              const v = Number(t);
              if (t.trim() !== "" && Number.isInteger(v) && v >= 1) setSettings({ ...settings, iterations: v });
            }} />
        </div>
        <div class="batch-row">
          {running ? (
            <button type="button" title="The flops solved so far stay in the report" onClick={props.onStop}>
              Stop
            </button>
          ) : (
            <button type="button" class="primary" title="Replaces the spot on screen: the solver holds one spot at a time"
              disabled={list.error !== null || n === 0 || !iterationsOk || !!props.refusal}
              onClick={() => (props.unsavedWork ? setAsking({ flops: list.flops, iterations }) : props.onRun(list.flops, iterations))}>
              {n === 0 ? "Solve the flops" : `Solve ${flopsText(n)}`}
            </button>
          )}
          <button type="button" onClick={() => (props.onChooseReport ? props.onChooseReport() : fileInput.current?.click())}>
            Open a report…
          </button>
          <input ref={fileInput} type="file" accept=".json,application/json" hidden onChange={(e) => {
            const input = e.currentTarget as HTMLInputElement;
            const file = input.files?.[0];
            input.value = "";
            if (file) props.onOpen(file);
          }} />
        </div>
        {asking && !running && (
          <ReplaceQuestion what={flopsText(asking.flops.length)} goLabel="Solve them" extraClass="batch-ask"
            onGo={() => { setAsking(null); props.onRun(asking.flops, asking.iterations); }} onKeep={() => setAsking(null)} />
        )}
        {props.status && <RunProgress status={props.status} />}
        {!props.status && props.leftOver?.map((t) => <p key={t} class="warning batch-left-over">{t}</p>)}
        {props.error && <p class="error batch-error" role="alert">{props.error}</p>}
      </section>
      <section class="batch-report-area" aria-label="Batch report">
        {props.report ? (
          <ReportView report={props.report} names={props.names} kept={props.kept} running={running} onStudy={props.onStudy} onSaved={props.onSaved} />
        ) : (
          !running && (
            <div class="start">
              <h1>Solve many flops alike</h1>
              <p class="muted">
                List the flops, or add random ones, and solve them one after another with the ranges, money and bet sizes in
                setup. The report sets them side by side: each range's value and equity, and how every decision before the
                turn is played, by flop and by kind of flop.
              </p>
            </div>
          )
        )}
      </section>
    </div>
  );
}

/** How every flop is solved, in one sentence. */
export function alikeText(draft: Draft, names: readonly string[]): string {
  const ranges = [0, 1].map((p) => {
    const text = draft.ranges[p] ?? "";
    return `${names[p] ?? ""} ${text.trim() === "" ? "every hand" : `${countText(rangeStats(text).combos)} combos`}`;
  });
  const tex = TEXTURE_OPTIONS.find((t) => t.value === draft.texture)?.label ?? draft.texture;
  return `Every flop is solved with the spot in setup: pot ${chipsText(draft.pot)}, stack ${chipsText(draft.stack)}, ${ranges.join(", ")}, the bet sizes set there, ${tex} texture, with the turn in buckets for every flop.`;
}

function RunProgress({ status }: { status: RunStatus }) {
  const max = Math.max(1, status.total * status.iterations);
  const value = status.done * status.iterations + Math.min(status.iteration, status.iterations);
  return (
    <div class="batch-progress">
      <progress max={max} value={value} aria-label="Batch progress" />
      <p class="batch-progress-line">{progressLine(status)}</p>
      {status.skipped.length > 0 && <p class="warning">Left out: {status.skipped.join("; ")}</p>}
      {status.unkept && <p class="warning">{status.unkept}</p>}
    </div>
  );
}

function MixBar({ infos, frequency }: { infos: ActionInfo[]; frequency: readonly (number | null | undefined)[] }) {
  return (
    <span class="mix-bar" role="img"
      aria-label={infos.map((a, i) => `${a.label} ${shareText(frequency[i])}`).join(", ")}>
      {infos.map((a, i) => {
        const f = frequency[i] ?? 0;
        return f > 0.001 ? <span key={i} style={{ width: `${100 * f}%`, background: a.color }} /> : null;
      })}
    </span>
  );
}

type SortKey = { column: string; descending: boolean } | null;

/** Three card codes read as one number in base 64. */
const flopValue = (board: string) => (readCards(board, 3) ?? [0, 0, 0]).reduce((v, c) => v * 64 + c, 0);
const finiteOr = (v: number | null | undefined, missing: number) => (typeof v === "number" && Number.isFinite(v) ? v : missing);

export function sortValue(row: ReportRow, column: string, decision: Decision | undefined): number {
  if (column === "flop") return flopValue(row.board);
  const grouping = GROUPINGS.find((g) => g.key === column);
  // The first class of the order leads when sorted descending.
  if (grouping) return -classRank(grouping.key, texture(row.board)[grouping.key]);
  if (column === "ev0" || column === "ev1") return finiteOr(row.summary.ev[Number(column[2])], -Infinity);
  if (column === "equity") return finiteOr(row.summary.equity[0], -Infinity);
  const line = decision ? lineOf(row, decision.path) : undefined;
  if (column === "reached") return finiteOr(line?.reached, 0);
  if (column.startsWith("action")) return finiteOr(line?.frequency[Number(column.slice(6))], 0);
  return 0;
}

export function sortRows(rows: readonly ReportRow[], key: SortKey, decision: Decision | undefined): ReportRow[] {
  if (!key) return [...rows];
  const sign = key.descending ? -1 : 1;
  return rows
    .map((row, i) => ({ row, i, v: sortValue(row, key.column, decision) }))
    .sort((a, b) => (a.v === b.v ? a.i - b.i : a.v < b.v ? -sign : sign))
    .map((x) => x.row);
}

const BATCH_ROW_PX = 38;

function ReportView({ report, names, kept, running, onStudy, onSaved }: {
  report: BatchReport; names: string[]; kept: ReadonlySet<string>; running: boolean; onStudy(flop: string): void; onSaved?: (name: string) => void;
}) {
  // What the last export or save of the report did: "Saved <file>." or why it failed.
  const [filed, setFiled] = useState<{ text: string; failed: boolean } | null>(null);
  const seats = report.names.length >= 2 ? report.names : names;
  const list = useMemo(() => decisions({ ...report, names: seats }), [report, seats]);
  const [chosen, setChosen] = useState(0);
  const [grouping, setGrouping] = useState<Grouping | "">("");
  const [sort, setSort] = useState<SortKey>(null);
  const decision = list[Math.min(chosen, list.length - 1)];
  const root = !decision || decision.path.length === 0;
  const actor = decision ? seats[decision.player] ?? "" : "";
  const rows = useMemo(() => sortRows(report.rows, sort, decision), [report, sort, decision]);
  // A batch of every flop is 1,755 rows: only those in view are drawn.
  const shown = useShownRows(rows.length, BATCH_ROW_PX);
  const all = useMemo(() => averages(report.rows, decision), [report, decision]);
  const [s1, s2] = [seats[0] ?? "OOP", seats[1] ?? "IP"];
  const header = (column: string, text: string, title?: string) => (
    <th title={title} aria-sort={sort?.column === column ? (sort.descending ? "descending" : "ascending") : undefined}>
      <button type="button" class="link-button" onClick={() =>
        setSort(sort?.column === column ? { column, descending: !sort.descending } : { column, descending: true })}>
        {text}
      </button>
    </th>
  );
  const figures = (a: Averages, reached: boolean) => [
    <td key="ev0" class="num">{evText(a.ev[0])}</td>,
    <td key="ev1" class="num">{evText(a.ev[1])}</td>,
    <td key="eq" class="num">{shareText(a.equity[0])}</td>,
    <td key="mix"><MixBar infos={decision?.actions ?? []} frequency={a.frequency} /></td>,
    ...(decision?.actions ?? []).map((_, i) => <td key={`a${i}`} class="num">{shareText(a.frequency[i])}</td>),
    ...(reached ? [<td key="r" class="num">{shareText(a.reached)}</td>] : []),
  ];
  const groupOf = GROUPINGS.find((g) => g.key === grouping);
  const save = (text: string, extension: string, type: string) => {
    setFiled(null);
    saveText(reportFileName(report, extension), text, type)
      .then((written) => {
        if (written === null) return;
        setFiled({ text: `Saved ${written}.`, failed: false });
        onSaved?.(written);
      })
      .catch((e: unknown) => setFiled({ text: `The file could not be saved: ${e instanceof Error ? e.message : String(e)}`, failed: true }));
  };
  return (
    <div class="batch-report">
      <div class="batch-report-head">
        <strong>
          {flopsText(report.rows.length)} · pot {chipsText(report.config.pot)} · stack {chipsText(report.config.stack)}
        </strong>{" "}
        <HelpMark id="batch-report" />
        <label>
          Decision{" "}
          <select id="batch-decision" value={String(chosen)} onChange={(e) => setChosen(Number((e.currentTarget as HTMLSelectElement).value))}>
            {list.map((d, i) => (
              <option key={i} value={String(i)}>{d.title}</option>
            ))}
          </select>
        </label>
        <label>
          Group by{" "}
          <select id="batch-group" value={grouping} onChange={(e) => setGrouping((e.currentTarget as HTMLSelectElement).value as Grouping | "")}>
            <option value="">Nothing</option>
            {GROUPINGS.map((g) => (
              <option key={g.key} value={g.key}>{g.label}</option>
            ))}
          </select>
        </label>
        <button type="button" title="One row per flop with every decision's frequencies, as a spreadsheet"
          onClick={() => save(reportCsv(report, seats), ".csv", "text/csv")}>
          Export CSV
        </button>
        <button type="button" title="The report with its spot, to open here again"
          onClick={() => save(reportJson(report), ".ploreport.json", "application/json")}>
          Save report
        </button>
      </div>
      {filed && <p class={filed.failed ? "error" : "hint file-note"} role="status">{filed.text}</p>}
      <p class="hint">
        Averages count every flop once. EV in mchip; a flop solve's values are the running ones.
        {!root && ' "Reached" is how often the hand gets to this decision.'}
      </p>
      {groupOf && (
        <table class="batch-table batch-groups">
          <thead>
            <tr>
              <th>{groupOf.label}</th>
              <th>Flops</th>
              <th>{s1} EV</th>
              <th>{s2} EV</th>
              <th>{s1} equity</th>
              <th>{actor} plays</th>
              {decision?.actions.map((a) => <th key={a.index}>{a.label}</th>)}
              {!root && <th>Reached</th>}
            </tr>
          </thead>
          <tbody>
            {groupOf.classes.map((c) => {
              const members = report.rows.filter((r) => texture(r.board)[groupOf.key] === c);
              if (members.length === 0) return null;
              return (
                <tr key={c}>
                  <td>{c}</td>
                  <td class="num">{members.length}</td>
                  {figures(averages(members, decision), !root)}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <table class="batch-table batch-flops">
        <thead>
          <tr>
            {header("flop", "Flop")}
            {header("suits", "Suits")}
            {header("pairing", "Pairing")}
            {header("straights", "Straights")}
            {header("ev0", `${s1} EV`)}
            {header("ev1", `${s2} EV`)}
            {header("equity", `${s1} equity`, "Share of the pot if no more bets went in")}
            <th>{actor} plays</th>
            {decision?.actions.map((a) => header(`action${a.index}`, a.label))}
            {!root && header("reached", "Reached")}
            <th />
          </tr>
        </thead>
        <tbody ref={shown.body}>
          <tr class="batch-average">
            <td>Average</td>
            <td colSpan={3}>{flopsText(report.rows.length)}</td>
            {figures(all, !root)}
            <td />
          </tr>
          {shown.above > 0 && <tr aria-hidden="true" style={{ height: `${shown.above}px` }} />}
          {rows.slice(shown.first, shown.end).map((row) => {
            const t = texture(row.board);
            const line = decision ? lineOf(row, decision.path) : undefined;
            const isKept = kept.has(row.board);
            return (
              <tr key={row.board} data-row>
                <td class="mono">{row.board}</td>
                <td>{t.suits}</td>
                <td>{t.pairing}</td>
                <td>{t.straights}</td>
                {figures({ ev: row.summary.ev, equity: row.summary.equity, frequency: (decision?.actions ?? []).map((_, i) => line?.frequency[i] ?? NaN), reached: line?.reached ?? NaN }, !root)}
                <td>
                  <button type="button" disabled={running} onClick={() => onStudy(row.board)}
                    title={isKept ? `Open the solve of ${row.board} kept from the batch; this report stays` : `Solve ${row.board} by itself to study it; this report stays`}>
                    {isKept ? "Open" : "Study"}
                  </button>
                </td>
              </tr>
            );
          })}
          {shown.below > 0 && <tr aria-hidden="true" style={{ height: `${shown.below}px` }} />}
        </tbody>
      </table>
    </div>
  );
}
