// The Postflop workspace's heads-up client: made on mount and again after
// every crash, the one it replaces disposed; on the page's first start with
// no stored spot it builds and solves the example.
import { useEffect, useRef, useState } from "preact/hooks";
import { exampleSpot } from "../core/example";
import { buildSpot, loadDraft, storeDraft, type Draft } from "../core/spot";
import { readStored } from "../core/storage";
import { SolverClient, SolverError } from "../solver/client";
import { blankProgress, type Built, type Progress } from "../solver/protocol";

/** The stored thread setting: a whole number, at least 0; unreadable or absent is 0 (automatic). */
export function threadSetting(): number {
  const n = Math.round(Number(readStored("threads.v1") ?? 0));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

let firstClientMade = false;

/** Marks on the page's timeline for the cold-start figures. */
const mark = (name: string) => performance.mark?.(`quorvanta:${name}`);

export interface HeadsUp {
  draft: Draft | null;
  /** The draft is the example spot, loaded at first start. */
  fromExample: boolean;
  solvedDraft: Draft | null;
  built: Built | null;
  building: boolean;
  progress: Progress | null;
  iterationTarget: number | null;
  setupError: string | null;
  stepError: string | null;
  turnBuckets: { message: string; size: number } | null;
  stop(): void;
  buildAndSolve(draft: Draft): Promise<boolean>;
}

export function useHeadsUp(createClient: (threads: number) => SolverClient = (t) => new SolverClient(t)): HeadsUp {
  const [draft, setDraft] = useState<Draft | null>(() => loadDraft());
  const [fromExample, setFromExample] = useState(false);
  const [solvedDraft, setSolvedDraft] = useState<Draft | null>(null);
  const [built, setBuilt] = useState<Built | null>(null);
  const [building, setBuilding] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [iterationTarget, setIterationTarget] = useState<number | null>(null);
  const [setupError, setSetupError] = useState<string | null>(null);
  const [stepError, setStepError] = useState<string | null>(null);
  const [turnBuckets, setTurnBuckets] = useState<{ message: string; size: number } | null>(null);
  const [restarts, setRestarts] = useState(0);
  const client = useRef<SolverClient | null>(null);

  const buildAndSolve = async (next: Draft): Promise<boolean> => {
    const c = client.current;
    if (!c) return false;
    let config;
    try {
      config = buildSpot(next);
    } catch (e) {
      setSetupError(e instanceof Error ? e.message : String(e));
      return false;
    }
    setSetupError(null);
    setBuilding(true);
    storeDraft(next);
    setDraft(next);
    try {
      const answer = await c.build(config);
      if (client.current !== c) return false;
      mark("built");
      setBuilt(answer);
      setSolvedDraft(next);
      setStepError(null);
      setIterationTarget(next.maxIterations);
      c.solve({ maxIterations: next.maxIterations, targetPct: next.targetPct, pot: next.pot });
      // The worker's first record says the same; until it arrives the bar must not read "Stopped".
      setProgress(blankProgress({ running: true }));
      return true;
    } catch (e) {
      if (client.current !== c) return false;
      const message = e instanceof Error ? e.message : String(e);
      setBuilt(null);
      setSetupError(message);
      setTurnBuckets(e instanceof SolverError && e.turnBucketsBytes !== undefined ? { message, size: e.turnBucketsBytes } : null);
      return false;
    } finally {
      setBuilding(false);
    }
  };

  useEffect(() => {
    const c = createClient(threadSetting());
    client.current = c;
    setBuilt(null);
    setProgress(null);
    c.onStarted = () => mark("engine-started");
    let figures = false;
    c.onProgress = (p) => {
      if (!figures && p.iteration >= 1 && p.exploitability !== null) {
        figures = true;
        mark("first-figures");
      }
      setProgress(p);
      if (p.failure) setStepError(`Something went wrong in the solver: ${p.failure}`);
    };
    c.onCrash = (message) => {
      setSetupError(message);
      setRestarts((n) => n + 1);
    };
    if (!firstClientMade) {
      firstClientMade = true;
      if (!loadDraft())
        exampleSpot().then(
          (example) => {
            mark("ranges");
            setDraft(example);
            setFromExample(true);
            void buildAndSolve(example);
          },
          (e: unknown) => setSetupError(e instanceof Error ? e.message : String(e)),
        );
    }
    return () => {
      c.dispose();
      if (client.current === c) client.current = null;
    };
  }, [restarts]);

  return {
    draft,
    fromExample,
    solvedDraft,
    built,
    building,
    progress,
    iterationTarget,
    setupError,
    stepError,
    turnBuckets,
    stop: () => client.current?.stop(),
    buildAndSolve,
  };
}
