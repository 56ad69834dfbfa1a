// Plain SVG charts for the study views: the strength curves of Graphs and the
// stacked play of Breakdown. Sizes and margins are fixed; the width follows
// the panel.
import type { ComponentChildren, RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { HandCards } from "../core/CardFace";
import { CURVE_POINTS as DEFAULT_CURVE_POINTS, curvePoints, handAtShare, type StrengthCurve } from "./study";

const FALLBACK_WIDTH = 720;

/** The element's width in pixels, followed as the window changes. */
export function useWidth<T extends HTMLElement>(): [RefObject<T | null>, number] {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(FALLBACK_WIDTH);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const w = Math.floor(el.clientWidth);
      if (w > 0) setWidth(w);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return [ref, width];
}

export interface Margins {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

const SHARE_TICKS = [0, 0.25, 0.5, 0.75, 1];
export const SHARE_AXIS = "Share of the range that is weaker";

/** The pointer's share across the plot, or keyboard steps from the middle. */
export function usePointer(step: number) {
  const [share, setShare] = useState<number | null>(null);
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    setShare((s) => {
      const from = s ?? 0.5;
      const next = s === null ? from : from + (e.key === "ArrowRight" ? step : -step);
      return Math.min(1, Math.max(0, Math.round(next / step) * step));
    });
  };
  return { share, setShare, onKey };
}

export function shareAt(e: MouseEvent, width: number, m: Margins): number {
  const box = (e.currentTarget as Element).getBoundingClientRect();
  const x = ((e.clientX - box.left) / (box.width || width)) * width;
  return Math.min(1, Math.max(0, (x - m.left) / (width - m.left - m.right)));
}

export function XAxis({ width, height, m, labels }: { width: number; height: number; m: Margins; labels: (share: number) => string[] }) {
  const inner = width - m.left - m.right;
  return (
    <g class="axis x-axis">
      {SHARE_TICKS.map((t) => (
        <text key={t} x={m.left + t * inner} y={height - m.bottom + 16} text-anchor={t === 0 ? "start" : t === 1 ? "end" : "middle"}>
          {labels(t).map((line, i) => (
            <tspan key={i} x={m.left + t * inner} dy={i === 0 ? 0 : 13}>{line}</tspan>
          ))}
        </text>
      ))}
      <text class="axis-title" x={m.left + inner / 2} y={height - 4} text-anchor="middle">{SHARE_AXIS}</text>
    </g>
  );
}

export function YAxis({ width, m, ticks, y }: { width: number; m: Margins; ticks: { value: number; label: string }[]; y: (v: number) => number }) {
  return (
    <g class="axis y-axis">
      {ticks.map((t) => (
        <g key={t.value}>
          <line class="grid" x1={m.left} x2={width - m.right} y1={y(t.value)} y2={y(t.value)} />
          <text x={m.left - 6} y={y(t.value) + 4} text-anchor="end">{t.label}</text>
        </g>
      ))}
    </g>
  );
}

export interface LineSeries {
  name: string;
  color: string;
  curve: StrengthCurve | null;
  hands: Uint8Array;
}

const DEFAULT_LINE_HEIGHT = 300;
const LINE_MARGINS: Margins = { top: 14, right: 58, bottom: 34, left: 60 };
/** Names are written at the curves' ends only when the first two ends lie this far apart. */
const NAME_GAP_PX = 15;

/** Whether the curves' names fit at their right-hand ends (pixel heights, null for a curve not drawn): one curve, or
 * every two of them at least a name's height apart, so that three seats' names never overlap. */
export function endNamesFit(ends: (number | null)[]): boolean {
  const drawn = ends.filter((e): e is number => e !== null);
  return drawn.length > 0 && drawn.every((e, i) => drawn.every((f, j) => j <= i || Math.abs(e - f) >= NAME_GAP_PX));
}

/** Each series' curve through 241 points from the weakest hand to the strongest, with a pointer readout. */
export function LineChart(p: {
  title: string; series: LineSeries[]; low: number; high: number; ticks: { value: number; label: string }[];
  /** Values as stored to the chart's units (the EV chart shows thousandths or pot shares). */
  scale: number; format: (value: number) => string; mean: (value: number) => string;
  /** The preflop charts are lower and drawn through fewer points. */
  height?: number; points?: number;
}) {
  const [box, width] = useWidth<HTMLDivElement>();
  const m = LINE_MARGINS;
  const lineHeight = p.height ?? DEFAULT_LINE_HEIGHT;
  const pointCount = p.points ?? DEFAULT_CURVE_POINTS;
  const { share, setShare, onKey } = usePointer(0.01);
  const inner = width - m.left - m.right;
  const span = p.high - p.low || 1;
  const y = (v: number) => m.top + (1 - (v * p.scale - p.low) / span) * (lineHeight - m.top - m.bottom);
  const x = (q: number) => m.left + q * inner;
  const drawn = p.series.map((s) => (s.curve ? curvePoints(s.curve, pointCount) : null));
  const ends = drawn.map((d) => (d ? y(d[pointCount - 1] ?? 0) : null));
  const named = endNamesFit(ends);
  const label = `${p.title}. ${p.series.map((s) => `${s.name} averages ${s.curve ? p.mean(s.curve.mean) : "nothing"}`).join(", ")}.`;
  const at = share === null ? null : p.series.map((s) => (s.curve ? handAtShare(s.curve, share) : -1));

  return (
    <div class="chart line-chart" ref={box}>
      <div class="legend">
        {p.series.map((s) => (
          <span key={s.name} class="legend-item">
            <span class="swatch" style={{ background: s.color }} /> {s.name} {s.curve ? p.mean(s.curve.mean) : "–"}
          </span>
        ))}
      </div>
      <svg width={width} height={lineHeight} role="img" aria-label={label} tabIndex={0} onKeyDown={onKey}
        onMouseMove={(e) => setShare(shareAt(e, width, m))} onMouseLeave={() => setShare(null)}>
        <YAxis width={width} m={m} ticks={p.ticks} y={(v) => y(v / p.scale)} />
        <XAxis width={width} height={lineHeight} m={m} labels={(t) => [`${Math.round(t * 100)}%`]} />
        {drawn.map((d, i) => {
          const s = p.series[i]!;
          if (!d) return null;
          const points = Array.from(d, (v, k) => `${x(k / (pointCount - 1)).toFixed(1)},${y(v).toFixed(1)}`).join(" ");
          return (
            <g key={s.name}>
              <polyline class="curve" points={points} fill="none" stroke={s.color} stroke-width="2" data-player={i} />
              {named && <text class="curve-name" x={width - m.right + 4} y={(ends[i] ?? 0) + 4} fill={s.color}>{s.name}</text>}
            </g>
          );
        })}
        {share !== null && at && (
          <g class="pointer">
            <line x1={x(share)} x2={x(share)} y1={m.top} y2={lineHeight - m.bottom} />
            {p.series.map((s, i) => (s.curve && (at[i] ?? -1) >= 0 ? (
              <circle key={s.name} cx={x(share)} cy={y(s.curve.values[at[i]!] ?? 0)} r="4.5" fill={s.color} />
            ) : null))}
          </g>
        )}
      </svg>
      {share !== null && at && (
        <div class="readout" role="status">
          <span>Stronger than {Math.round(share * 100)}% of the range</span>
          {p.series.map((s, i) => (s.curve && (at[i] ?? -1) >= 0 ? (
            <span key={s.name} class="readout-item">
              <span class="swatch" style={{ background: s.color }} /> {p.format(s.curve.values[at[i]!] ?? 0)} {s.name}{" "}
              <HandCards hands={s.hands} index={s.curve.order[at[i]!] ?? 0} />
            </span>
          ) : null))}
        </div>
      )}
    </div>
  );
}

const AREA_HEIGHT = 250;
const AREA_MARGINS: Margins = { top: 10, right: 16, bottom: 46, left: 44 };
export const BIN_STEP = 1 / 40;

/** Stacked areas of each action's frequency across the bins, with the pointer's bin and a readout given by the caller. */
export function StackedChart(p: {
  label: string; colors: string[]; frequencies: number[][]; xLabels: (share: number) => string[];
  readout: (bin: number) => ComponentChildren;
}) {
  const [box, width] = useWidth<HTMLDivElement>();
  const m = AREA_MARGINS;
  const { share, setShare, onKey } = usePointer(BIN_STEP);
  const bins = p.frequencies.length;
  const inner = width - m.left - m.right;
  const h = AREA_HEIGHT - m.top - m.bottom;
  const x = (q: number) => m.left + q * inner;
  const y = (f: number) => m.top + (1 - f) * h;
  // Points at the bins' middles, the first bin repeated at 0 and the last at 1.
  const xs = [0, ...Array.from({ length: bins }, (_, b) => (b + 0.5) / bins), 1];
  const rows = [p.frequencies[0] ?? [], ...p.frequencies, p.frequencies[bins - 1] ?? []];
  const areas = p.colors.map((color, a) => {
    const below = rows.map((r) => r.slice(0, a).reduce((s, v) => s + v, 0));
    const above = rows.map((r, i) => (below[i] ?? 0) + (r[a] ?? 0));
    const top = xs.map((q, i) => `${x(q).toFixed(1)},${y(above[i] ?? 0).toFixed(1)}`);
    const bottom = xs.map((q, i) => `${x(q).toFixed(1)},${y(below[i] ?? 0).toFixed(1)}`).reverse();
    return <polygon key={a} class="area" points={[...top, ...bottom].join(" ")} fill={color} />;
  });
  const bin = share === null ? null : Math.floor(Math.min(share, 0.9999) * bins);
  return (
    <div class="chart stacked-chart" ref={box}>
      <svg width={width} height={AREA_HEIGHT} role="img" aria-label={p.label} tabIndex={0} onKeyDown={onKey}
        onMouseMove={(e) => setShare(shareAt(e, width, m))} onMouseLeave={() => setShare(null)}>
        <YAxis width={width} m={m} ticks={[0, 0.25, 0.5, 0.75, 1].map((v) => ({ value: v, label: `${v * 100}%` }))} y={y} />
        {areas}
        <XAxis width={width} height={AREA_HEIGHT} m={m} labels={p.xLabels} />
        {bin !== null && <rect class="pointer-bin" x={x(bin / bins)} width={inner / bins} y={m.top} height={h} />}
      </svg>
      {bin !== null && <div class="readout" role="status">{p.readout(bin)}</div>}
    </div>
  );
}
