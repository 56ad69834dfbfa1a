// The batch report: its reader (every field the view reads is checked), its
// decisions and their labels, averages over flops, and the CSV export.
import { readMeta, actionInfos, type ActionInfo } from "../postflop/node";
import { GROUPINGS, normalFlop, texture } from "./flops";

export interface SummaryAction {
  kind: string;
  /** Bets and raises only: hundredths of a chip. */
  amount?: number;
}

export interface SummaryLine {
  path: number[];
  player: number;
  pot: number;
  streetCommit: number[];
  actions: SummaryAction[];
  frequency: (number | null)[];
  reached: number | null;
}

export interface Summary {
  ev: (number | null)[];
  equity: (number | null)[];
  lines: SummaryLine[];
}

export interface ReportRow {
  board: string;
  hands: number[];
  iterations: number;
  seconds: number;
  summary: Summary;
}

export interface BatchReport {
  app: string;
  kind: "batch";
  version: 1;
  /** The spot of the first flop with its board left empty. */
  config: Record<string, unknown> & { pot: number; stack: number };
  names: string[];
  id: string;
  rows: ReportRow[];
}

export const NOT_A_REPORT = "That file is not a batch report.";
export const NEWER_REPORT = "The report comes from a newer version of the solver.";
export const NO_BOARDS = "The report holds no boards.";

type Read<T> = { value: T } | { error: string };

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const numberOrNull = (v: unknown): v is number | null => v === null || isNumber(v);
const listOf = <T>(v: unknown, test: (x: unknown) => x is T): v is T[] => Array.isArray(v) && v.every(test);
const isIndex = (v: unknown): v is number => isNumber(v) && Number.isInteger(v) && v >= 0;

class NotAReport extends Error {}
const need = (ok: boolean) => {
  if (!ok) throw new NotAReport(NOT_A_REPORT);
};

function readAction(v: unknown): SummaryAction {
  need(isRecord(v) && typeof v.kind === "string" && (v.amount === undefined || isNumber(v.amount)));
  const r = v as Record<string, unknown>;
  return r.amount === undefined ? { kind: r.kind as string } : { kind: r.kind as string, amount: r.amount as number };
}

function readLine(v: unknown): SummaryLine {
  need(isRecord(v));
  const r = v as Record<string, unknown>;
  need(listOf(r.path, isIndex) && (r.player === 0 || r.player === 1) && isNumber(r.pot) && listOf(r.streetCommit, isNumber));
  need(Array.isArray(r.actions) && listOf(r.frequency, numberOrNull) && numberOrNull(r.reached));
  const actions = (r.actions as unknown[]).map(readAction);
  need((r.frequency as unknown[]).length === actions.length);
  return {
    path: r.path as number[],
    player: r.player as number,
    pot: r.pot as number,
    streetCommit: r.streetCommit as number[],
    actions,
    frequency: r.frequency as (number | null)[],
    reached: r.reached as number | null,
  };
}

function readRow(v: unknown): ReportRow {
  need(isRecord(v));
  const r = v as Record<string, unknown>;
  need(typeof r.board === "string" && normalFlop(r.board) !== null);
  need(listOf(r.hands, isNumber) && isNumber(r.iterations) && isNumber(r.seconds));
  return {
    board: r.board as string,
    hands: r.hands as number[],
    iterations: r.iterations as number,
    seconds: r.seconds as number,
    summary: summaryOf(r.summary),
  };
}

function summaryOf(v: unknown): Summary {
  need(isRecord(v));
  const s = v as Record<string, unknown>;
  need(listOf(s.ev, numberOrNull) && listOf(s.equity, numberOrNull) && Array.isArray(s.lines));
  return { ev: s.ev as (number | null)[], equity: s.equity as (number | null)[], lines: (s.lines as unknown[]).map(readLine) };
}

export const UNREADABLE_SUMMARY = "The solver's summary of the flop could not be read.";

/** The engine's summary of a solve, checked as a report's rows are. */
export function readSummary(v: unknown): Summary {
  try {
    return summaryOf(v);
  } catch (e) {
    if (e instanceof NotAReport) throw new Error(UNREADABLE_SUMMARY);
    throw e;
  }
}

/** A report file's text to a report, or the sentence saying why it is not one. */
export function readReport(text: string): Read<BatchReport> {
  let json: unknown;
  try {
    json = JSON.parse(text);
  } catch {
    return { error: NOT_A_REPORT };
  }
  if (!isRecord(json)) return { error: NOT_A_REPORT };
  const config = json.config;
  const rows = json.rows;
  if (
    (json.app !== "Quorvanta" && json.app !== "Baltryquent") ||
    json.kind !== "batch" ||
    !isRecord(config) ||
    !isNumber(config.pot) ||
    !Array.isArray(rows) ||
    !rows.every((r) => isRecord(r) && typeof r.board === "string" && isRecord(r.summary) && Array.isArray(r.summary.lines))
  )
    return { error: NOT_A_REPORT };
  if (json.version !== 1) return { error: NEWER_REPORT };
  if (rows.length === 0) return { error: NO_BOARDS };
  try {
    need(isNumber(config.stack));
    need(json.names === undefined || listOf(json.names, (n): n is string => typeof n === "string"));
    need(json.id === undefined || typeof json.id === "string");
    const read = rows.map(readRow);
    return {
      value: {
        app: json.app,
        kind: "batch",
        version: 1,
        config: config as BatchReport["config"],
        names: (json.names as string[] | undefined) ?? [],
        id: (json.id as string | undefined) ?? "",
        rows: read,
      },
    };
  } catch (e) {
    if (e instanceof NotAReport) return { error: NOT_A_REPORT };
    throw e;
  }
}

export const reportJson = (report: BatchReport): string => JSON.stringify(report);

/** A decision of the report: one line of the first row's summary, with its words. */
export interface Decision {
  path: number[];
  player: number;
  /** The steps that lead here, "BB Check · IP Bet 75%"; empty for the first decision. */
  label: string;
  /** "<label> · <seat> to act", or "<seat> first to act". */
  title: string;
  /** The CSV's name: "<label> · <seat>", or "<seat> first to act". */
  csvName: string;
  actions: ActionInfo[];
}

const samePath = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function lineInfos(line: SummaryLine, stack: number): ActionInfo[] {
  const meta = readMeta({
    kind: "decision",
    player: line.player,
    pot: line.pot,
    streetCommit: line.streetCommit,
    commit: line.streetCommit,
    stack,
    actions: line.actions,
  });
  return actionInfos(meta);
}

export function decisions(report: BatchReport): Decision[] {
  const lines = report.rows[0]?.summary.lines ?? [];
  const stack = report.config.stack;
  const seat = (p: number) => report.names[p] ?? (p === 0 ? "OOP" : "IP");
  return lines.map((line) => {
    const steps = line.path.map((choice, k) => {
      const at = lines.find((l) => samePath(l.path, line.path.slice(0, k)));
      const label = at ? lineInfos(at, stack)[choice]?.label : undefined;
      return `${at ? seat(at.player) : "?"} ${label ?? "?"}`;
    });
    const label = steps.join(" · ");
    const root = line.path.length === 0;
    return {
      path: line.path,
      player: line.player,
      label,
      title: root ? `${seat(line.player)} first to act` : `${label} · ${seat(line.player)} to act`,
      csvName: root ? `${seat(line.player)} first to act` : `${label} · ${seat(line.player)}`,
      actions: lineInfos(line, stack),
    };
  });
}

export const lineOf = (row: ReportRow, path: readonly number[]): SummaryLine | undefined =>
  row.summary.lines.find((l) => samePath(l.path, path));

export interface Averages {
  ev: (number | null)[];
  equity: (number | null)[];
  frequency: number[];
  reached: number;
}

const mean = (values: readonly (number | null | undefined)[]): number | null => {
  const finite = values.filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  return finite.length ? finite.reduce((a, b) => a + b, 0) / finite.length : null;
};

/** Every flop counts once: values over the finite ones, play over the rows that have the decision. */
export function averages(rows: readonly ReportRow[], decision: Decision | undefined): Averages {
  const ev = [0, 1].map((p) => mean(rows.map((r) => r.summary.ev[p])));
  const equity = [0, 1].map((p) => mean(rows.map((r) => r.summary.equity[p])));
  const lines = decision ? rows.map((r) => lineOf(r, decision.path)).filter((l): l is SummaryLine => l !== undefined) : [];
  const frequency = (decision?.actions ?? []).map((_, a) => mean(lines.map((l) => l.frequency[a])) ?? 0);
  return { ev, equity, frequency, reached: mean(lines.map((l) => l.reached)) ?? 0 };
}

/** Decimals with an ASCII minus and no sign on a value that rounds to zero (files keep plain digits). */
export function plainFixed(x: number, decimals: number): string {
  const f = 10 ** decimals;
  const text = (Math.floor(x * f + 0.5 + 1e-9) / f).toFixed(decimals);
  return /^-[0.]+$/.test(text) ? text.slice(1) : text;
}

export function csvField(text: string): string {
  return /["\n\r,]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

const orEmpty = (v: number | null | undefined, write: (x: number) => string) =>
  typeof v === "number" && Number.isFinite(v) ? write(v) : "";

/** One row per flop, every decision's frequencies beside the values, as a spreadsheet reads it. */
export function reportCsv(report: BatchReport, names: readonly string[]): string {
  const [s1, s2] = [names[0] ?? "OOP", names[1] ?? "IP"];
  const list = decisions({ ...report, names: [s1, s2] });
  const head = [
    "Board", ...GROUPINGS.map((g) => g.label),
    `${s1} EV mchip`, `${s2} EV mchip`, `${s1} equity %`, `${s2} equity %`, `${s1} hands`, `${s2} hands`, "Iterations", "Seconds",
  ];
  for (const d of list) {
    if (d.path.length > 0) head.push(`${d.csvName}: reached %`);
    for (const a of d.actions) head.push(`${d.csvName}: ${a.label} %`);
  }
  const pct = (x: number) => plainFixed(100 * x, 2);
  const lines = [head.map(csvField).join(",")];
  for (const row of report.rows) {
    const t = texture(row.board);
    const fields = [
      row.board, ...GROUPINGS.map((g) => t[g.key]),
      orEmpty(row.summary.ev[0], (x) => plainFixed(1000 * x, 0)), orEmpty(row.summary.ev[1], (x) => plainFixed(1000 * x, 0)),
      orEmpty(row.summary.equity[0], pct), orEmpty(row.summary.equity[1], pct),
      String(row.hands[0] ?? ""), String(row.hands[1] ?? ""), String(row.iterations), plainFixed(row.seconds, 1),
    ];
    for (const d of list) {
      const line = lineOf(row, d.path);
      if (d.path.length > 0) fields.push(orEmpty(line?.reached, pct));
      d.actions.forEach((_, a) => fields.push(orEmpty(line?.frequency[a], pct)));
    }
    lines.push(fields.map(csvField).join(","));
  }
  return lines.join("\n");
}

/** "batch_pot<pot>_stack<stack>_<rows>flops" and the extension. */
export const reportFileName = (report: BatchReport, extension: string) =>
  `batch_pot${report.config.pot}_stack${report.config.stack}_${report.rows.length}flops${extension}`;
