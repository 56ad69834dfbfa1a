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
  /** How far a fetch that works in steps has got: steps done of all; null otherwise. */
  step: { done: number; of: number } | null;
}

export interface PeriodicFetchOptions<T> {
  /** The view that needs the figures is on screen. */
  enabled: boolean;
  node: NodeRecord | null;
  path: Path;
  running: boolean;
  /** Changes whenever another solve is built or opened: the fetch starts afresh. */
  source: unknown;
  fetch: (path: Path, onStep?: (done: number, of: number) => void) => Promise<T>;
  /**
   * Ends a fetch under way. With it, a fetch is ended (not waited for) when its view leaves the screen, the
   * line changes or the component goes; without it, a fetch runs to its end.
   */
  cancel?: (() => void) | null;
}

const LEAST_GAP_MS = 4000;
const GAP_TIMES_LAST = 10;

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function usePeriodicFetch<T>(o: PeriodicFetchOptions<T>): PeriodicFetch<T> {
  const [answer, setAnswer] = useState<{ path: Path; result: T | null; error: string | null } | null>(null);
  const [tick, setTick] = useState(0);
  const state = useRef({ seq: 0, pending: false, forNode: null as NodeRecord | null, forPath: null as Path | null, endedAt: 0, lastMs: 0 });
  const [step, setStep] = useState<{ done: number; of: number } | null>(null);
  const fetcher = useRef(o.fetch);
  fetcher.current = o.fetch;
  const canceller = useRef(o.cancel);
  canceller.current = o.cancel;
  // The fetch under way is given up: its answer, when it comes, is not taken.
  const giveUp = () => {
    const f = state.current;
    if (!f.pending || !canceller.current) return;
    canceller.current();
    f.seq++;
    f.pending = false;
    f.forNode = null;
    f.forPath = null;
    setStep(null);
  };
  useEffect(() => () => giveUp(), []);

  useEffect(() => {
    state.current = { seq: state.current.seq + 1, pending: false, forNode: null, forPath: null, endedAt: 0, lastMs: 0 };
    setAnswer(null);
  }, [o.source]);

  const pathKey = o.path.join(",");
  useEffect(() => {
    const { node, path } = o;
    const f = state.current;
    if (f.pending && (!o.enabled || (f.forPath !== null && !samePath(f.forPath, path)))) giveUp();
    if (!o.enabled || !node || !samePath(node.path, path)) return;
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
    setStep(null);
    const onStep = (done: number, of: number) => {
      if (seq === state.current.seq) setStep({ done, of });
    };
    fetcher.current(path, onStep).then(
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
      setStep(null);
      setTick((n) => n + 1);
    });
    return undefined;
  }, [o.enabled, o.node, pathKey, o.running, o.source, tick]);

  if (!answer || !samePath(answer.path, o.path)) return { result: null, error: null, step };
  return { result: answer.result, error: answer.error, step };
}
