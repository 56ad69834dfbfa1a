// Equities for the study views and the first-in table, loaded from the
// decision source and the engine while the views that need them are shown.
// Answers for a line, seat or solve no longer shown are dropped.
import { useEffect, useRef, useState } from "preact/hooks";
import type { PreflopDecision, ReachRecord } from "./engine";
import { firstInOf, type FirstIn } from "./views";

export interface EquityState {
  /** The line's indices joined by ",". */
  key: string;
  seats: number[];
  reach: Float32Array[];
  /** Per live seat, in `seats` order; null while not worked out. */
  equity: (Float32Array | null)[];
}

export interface EquitySource {
  reachAt: (line: readonly number[]) => Promise<ReachRecord>;
}

export type EquityAsk = (range: Float32Array, others: readonly Float32Array[]) => Promise<Float32Array>;

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * One run of the loading: the live seats' reach, then the acting seat's
 * equity and the other live seats' in order, each published as it comes.
 * `live()` false ends the run without publishing anything more.
 */
export async function loadEquities(
  source: EquitySource, line: readonly number[], acting: number, previous: EquityState | null, ask: EquityAsk,
  publish: (state: EquityState) => void, live: () => boolean,
): Promise<void> {
  const at = await source.reachAt(line);
  if (!live()) return;
  const seats = [...at.live];
  const reach = seats.map((s) => at.reach[s] ?? new Float32Array(0));
  const key = line.join(",");
  const kept = previous !== null && previous.key === key && previous.seats.length === seats.length && previous.seats.every((s, i) => s === seats[i]);
  let state: EquityState = { key, seats, reach, equity: kept ? [...previous.equity] : seats.map(() => null) };
  publish(state);
  if (seats.length < 2) return;
  const order = seats.includes(acting) ? [acting, ...seats.filter((s) => s !== acting)] : seats;
  for (const seat of order) {
    if (!live()) return;
    const i = seats.indexOf(seat);
    const others = reach.filter((_, k) => k !== i);
    const answer = await ask(reach[i]!, others);
    if (!live()) return;
    const equity = [...state.equity];
    equity[i] = answer;
    state = { ...state, equity };
    publish(state);
  }
}

/**
 * The equity state of the line on screen while `enabled`; a change of the
 * source, the line, the acting seat, the flag or the tick starts a new run,
 * and what is known for the same line and seats stays shown meanwhile.
 */
export function useEquities(source: EquitySource | null, line: readonly number[], acting: number, enabled: boolean, tick: number, ask: EquityAsk) {
  const [state, setState] = useState<EquityState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const known = useRef<EquityState | null>(null);
  const run = useRef(0);
  const key = line.join(",");
  useEffect(() => {
    const mine = ++run.current;
    if (!enabled || !source) return;
    setError(null);
    const live = () => mine === run.current;
    loadEquities(source, line, acting, known.current, ask, (s) => {
      known.current = s;
      setState(s);
    }, live).catch((e: unknown) => {
      if (live()) setError(message(e));
    });
  }, [source, key, acting, enabled, tick]);
  const current = state !== null && state.key === key ? state : null;
  return { state: current, error };
}

/** The equity of `seat` in a state, when worked out. */
export const seatEquity = (state: EquityState | null, seat: number): Float32Array | null =>
  state ? (state.equity[state.seats.indexOf(seat)] ?? null) : null;

export interface DecisionAsk {
  decision: (line: readonly number[]) => Promise<PreflopDecision>;
}

/** Each seat's first-in play: seat j at the line of j folds. */
export async function firstInTable(source: DecisionAsk, players: number): Promise<FirstIn[]> {
  const rows: FirstIn[] = [];
  for (let j = 0; j <= players - 2; j++) {
    const d = await source.decision(new Array<number>(j).fill(0));
    rows.push(firstInOf(d.labels, d.overall));
  }
  return rows;
}

export const FIRST_IN_GAP_MS = 4000;

/**
 * The first-in table, loaded again when the source, the player count or the
 * tick changes, but not while a load runs and not within four seconds of the
 * last load's start once a table exists. A failure hides the table.
 */
export function useFirstIn(source: DecisionAsk | null, players: number, tick: number, now: () => number = Date.now) {
  const [rows, setRows] = useState<FirstIn[] | null>(null);
  const loading = useRef(false);
  const startedAt = useRef(-Infinity);
  const seen = useRef<{ source: DecisionAsk | null; players: number } | null>(null);
  const run = useRef(0);
  useEffect(() => {
    const fresh = seen.current === null || seen.current.source !== source || seen.current.players !== players;
    seen.current = { source, players };
    if (fresh) {
      // Another solve or seat count: nothing of the last table holds.
      run.current++;
      loading.current = false;
      setRows(null);
    }
    if (!source || players <= 2) return;
    if (loading.current) return;
    if (!fresh && rows !== null && now() - startedAt.current < FIRST_IN_GAP_MS) return;
    const mine = ++run.current;
    loading.current = true;
    startedAt.current = now();
    firstInTable(source, players).then(
      (table) => {
        if (mine !== run.current) return;
        loading.current = false;
        setRows(table);
      },
      () => {
        if (mine !== run.current) return;
        loading.current = false;
        setRows(null);
      },
    );
  }, [source, players, tick]);
  return rows;
}
