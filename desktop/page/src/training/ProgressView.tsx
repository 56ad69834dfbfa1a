// Progress: every training session kept in storage, with totals, two charts
// over the sessions and a table.
import { useState } from "preact/hooks";
import { fixedText, mchipText } from "../core/formats";
import { HelpMark } from "../guide/HelpMark";
import { KeptHand, wholePct } from "./common";
import { GRADE_LABELS } from "./grading";
import { accuracy, lossShare, totals, type Session } from "./sessions";
import { shareTicks, tickText } from "./ticks";

const CHART_HEIGHT = 220;
const CHART_WIDTH = 560;
const MARGIN = { top: 14, right: 20, bottom: 34, left: 52 };
const CHART_COLOR = "#3987e5";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const two = (n: number) => String(n).padStart(2, "0");
export const dayText = (ms: number): string => {
  const d = new Date(ms);
  return `${d.getDate()} ${MONTHS[d.getMonth()] ?? ""}`;
};
export const whenText = (ms: number): string => {
  const d = new Date(ms);
  return `${dayText(ms)} ${d.getFullYear()}, ${two(d.getHours())}:${two(d.getMinutes())}`;
};

/** A loss share in per cent: no decimals from 10%, one below. */
export const lossShareText = (share: number): string => `${fixedText(100 * share, 100 * share >= 10 ? 0 : 1)}%`;

/** Which points carry a date: the first; the first and last from two; first, middle and last from five. */
export function datedPoints(count: number): number[] {
  if (count <= 0) return [];
  if (count === 1) return [0];
  if (count < 5) return [0, count - 1];
  return [0, Math.floor((count - 1) / 2), count - 1];
}

/** Where session i of n stands across the plot: evenly spaced, a single one in the middle. */
export const pointX = (i: number, n: number, left: number, width: number): number => (n <= 1 ? left + width / 2 : left + (i * width) / (n - 1));

interface ChartProps {
  title: string;
  note: string;
  sessions: Session[];
  value(s: Session): number;
  ticks: number[];
  text(v: number): string;
}

function Chart(p: ChartProps) {
  const [picked, setPicked] = useState<number | null>(null);
  const n = p.sessions.length;
  const plotW = CHART_WIDTH - MARGIN.left - MARGIN.right;
  const plotH = CHART_HEIGHT - MARGIN.top - MARGIN.bottom;
  const top = p.ticks[p.ticks.length - 1] ?? 1;
  const x = (i: number) => pointX(i, n, MARGIN.left, plotW);
  const y = (v: number) => MARGIN.top + plotH - (plotH * Math.min(Math.max(v, 0), top)) / (top || 1);
  const points = p.sessions.map((s, i) => [x(i), y(p.value(s))] as const);
  const chosen = picked !== null && picked < n ? p.sessions[picked] : undefined;
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const at = picked ?? (e.key === "ArrowLeft" ? n : -1);
    setPicked(Math.min(n - 1, Math.max(0, at + (e.key === "ArrowLeft" ? -1 : 1))));
  };
  const onPointer = (e: PointerEvent) => {
    const svg = e.currentTarget as SVGSVGElement;
    const box = svg.getBoundingClientRect();
    if (box.width === 0 || n === 0) return;
    const px = ((e.clientX - box.left) / box.width) * CHART_WIDTH;
    let best = 0;
    for (let i = 1; i < n; i++) if (Math.abs(x(i) - px) < Math.abs(x(best) - px)) best = i;
    setPicked(best);
  };
  return (
    <figure class="train-chart">
      <figcaption>
        <strong>{p.title}</strong> <span class="muted">{p.note}</span>
      </figcaption>
      <svg viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`} role="img" aria-label={p.title} tabIndex={0} onKeyDown={onKey}
        onPointerMove={onPointer} onPointerLeave={() => setPicked(null)}>
        {p.ticks.map((t) => (
          <g key={t} class="tick">
            <line x1={MARGIN.left} x2={CHART_WIDTH - MARGIN.right} y1={y(t)} y2={y(t)} stroke="var(--line)" />
            <text x={MARGIN.left - 6} y={y(t) + 4} text-anchor="end" fill="var(--muted)" font-size="11">{p.text(t)}</text>
          </g>
        ))}
        {n >= 2 && <polyline points={points.map(([px, py]) => `${px},${py}`).join(" ")} fill="none" stroke={CHART_COLOR} stroke-width="2" />}
        {points.map(([px, py], i) => (
          <circle key={i} class="dot" cx={px} cy={py} r={picked === i ? 6 : 4.5} fill={CHART_COLOR} />
        ))}
        {datedPoints(n).map((i) => (
          <text key={i} class="date" x={x(i)} y={CHART_HEIGHT - MARGIN.bottom + 16} text-anchor="middle" fill="var(--muted)" font-size="11">
            {dayText(p.sessions[i]?.started ?? 0)}
          </text>
        ))}
        <text x={MARGIN.left + plotW / 2} y={CHART_HEIGHT - 4} text-anchor="middle" fill="var(--faint)" font-size="11">
          Sessions, oldest to newest
        </text>
      </svg>
      {chosen && (
        <p class="train-tip" role="status">
          {whenText(chosen.started)}: <strong>{p.text(p.value(chosen))}</strong> over {chosen.hands} hands · {chosen.spot}
        </p>
      )}
    </figure>
  );
}

export interface ProgressViewProps {
  sessions: Session[];
  onClear(): void;
}

export function ProgressView({ sessions, onClear }: ProgressViewProps) {
  const [asking, setAsking] = useState(false);
  if (sessions.length === 0)
    return (
      <div class="train-progress train-empty">
        <h3>No training yet</h3>
        <p class="muted">
          Answer some hands under Drill. Each sitting is kept here as a session, with how often you played as the solver does and what
          your other answers gave up.
        </p>
      </div>
    );
  const all = totals(sessions);
  const lossTicks = shareTicks(Math.max(...sessions.map(lossShare)));
  const last = sessions[sessions.length - 1];
  return (
    <div class="train-progress">
      <div class="train-tally" aria-label="All sessions">
        <span><strong>{sessions.length}</strong> {sessions.length === 1 ? "session" : "sessions"}</span>
        <span><strong>{all.hands}</strong> hands</span>
        <span><strong>{wholePct(accuracy(all))}</strong> played as the solver does</span>
        <span><strong>{lossShareText(lossShare(all))}</strong> of the pot given up per hand</span>
      </div>
      <div class="train-charts">
        <Chart title="Played as the solver does" note="Share of answers that were an action the solver uses with the hand."
          sessions={sessions} value={accuracy} ticks={[0, 0.25, 0.5, 0.75, 1]} text={(v) => `${Math.round(100 * v)}%`} />
        <Chart title="Given up per hand" note="Value the other answers lost, as a share of the pot at the decision. Lower is better."
          sessions={sessions} value={lossShare} ticks={lossTicks.ticks} text={tickText} />
      </div>
      <h3 class="subhead">
        Sessions <HelpMark id="training-sessions" />
      </h3>
      <table class="train-sessions">
        <thead>
          <tr>
            <th>When</th><th>Spot</th><th>Hands</th><th>As the solver</th><th>Inaccuracies</th><th>Mistakes</th><th>Blunders</th>
            <th title="Thousandths of a chip">mchip per hand</th><th>Of the pot</th>
          </tr>
        </thead>
        <tbody>
          {[...sessions].reverse().map((s, i) => (
            <tr key={i}>
              <td>{whenText(s.started)}</td>
              <td>{s.spot}</td>
              <td>{s.hands}</td>
              <td>{wholePct(accuracy(s))}</td>
              <td>{s.grades.inaccuracy}</td>
              <td>{s.grades.mistake}</td>
              <td>{s.grades.blunder}</td>
              <td>{s.hands > 0 ? mchipText(s.loss / s.hands) : "–"}</td>
              <td>{lossShareText(lossShare(s))}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {last && last.misses.length > 0 && (
        <section class="train-review" aria-label="To review from the latest session">
          <h3 class="subhead">To review from the latest session</h3>
          <ul>
            {last.misses.map((m, i) => (
              <li key={i}>
                <KeptHand hand={m.hand} /> {m.seat} {m.line === "" ? "at the start of the hand" : m.line} · You: {m.chose} · Solver:{" "}
                {m.solver} · <span class={`grade-${m.grade}`}>{GRADE_LABELS[m.grade]}</span>
                {m.loss > 0 && <span class="muted"> · {mchipText(m.loss)} mchip</span>}
              </li>
            ))}
          </ul>
        </section>
      )}
      <footer class="train-foot">
        <span class="muted">The history is kept in this browser only.</span>
        {asking ? (
          <span class="train-confirm">
            Delete all {sessions.length} sessions?{" "}
            <button type="button" class="danger" onClick={() => { setAsking(false); onClear(); }}>Yes, delete</button>{" "}
            <button type="button" onClick={() => setAsking(false)}>Keep</button>
          </span>
        ) : (
          <button type="button" class="link" onClick={() => setAsking(true)}>Clear the history</button>
        )}
      </footer>
    </div>
  );
}
