// Graphs, Breakdown and the first-in table of the preflop study views: drawn
// from the decision on screen, the class table and, where asked for, the
// equities the pane loads.
import { useMemo, useState } from "preact/hooks";
import { HandCards } from "../core/CardFace";
import { fixedText } from "../core/formats";
import { LineChart, shareAt, useWidth, usePointer, XAxis, YAxis, type LineSeries, type Margins } from "../postflop/charts";
import { handAtShare, niceTicks, strengthCurve, type StrengthCurve } from "../postflop/study";
import type { ActionLook } from "./actions";
import type { ClassTable, PreflopDecision } from "./engine";
import type { EquityState } from "./equity";
import {
  breakdownRows, cardBreakdowns, equityBreakdown, mixBins, PREFLOP_CURVE_POINTS, seatColor, shapesOf,
  type Breakdown, type BreakdownGroup, type FirstIn,
} from "./views";

const pct1 = (x: number) => `${(100 * x).toFixed(1)}%`;
const whole = (x: number) => `${Math.round(100 * x)}%`;
const signed = (x: number, places: number) => (x >= 0 ? "+" : "\u2212") + Math.abs(x).toFixed(places);
/** An EV tick: its sign and its shortest decimal form (+2.5, −10, 0). */
const tickText = (v: number) => (v === 0 ? "0" : (v > 0 ? "+" : "\u2212") + String(Math.round(Math.abs(v) * 1e4) / 1e4));
const grouped = (x: number) => Math.round(x).toLocaleString("en-US");

export const WORKING = "Working out equity…";
export const NO_EVS = "This solution has no EVs by hand: MonkerSolver saves keep only the play.";
export const equityFailed = (error: string) => `Equity could not be worked out: ${error}`;

export interface ChartProps {
  decision: PreflopDecision;
  table: ClassTable;
  actions: ActionLook[];
  names: string[];
  shown: (c: number) => boolean;
  equity: EquityState | null;
  equityError: string | null;
}

const maskOf = (count: number, shown: (c: number) => boolean): Uint8Array => {
  const mask = new Uint8Array(count);
  for (let c = 0; c < count; c++) mask[c] = shown(c) ? 1 : 0;
  return mask;
};
const hasValues = (values: ArrayLike<number>) => {
  for (let i = 0; i < values.length; i++) if (Number.isFinite(values[i] ?? NaN)) return true;
  return false;
};

/** The curves and the mix bins of Graphs, worked out once per input. */
export function graphsData(p: Omit<ChartProps, "actions" | "names">, order: "ev" | "equity") {
  const { decision: d, table, equity } = p;
  const mass = Float32Array.from(table.size);
  const mask = maskOf(table.count, p.shown);
  const all = new Uint8Array(table.count).fill(1);
  const acting = equity ? equity.seats.indexOf(d.player) : -1;
  const actingEquity = acting >= 0 ? (equity?.equity[acting] ?? null) : null;
  const orderValues = order === "ev" ? d.values : actingEquity;
  const mixCurve = orderValues ? strengthCurve(orderValues, d.reach, mass, mask) : null;
  const A = d.labels.length;
  const C = table.count;
  const mix = mixCurve
    ? mixBins(mixCurve, (c) => (d.reach[c] ?? 0) * (table.size[c] ?? 0), (a, c) => d.strategy[a * C + c] ?? 0, A)
    : null;
  const equityCurves = equity
    ? equity.seats.map((seat, i) => {
        const e = equity.equity[i];
        return e ? strengthCurve(e, equity.reach[i] ?? new Float32Array(C), mass, seat === d.player ? mask : all) : null;
      })
    : [];
  const evCurve = hasValues(d.values) ? strengthCurve(d.values, d.reach, mass, mask) : null;
  return { mixCurve, mix, equityCurves, evCurve, actingEquity };
}

/** Ticks over a curve set's span, the range widened to them. */
function span(curves: (StrengthCurve | null)[], scale: number): { low: number; high: number; ticks: number[] } {
  const drawn = curves.filter((c): c is StrengthCurve => c !== null);
  if (drawn.length === 0) return { low: 0, high: 1, ticks: [0, 1] };
  const min = Math.min(...drawn.map((c) => c.min * scale));
  const max = Math.max(...drawn.map((c) => c.max * scale));
  const ticks = max > min ? niceTicks(min, max, 5) : niceTicks(min, min + 1, 5);
  return { low: Math.min(min, ticks[0] ?? min), high: Math.max(max > min ? max : min + 1, ticks[ticks.length - 1] ?? max), ticks };
}

export function GraphsView(p: ChartProps) {
  const { decision: d, table, names } = p;
  const seat = names[d.player] ?? "";
  const canEv = hasValues(d.values);
  const [picked, setPicked] = useState<"ev" | "equity" | null>(null);
  const order = picked === "ev" && canEv ? "ev" : picked === "equity" || !canEv ? "equity" : "ev";
  const data = useMemo(() => graphsData(p, order), [d, table, p.shown, p.equity, order]);
  const waitingEquity = p.equityError ? equityFailed(p.equityError) : WORKING;
  const seriesOf = (curves: (StrengthCurve | null)[], seats: number[]): LineSeries[] =>
    seats.map((s, i) => ({ name: names[s] ?? `Seat ${s + 1}`, color: seatColor(s), curve: curves[i] ?? null, hands: table.cards }));
  const live = p.equity?.seats ?? [];
  const eqSpan = span(data.equityCurves, 100);
  const evSpan = span([data.evCurve], 1);
  const eqText = (v: number) => `${(100 * v).toFixed(1)}%`;
  const evText = (v: number) => `${signed(v, 2)} bb`;
  return (
    <div class="graphs-view study-panel preflop-graphs">
      <div class="view-head">
        <div class="segmented" role="group" aria-label="Order hands by">
          <button type="button" aria-pressed={order === "ev"} class={order === "ev" ? "on" : ""} disabled={!canEv} onClick={() => setPicked("ev")}>
            By EV
          </button>
          <button type="button" aria-pressed={order === "equity"} class={order === "equity" ? "on" : ""} onClick={() => setPicked("equity")}>
            By equity
          </button>
        </div>
      </div>
      <section class="panel" aria-label={`How ${seat} plays, weakest hand to best`}>
        <h3>How {seat} plays, weakest hand to best</h3>
        <p class="muted">Each action's share across {seat}'s range here, the hands ordered by their {order === "ev" ? "EV" : "equity"}.</p>
        {data.mixCurve && data.mix ? (
          <MixChart curve={data.mixCurve} mix={data.mix.mix} actions={p.actions} cards={table.cards} />
        ) : (
          <p class="muted waiting" role="status">{order === "equity" && !data.actingEquity ? waitingEquity : "No hands to plot."}</p>
        )}
      </section>
      <section class="panel" aria-label="Equity">
        <h3>Equity</h3>
        <p class="muted">
          {live.length > 1
            ? `Each range's share of the pot at a showdown against the others still in (${live.map((s) => names[s] ?? "").join(", ")}), sampled on random boards.`
            : "Each range against the others still in."}
        </p>
        {data.equityCurves.some((c) => c !== null) ? (
          <LineChart title="Equity" series={seriesOf(data.equityCurves, live)} low={eqSpan.low} high={eqSpan.high} scale={100}
            ticks={eqSpan.ticks.map((v) => ({ value: v, label: `${v}%` }))} format={eqText} mean={eqText} height={280} points={PREFLOP_CURVE_POINTS} />
        ) : (
          <p class="muted waiting" role="status">{waitingEquity}</p>
        )}
      </section>
      <section class="panel" aria-label={`EV by hand, ${seat}`}>
        <h3>EV by hand, {seat}</h3>
        <p class="muted">What each hand wins or loses on average from here, in big blinds counted from the start of the hand, under the play of the solve.</p>
        {data.evCurve ? (
          <LineChart title={`EV by hand, ${seat}`} series={seriesOf([data.evCurve], [d.player])} low={evSpan.low} high={evSpan.high} scale={1}
            ticks={evSpan.ticks.map((v) => ({ value: v, label: tickText(v) }))}
            format={evText} mean={evText} height={280} points={PREFLOP_CURVE_POINTS} />
        ) : (
          <p class="muted waiting" role="status">{NO_EVS}</p>
        )}
      </section>
    </div>
  );
}

const MIX_HEIGHT = 280;
const MIX_MARGINS: Margins = { top: 14, right: 58, bottom: 34, left: 60 };

/** Stacked areas of each action's share, flat across each bin, with the pointer's readout. */
function MixChart({ curve, mix, actions, cards }: { curve: StrengthCurve; mix: number[][]; actions: ActionLook[]; cards: Uint8Array }) {
  const [box, width] = useWidth<HTMLDivElement>();
  const m = MIX_MARGINS;
  const bins = mix.length;
  const { share, setShare, onKey } = usePointer(1 / bins);
  const inner = width - m.left - m.right;
  const h = MIX_HEIGHT - m.top - m.bottom;
  const x = (q: number) => m.left + q * inner;
  const y = (f: number) => m.top + (1 - f) * h;
  const areas = actions.map((look, a) => {
    const top: string[] = [];
    const bottom: string[] = [];
    mix.forEach((row, b) => {
      const below = row.slice(0, a).reduce((s, v) => s + v, 0);
      const above = below + (row[a] ?? 0);
      top.push(`${x(b / bins).toFixed(1)},${y(above).toFixed(1)}`, `${x((b + 1) / bins).toFixed(1)},${y(above).toFixed(1)}`);
      bottom.push(`${x(b / bins).toFixed(1)},${y(below).toFixed(1)}`, `${x((b + 1) / bins).toFixed(1)},${y(below).toFixed(1)}`);
    });
    return <polygon key={a} points={[...top, ...bottom.reverse()].join(" ")} fill={look.color} fill-opacity="0.85" />;
  });
  const bin = share === null ? null : Math.min(bins - 1, Math.floor(share * bins));
  const label = `How the range plays from its weakest hand to its best: ${actions.map((a, i) => `${a.text} ${whole(average(mix, i))}`).join(", ")}.`;
  return (
    <div class="chart mix-chart" ref={box}>
      <svg width={width} height={MIX_HEIGHT} role="img" aria-label={label} tabIndex={0} onKeyDown={onKey}
        onMouseMove={(e) => setShare(shareAt(e, width, m))} onMouseLeave={() => setShare(null)}>
        <YAxis width={width} m={m} ticks={[0, 0.25, 0.5, 0.75, 1].map((v) => ({ value: v, label: `${v * 100}%` }))} y={y} />
        {areas}
        <XAxis width={width} height={MIX_HEIGHT} m={m} labels={(t) => [`${Math.round(t * 100)}%`]} />
        {share !== null && (
          <g class="pointer">
            <line x1={x(share)} x2={x(share)} y1={m.top} y2={MIX_HEIGHT - m.bottom} />
          </g>
        )}
      </svg>
      {share !== null && bin !== null && (
        <div class="readout" role="status">
          <span>Stronger than {Math.round(share * 100)}% of the range</span>
          {actions.map((a, i) => (
            <span key={i} class="readout-item">
              <span class="swatch" style={{ background: a.color }} /> {a.text} {whole(mix[bin]?.[i] ?? 0)}
            </span>
          ))}
          <span class="readout-item">
            for instance <HandCards hands={cards} index={curve.order[handAtShare(curve, share)] ?? 0} />
          </span>
        </div>
      )}
    </div>
  );
}

const average = (mix: number[][], a: number) => mix.reduce((s, row) => s + (row[a] ?? 0), 0) / (mix.length || 1);

export interface BreakdownProps extends ChartProps {
  onPick: (group: BreakdownGroup) => void;
}

export function BreakdownView(p: BreakdownProps) {
  const { decision: d, table, actions } = p;
  const groupings = useMemo(() => cardBreakdowns(table, shapesOf(table)), [table]);
  const acting = p.equity ? p.equity.seats.indexOf(d.player) : -1;
  const eq = acting >= 0 ? (p.equity?.equity[acting] ?? null) : null;
  const live = p.equity?.seats.length ?? 0;
  const eqGrouping = useMemo(() => (eq ? equityBreakdown(eq, live) : null), [eq, live]);
  const cards = useMemo(
    () => [...groupings, ...(eqGrouping ? [eqGrouping] : [])].map((b) => ({ b, rows: breakdownRows(b, d, table, p.shown) })),
    [groupings, eqGrouping, d, table, p.shown],
  );
  return (
    <div class="breakdown-view study-panel preflop-breakdown">
      <div class="legend">
        {actions.map((a, i) => (
          <span key={i} class="legend-item">
            <span class="swatch" style={{ background: a.color }} /> {a.text} {pct1(d.overall[i] ?? 0)}
          </span>
        ))}
      </div>
      {cards.map(({ b, rows }) => (
        <GroupCard key={b.title} b={b} rows={rows} actions={actions} onPick={p.onPick} />
      ))}
      {!eqGrouping && (
        <section class="panel" aria-label="Equity">
          <h3>Equity</h3>
          <p class="muted waiting" role="status">
            {p.equityError ? equityFailed(p.equityError) : "Working out each hand\u2019s equity against the others still in…"}
          </p>
        </section>
      )}
    </div>
  );
}

function GroupCard({ b, rows, actions, onPick }: {
  b: Breakdown; rows: ReturnType<typeof breakdownRows>; actions: ActionLook[]; onPick: (g: BreakdownGroup) => void;
}) {
  const withEv = rows.some((r) => Number.isFinite(r.ev));
  return (
    <section class="panel" aria-label={b.title}>
      <h3>{b.title}</h3>
      <p class="muted">{b.note}</p>
      <table class="class-table breakdown-table">
        <thead>
          <tr>
            <th />
            <th title="Share of the range here">Range</th>
            <th>Play</th>
            {withEv && <th class="num" title="Average EV in big blinds, counted from the start of the hand">EV</th>}
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => {
            const none = r.combos <= 0;
            const playLabel = `${r.group.label}: ${pct1(r.share)} of the range here, ${grouped(r.combos)} combos. ` +
              actions.map((a, i) => `${a.text} ${whole(r.play[i] ?? 0)}`).join(", ");
            return (
              <tr key={r.group.label} class={none ? "dim" : undefined}>
                <td>
                  <button type="button" class="link" disabled={none} title={r.group.note ? `${r.group.note} List these hands.` : "List these hands"}
                    onClick={() => onPick(r.group)}>
                    {r.group.label}
                  </button>
                </td>
                <td class="share-cell">
                  <span class="share-bar" style={{ width: pct1(Math.min(1, r.share)) }} />
                  <span class="num">{none ? "–" : r.share < 0.1 ? pct1(r.share) : whole(r.share)}</span>
                </td>
                <td>
                  <span class="play-bar" role="img" aria-label={playLabel} title={playLabel}>
                    {r.play.map((s, i) => (s > 0.002 ? <span key={i} style={{ width: pct1(s), background: actions[i]?.color }} /> : null))}
                  </span>
                </td>
                {withEv && <td class="num">{Number.isFinite(r.ev) ? fixedText(r.ev, 2) : "–"}</td>}
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}

/** "First in, by seat": each seat's play when everyone before it folded. */
export function FirstInTable({ rows, names, onShow }: { rows: FirstIn[]; names: string[]; onShow: (seat: number) => void }) {
  return (
    <section class="first-in" aria-label="First in, by seat">
      <h3>First in, by seat</h3>
      <table class="class-table">
        <thead>
          <tr>
            <th />
            <th>Raise</th>
            <th class="num">Limp</th>
            <th class="num">Fold</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r, j) => (
            <tr key={j}>
              <td>
                <button type="button" class="link" title={`Show ${names[j] ?? ""} first in`} onClick={() => onShow(j)}>
                  {names[j]}
                </button>
              </td>
              <td class="share-cell">
                <span class="share-bar" style={{ width: pct1(r.raise) }} />
                <span class="num">{pct1(r.raise)}</span>
              </td>
              <td class="num">{r.limp > 0 ? pct1(r.limp) : "–"}</td>
              <td class="num">{pct1(r.fold)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
