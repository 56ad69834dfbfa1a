// Figures a view asks of the engine for the node on screen (equities, later
// run-outs and the baseline's node). A flop's equities take seconds, so while
// the solver runs they are fetched again for the same spot only after
// max(4 s, 10 × the last fetch's time), and never twice for one node record.
import { useEffect, useRef, useState } from "preact/hooks";
import type { NodeRecord, Path } from "../solver/protocol";
import { samePath } from "./node";

export interface PeriodicFetch<T> {
  /** The latest result for the current path, or null. */
  result: T | null;
  /** The latest failure for the current path, until the next result. */
  error: string | null;
}

export interface PeriodicFetchOptions<T> {
  /** The view that needs the figures is on screen. */
  enabled: boolean;
  node: NodeRecord | null;
  path: Path;
  running: boolean;
  /** Changes whenever another solve is built or opened: the fetch starts afresh. */
  source: unknown;
  fetch: (path: Path) => Promise<T>;
}

const LEAST_GAP_MS = 4000;
const GAP_TIMES_LAST = 10;

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function usePeriodicFetch<T>(o: PeriodicFetchOptions<T>): PeriodicFetch<T> {
  const [answer, setAnswer] = useState<{ path: Path; result: T | null; error: string | null } | null>(null);
  const [tick, setTick] = useState(0);
  const state = useRef({ seq: 0, pending: false, forNode: null as NodeRecord | null, forPath: null as Path | null, endedAt: 0, lastMs: 0 });
  const fetcher = useRef(o.fetch);
  fetcher.current = o.fetch;

  useEffect(() => {
    state.current = { seq: state.current.seq + 1, pending: false, forNode: null, forPath: null, endedAt: 0, lastMs: 0 };
    setAnswer(null);
  }, [o.source]);

  const pathKey = o.path.join(",");
  useEffect(() => {
    const { node, path } = o;
    if (!o.enabled || !node || !samePath(node.path, path)) return;
    const f = state.current;
    if (f.pending || f.forNode === node) return;
    const wait = Math.max(LEAST_GAP_MS, GAP_TIMES_LAST * f.lastMs) - (performance.now() - f.endedAt);
    const due = f.forPath === null || !samePath(f.forPath, path) || !o.running || wait < 0;
    if (!due) {
      const timer = setTimeout(() => setTick((n) => n + 1), wait + 1);
      return () => clearTimeout(timer);
    }
    const seq = ++f.seq;
    f.pending = true;
    f.forNode = node;
    f.forPath = path;
    const started = performance.now();
    fetcher.current(path).then(
      (result) => {
        if (seq === state.current.seq) setAnswer({ path, result, error: null });
      },
      (e: unknown) => {
        if (seq === state.current.seq) setAnswer((a) => ({ path, result: a && samePath(a.path, path) ? a.result : null, error: messageOf(e) }));
      },
    ).finally(() => {
      if (seq !== state.current.seq) return;
      f.pending = false;
      f.endedAt = performance.now();
      f.lastMs = f.endedAt - started;
      setTick((n) => n + 1);
    });
    return undefined;
  }, [o.enabled, o.node, pathKey, o.running, o.source, tick]);

  if (!answer || !samePath(answer.path, o.path)) return { result: null, error: null };
  return { result: answer.result, error: answer.error };
}
