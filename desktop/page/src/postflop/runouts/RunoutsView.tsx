import { useMemo, useState } from "preact/hooks";
import { cardName, cardSign, cardText, RANKS } from "../../core/cards";
import { CardFace } from "../../core/CardFace";
import { Busy } from "../../shell/Busy";
import { actionInfos, readMeta, type ActionInfo } from "../node";
import { diverging, tint } from "../study";
import type { StudyViewProps } from "../views";
import {
  gridFigures,
  gridSummary,
  runoutsNote,
  sortRunouts,
  startingColour,
  type GridColour,
  type RunoutReport,
  type RunoutRow,
  type RunoutSort,
} from "./runouts";

/** What the workspace hands the view: the report for the node on screen, or why there is none yet. */
export interface RunoutsFetch {
  report: RunoutReport | null;
  error: string | null;
  busy: boolean;
}

const SLIGHT = 0.001;
const whole = (share: number) => `${Math.round(100 * share)}%`;
const oneDecimal = (share: number) => (Number.isFinite(share) ? `${(100 * share).toFixed(1)}%` : "–");

export function RunoutsView(props: StudyViewProps) {
  const fetched = props.runouts;
  if (props.meta.kind !== "chance")
    return (
      <div class="runouts empty-view">
        <p><strong>No card is dealt here</strong></p>
        <p class="muted">
          Run-outs compares the cards that can come next. Use the table on the left to move to a point where the betting on a street has
          finished and a card is about to be dealt.
        </p>
      </div>
    );
  if (fetched?.report) return <Report {...props} report={fetched.report} busy={fetched.busy} />;
  if (fetched?.error) return <p class="error" role="alert">The run-outs could not be worked out: {fetched.error}</p>;
  return <Busy text="Going through every card that can come…" />;
}

function Report(props: StudyViewProps & { report: RunoutReport; busy: boolean }) {
  const { report, names } = props;
  const meta = useMemo(() => readMeta(report.meta), [report]);
  const infos = useMemo(() => actionInfos(meta), [meta]);
  const actor = meta.kind === "decision" ? meta.player : 0;
  const seat = names[actor] ?? "";
  const street = props.meta.board.length >= 4 ? "river" : "turn";
  const values = report.rows.some((r) => r.ev.some((v) => v !== null));
  const [layout, setLayout] = useState<"list" | "grid">("list");
  const deal = (card: number) => props.onDeal?.(card);
  return (
    <div class="runouts">
      <div class="runouts-bar">
        <div class="segmented" role="group" aria-label="Show cards as">
          {(["list", "grid"] as const).map((l) => (
            <button key={l} type="button" class={layout === l ? "on" : ""} aria-pressed={layout === l} onClick={() => setLayout(l)}>
              {l === "list" ? "List" : "Grid"}
            </button>
          ))}
        </div>
      </div>
      <p class="hint">{runoutsNote({ seat, street, actions: infos.length > 0, values, list: layout === "list" })}</p>
      {layout === "list" ? (
        <RunoutList rows={report.rows} infos={infos} actor={actor} names={names} values={values} busy={props.busy} format={props.ev.format} onDeal={deal} />
      ) : (
        <RunoutGrid rows={report.rows} infos={infos} actor={actor} seat={seat} busy={props.busy} onDeal={deal} />
      )}
    </div>
  );
}

function sortKey(s: RunoutSort): string {
  return s.kind === "action" ? `a${s.action}` : s.kind;
}

function RunoutList(p: {
  rows: RunoutRow[];
  infos: ActionInfo[];
  actor: number;
  names: string[];
  values: boolean;
  busy: boolean;
  format: (x: number) => string;
  onDeal: (card: number) => void;
}) {
  const [sort, setSort] = useState<RunoutSort>({ kind: "card" });
  // A sort by an action the decision no longer has falls back to the card order.
  const live = sort.kind === "action" && sort.action >= p.infos.length ? ({ kind: "card" } as const) : sort;
  const rows = useMemo(() => sortRunouts(p.rows, live, p.actor), [p.rows, sortKey(live), p.actor]);
  const seat = p.names[p.actor] ?? "";
  return (
    <>
      <label class="runouts-bar">
        Sort
        <select value={sortKey(live)} onChange={(e) => {
          const v = (e.currentTarget as HTMLSelectElement).value;
          setSort(v === "card" || v === "equity" ? { kind: v } : { kind: "action", action: Number(v.slice(1)) });
        }}>
          <option value="card">Card</option>
          <option value="equity">{seat} equity</option>
          {p.infos.map((info, i) => (
            <option key={info.index} value={`a${i}`}>{info.label} most often</option>
          ))}
        </select>
      </label>
      <div class="runout-list" role="group" aria-label="Cards that can come">
        <div class="runout-row runout-head" aria-hidden="true">
          <span>Card</span>
          <span>{p.infos.length > 0 ? `${seat} plays` : ""}</span>
          <span>{seat} equity</span>
          {p.values && <span>{p.names[0]} EV</span>}
          {p.values && <span>{p.names[1]} EV</span>}
        </div>
        {rows.map((r) => (
          <button key={r.card} type="button" class="runout-row" disabled={p.busy} data-card={cardText(r.card)}
            title={`${cardName(r.card)}. Click to deal it.`} onClick={() => p.onDeal(r.card)}>
            <CardFace card={r.card} size="sm" />
            <span class="runout-mix">
              {p.infos.length > 0 && (
                <>
                  <span class="grid-bar" aria-hidden="true">
                    {p.infos.map((info, i) =>
                      (r.frequency[i] ?? 0) > SLIGHT ? <span key={info.index} style={{ width: `${100 * (r.frequency[i] ?? 0)}%`, background: info.color }} /> : null,
                    )}
                  </span>
                  <span class="runout-labels">
                    {p.infos.map((info, i) => (
                      <span key={info.index}>{info.label} {whole(r.frequency[i] ?? 0)}</span>
                    ))}
                  </span>
                </>
              )}
            </span>
            <span>{oneDecimal(r.equity[p.actor] ?? NaN)}</span>
            {p.values && <span>{r.ev[0] == null ? "–" : p.format(r.ev[0])}</span>}
            {p.values && <span>{r.ev[1] == null ? "–" : p.format(r.ev[1])}</span>}
          </button>
        ))}
      </div>
    </>
  );
}

/** Grid rows: spades, hearts, diamonds, clubs (suit codes). */
const GRID_SUITS = [3, 2, 1, 0];

function RunoutGrid(p: { rows: RunoutRow[]; infos: ActionInfo[]; actor: number; seat: string; busy: boolean; onDeal: (card: number) => void }) {
  const labels = p.infos.map((i) => i.label).join("|");
  const [chosen, setChosen] = useState<{ labels: string; colour: GridColour } | null>(null);
  // The choice starts afresh whenever the decision's actions change.
  const colour = chosen && chosen.labels === labels ? chosen.colour : startingColour(p.infos, p.rows);
  const g = useMemo(() => gridFigures(p.rows, colour, p.actor), [p.rows, colour, p.actor]);
  const byCard = useMemo(() => new Map(p.rows.map((r) => [r.card, r])), [p.rows]);
  const tintOf = (f: number): string =>
    colour === "equity" ? diverging((f - g.average) / g.scale) : tint(p.infos[colour]?.color ?? "#888888", 0.12 + 0.78 * f);
  return (
    <>
      <div class="segmented" role="group" aria-label="Colour cards by">
        {[...p.infos.map((info, i) => ({ key: i as GridColour, label: info.label })), { key: "equity" as GridColour, label: `${p.seat} equity` }].map((c) => (
          <button key={String(c.key)} type="button" class={colour === c.key ? "on" : ""} aria-pressed={colour === c.key}
            onClick={() => setChosen({ labels, colour: c.key })}>
            {c.label}
          </button>
        ))}
      </div>
      <div class="runout-grid" role="group" aria-label="Cards that can come">
        {GRID_SUITS.flatMap((suit) =>
          [...RANKS].reverse().map((_, i) => {
            const card = (12 - i) * 4 + suit;
            const row = byCard.get(card);
            if (!row)
              return (
                <button key={card} type="button" class="runout-cell" disabled title={`${cardName(card)}: already out`}>
                  <span>{cardSign(card)}</span>
                  <span>–</span>
                </button>
              );
            const f = g.figures.get(card) ?? NaN;
            const title = [
              ...p.infos.map((info, a) => `${info.label} ${whole(row.frequency[a] ?? 0)}`),
              `${p.seat} equity ${oneDecimal(row.equity[p.actor] ?? NaN)}`,
              "Click to deal it.",
            ].join("\n");
            return (
              <button key={card} type="button" class="runout-cell" disabled={p.busy} title={title} data-card={cardText(card)}
                style={{ background: Number.isFinite(f) ? tintOf(f) : undefined }} onClick={() => p.onDeal(card)}>
                <span>{cardSign(card)}</span>
                <span>{Number.isFinite(f) ? whole(f) : "–"}</span>
              </button>
            );
          }),
        )}
      </div>
      <p class="hint">{gridSummary(g, colour, p.seat, p.infos)}</p>
      {colour === "equity" && (
        <p class="runout-scale">
          <span>below average</span>
          <span style={{ background: diverging(-1), width: "40px", height: "8px" }} aria-hidden="true" />
          <span style={{ background: diverging(1), width: "40px", height: "8px" }} aria-hidden="true" />
          <span>above</span>
        </p>
      )}
    </>
  );
}
