import { useMemo, useState } from "preact/hooks";
import { fixedText } from "../core/formats";
import { LineChart, type LineSeries } from "./charts";
import { handMask } from "./node";
import { equitiesFit, handAtShare, niceTicks, PLAYER_COLORS, seatList, strengthCurve, type StrengthCurve } from "./study";
import { TableToggle } from "./StudyParts";
import type { StudyViewProps } from "./views";

export const WORKING = "Working out equity over every run-out…";

/** The waiting line, with how far a three-player equity has got. */
export const workingText = (step: { done: number; of: number } | null | undefined): string =>
  step && step.of > 0 ? `${WORKING} ${step.done} of ${step.of} run-outs` : WORKING;
const TABLE_SHARES = [0.1, 0.25, 0.5, 0.75, 0.9, 1];

/** An equity as a per cent: one decimal, none at the very ends. */
export const equityText = (e: number): string => (Number.isNaN(e) ? "–" : fixedText(100 * e, e < 0.0005 || e > 0.9995 ? 0 : 1) + "%");

/** The low and high end of the EV axis in display units: from 0 or below up to the best curve's top. */
export function evRange(curves: (StrengthCurve | null)[], scale: number): [number, number] {
  const drawn = curves.filter((c): c is StrengthCurve => c !== null);
  if (drawn.length === 0) return [0, 1];
  const low = Math.min(0, ...drawn.map((c) => c.min * scale));
  const high = Math.max(...drawn.map((c) => c.max * scale));
  return high > low ? [low, high] : [low, low + 1];
}

/** Every range as curves of equity and of value, weakest hand to strongest. */
export function GraphsView(p: StudyViewProps) {
  const { node, meta, built, names } = p;
  const seats = seatList(node);
  const masks = useMemo(() => seats.map((pl) => handMask(node, pl, built.hands[pl], p.test, meta)), [node, built, p.test, meta]);
  const eq = equitiesFit(p.equities ?? null, seats.map((pl) => node.reach[pl].length)) ? p.equities! : null;
  const equityCurves = useMemo(() => (eq ? seats.map((pl) => strengthCurve(eq[pl]!, node.reach[pl], node.mass[pl], masks[pl]!)) : null), [eq, node, masks]);
  const evCurves = useMemo(() => seats.map((pl) => strengthCurve(node.ev[pl], node.reach[pl], node.mass[pl], masks[pl]!)), [node, masks]);
  const series = (curves: (StrengthCurve | null)[]): LineSeries[] =>
    seats.map((pl) => ({ name: names[pl] ?? `Player ${pl + 1}`, color: PLAYER_COLORS[pl], curve: curves[pl] ?? null, hands: built.hands[pl] }));
  const [low, high] = evRange(evCurves, p.ev.scale);
  const evTicks = niceTicks(low, high, 5);
  const evLow = Math.min(low, evTicks[0] ?? low);
  const evHigh = Math.max(high, evTicks[evTicks.length - 1] ?? high);
  const pot = p.ev.unit === "pot";

  return (
    <div class="graphs-view study-panel">
      <p class="note muted">
        Each line runs through one player's range from its weakest hand on the left to its strongest on the right. Where a line is higher,
        that player holds the better hands in that part of the range.
      </p>
      <Panel title="Equity" note="Share of the pot each hand would win if no more bets went in.">
        {equityCurves ? (
          <CurvesOrTable title="Equity" series={series(equityCurves)} low={0} high={1} scale={1}
            ticks={[0, 0.25, 0.5, 0.75, 1].map((v) => ({ value: v, label: `${v * 100}%` }))} format={equityText} />
        ) : (
          <p class="muted waiting" role="status">{p.equityError ?? workingText(p.equityStep)}</p>
        )}
      </Panel>
      <Panel title="EV" note={`What each hand is worth in the solution, ${pot ? "in shares of the starting pot" : "in mchip"}. Folding now is 0.`}>
        <CurvesOrTable title="EV" series={series(evCurves)} low={evLow} high={evHigh} scale={p.ev.scale}
          ticks={evTicks.map((v) => ({ value: v, label: p.ev.tick(v / p.ev.scale) }))} format={p.ev.format} />
      </Panel>
    </div>
  );
}

function Panel({ title, note, children }: { title: string; note: string; children: preact.ComponentChildren }) {
  return (
    <section class="panel" aria-label={title}>
      <h3>{title}</h3>
      <p class="muted">{note}</p>
      {children}
    </section>
  );
}

function CurvesOrTable(p: {
  title: string; series: LineSeries[]; low: number; high: number; scale: number; ticks: { value: number; label: string }[];
  format: (v: number) => string;
}) {
  const [table, setTable] = useState(false);
  if (p.series.every((s) => !s.curve)) return <p class="muted">No hands to plot.</p>;
  return (
    <>
      <TableToggle table={table} onToggle={() => setTable(!table)} />
      {table ? (
        <table class="chart-table">
          <thead><tr><th>Stronger than</th>{p.series.map((s) => <th key={s.name} class="num">{s.name}</th>)}</tr></thead>
          <tbody>
            {TABLE_SHARES.map((q) => (
              <tr key={q}>
                <td>{q === 1 ? "every other hand" : `${Math.round(q * 100)}% of the range`}</td>
                {p.series.map((s) => (
                  <td key={s.name} class="num">{s.curve ? p.format(s.curve.values[handAtShare(s.curve, q)] ?? NaN) : "–"}</td>
                ))}
              </tr>
            ))}
            <tr class="average">
              <td>Range average</td>
              {p.series.map((s) => <td key={s.name} class="num">{s.curve ? p.format(s.curve.mean) : "–"}</td>)}
            </tr>
          </tbody>
        </table>
      ) : (
        <LineChart title={p.title} series={p.series} low={p.low} high={p.high} ticks={p.ticks} scale={p.scale} format={p.format} mean={p.format} />
      )}
    </>
  );
}
