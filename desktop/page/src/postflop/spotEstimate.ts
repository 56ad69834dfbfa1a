// The setup's memory line: the engine sizes the spot before a build (the
// heads-up engine for two players, the three-way one for three), so a spot too
// large for this machine is seen, and not started, before it is built.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { buildSpot, type Draft, type SpotDescription } from "../core/spot";
import type { SolverClient } from "../solver/client";
import type { SpotEstimate } from "../solver/protocol";
import { memoryNeedLine, tooBigFor } from "../core/memoryLine";
import { withSeatNames } from "./setup";

/** What the setup shows of the spot's size; null when nothing is asked (no draft, or no client for its players). */
export type SetupEstimate =
  | { kind: "pending" }
  | { kind: "ready"; memoryBytes: number; availableBytes: number; tooBig: boolean; iterationSeconds?: number }
  | { kind: "refused"; text: string };

type Answered = { key: string; value: SpotEstimate } | { key: string; error: string };

/** A change of the spot waits this long for the next keystroke before the engine is asked. */
export const ESTIMATE_PAUSE_MS = 250;

/** What sets an iteration's time: exact streets go by the spot's memory, a flop's buckets by its hands and decisions. */
export type IterationKind = "exact" | "flop, turn exact" | "flop, turn in buckets";

export const iterationKindOf = (config: SpotDescription): IterationKind =>
  !config.abstraction ? "exact" : config.abstraction.turnExact ? "flop, turn exact" : "flop, turn in buckets";

/**
 * One heads-up iteration on 7 engine threads of an 8-core machine, quiet (`bench/iteration_estimate.py` and
 * `solver_bench`, figures in docs/benchmarks.md). An exact street walks its whole store once or twice, so its time
 * follows the memory: 0.55-0.75 s a GB from a full-range river to an exact flop. A flop in buckets holds little
 * memory but works out every hand's play at every decision on each deal it samples, so its time follows hands
 * times decisions, whatever the tree: full ranges took 6.7 s with 144 decisions, 30,000 hands a side 5.6 s with
 * 894. A flop with the turn exact pays both: its exact turns by their memory, its deals by hands and decisions.
 */
const EXACT_SECONDS_PER_GB = 0.65;
const BUCKETS_SECONDS_PER_HAND_DECISION = 1.1e-7;
const REFERENCE_THREADS = 7;
/** An iteration longer than this is told before Solve: Stop waits for the running one. */
export const LONG_ITERATION_S = 3;

/** The engine's own figures of a spot that its iteration time follows. */
export interface SpotSize {
  memoryBytes: number;
  hands: readonly number[];
  decisions: number;
}

/** About how long one iteration of a heads-up spot takes on `threads` engine threads. */
export function iterationSecondsOf(size: SpotSize, kind: IterationKind, threads: number): number {
  const exact = (EXACT_SECONDS_PER_GB * size.memoryBytes) / 1e9;
  const buckets = BUCKETS_SECONDS_PER_HAND_DECISION * size.hands.reduce((a, b) => a + b, 0) * size.decisions;
  const seconds = kind === "exact" ? exact : kind === "flop, turn exact" ? exact + buckets : buckets;
  return (seconds * REFERENCE_THREADS) / Math.max(1, Math.min(threads, 64));
}

/** The memory line under the setup, in the words of the preflop setup. */
export function estimateLine(e: SetupEstimate): string {
  switch (e.kind) {
    case "pending":
      return "Working out the memory…";
    case "refused":
      return e.text;
    case "ready":
      // An engine that cannot tell what is free gives 0: the need alone is said, and nothing is held back.
      return `${memoryNeedLine(e.memoryBytes, e.availableBytes)}${
        !e.tooBig && e.iterationSeconds !== undefined && e.iterationSeconds > LONG_ITERATION_S
          ? ` One iteration may take about ${Math.round(e.iterationSeconds)} s here: Stop then waits for the running one to end, and says how far it is.`
          : ""
      }`;
  }
}

/** Range texts longer than this stand in the spot's key by their length and a hash of every character. */
export const KEYED_WHOLE_CHARS = 20_000;

// A long text's stand-in: its length and two 32-bit hashes of all its characters. Writing a preflop line's
// megabytes of ranges into the key each time the spot changed held the page and kept a copy of them beside the
// draft; reading each character once is a few milliseconds. Every character counts, so a one-weight edit that
// keeps the length still asks for a new estimate instead of showing the old one as this spot's.
function longTextKey(text: string): string {
  let h1 = 0x811c9dc5;
  let h2 = 0x01000193;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 0x01000193);
    h2 = Math.imul(h2 + c, 0x5bd1e995) ^ (h2 >>> 15);
  }
  return `#${text.length}:${(h1 >>> 0).toString(16)}${(h2 >>> 0).toString(16)}`;
}

const keyedRange = (text: string) => (text.length > KEYED_WHOLE_CHARS ? longTextKey(text) : text);

/** What tells one spot's estimate from another's: the spot's JSON, a long range standing in by `longTextKey`. */
export function spotKey(config: SpotDescription): string {
  const keyed: SpotDescription = { ...config, ranges: config.ranges.map(keyedRange) };
  if (config.third) keyed.third = { range: keyedRange(config.third.range) };
  return JSON.stringify(keyed);
}

/** The answer counts only for the spot it was asked for: anything else is still pending. */
/** For a heads-up spot: what an iteration's time depends on besides its size. */
export interface IterationFacts {
  kind: IterationKind;
  threads: number;
}

export function estimateFor(key: string | null, problem: string | null, answered: Answered | null,
  iteration: IterationFacts | null = null, names: readonly string[] = []): SetupEstimate {
  if (problem !== null) return { kind: "refused", text: problem };
  if (key === null || answered === null || answered.key !== key) return { kind: "pending" };
  // The engine names the seats by their order; the boxes are labelled by the seats' names.
  if ("error" in answered) return { kind: "refused", text: withSeatNames(answered.error, names) };
  const { memoryBytes, availableBytes } = answered.value;
  const ready = { kind: "ready" as const, memoryBytes, availableBytes, tooBig: tooBigFor(memoryBytes, availableBytes) };
  if (!iteration) return ready;
  return { ...ready, iterationSeconds: iterationSecondsOf(answered.value, iteration.kind, iteration.threads) };
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** What sizes a three-player spot: the three-way client. */
export interface ThreeWayEstimator {
  estimate(config: SpotDescription): Promise<SpotEstimate>;
}

/** The setup's estimate, and a fresh reading of what the machine has available, for Solve to decide on. */
export interface SpotEstimateHook {
  estimate: SetupEstimate | null;
  /** Asks again for this spot, the machine's free memory read anew; settles with that answer (null when nothing is asked). */
  recheck: () => Promise<SetupEstimate | null>;
}

/**
 * Sizes the draft while the setup is open: on the heads-up client, or on `threeWay` for three players.
 * `client` is read when asking; `epoch` changes whenever the heads-up client is replaced (a restart, a new
 * thread count), which asks again. The machine's free memory comes with each answer, so it is read anew each
 * time the setup opens and at `recheck`: memory freed by another program since the last answer counts.
 */
export function useSpotEstimate(client: { current: SolverClient | null }, draft: Draft | null, open: boolean, epoch: string,
  threeWay: ThreeWayEstimator | null = null, names: readonly string[] = []): SpotEstimateHook {
  const three = draft?.players === 3;
  // One reading per opening of the setup and per recheck: an answer of an earlier one is no answer for this one.
  const openings = useRef(0);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current) openings.current++;
  wasOpen.current = open;
  const [rechecks, setRechecks] = useState(0);
  const reading = `${openings.current}.${rechecks}`;
  const asked = useMemo(() => {
    if (!open || !draft || (three && !threeWay)) return null;
    try {
      const config = buildSpot(draft);
      return { key: spotKey(config), config, problem: null };
    } catch (e) {
      return { key: null, config: null, problem: messageOf(e) };
    }
  }, [open, draft, threeWay]);
  // Made once per spot and client: a key made afresh on every draw of the workspace would be a new string each time.
  const fullKey = useMemo(() => (asked?.key == null ? null : `${epoch}/${reading} ${asked.key}`), [asked, epoch, reading]);
  const [answered, setAnswered] = useState<Answered | null>(null);
  const run = useRef(0);
  // Rechecks waiting for the answer of their reading.
  const waiting = useRef<{ key: string; settle: (a: Answered | null) => void }[]>([]);
  const settleWaiting = (keep: (key: string) => boolean, a: Answered | null) => {
    const settled = waiting.current.filter((w) => !keep(w.key));
    waiting.current = waiting.current.filter((w) => keep(w.key));
    for (const w of settled) w.settle(a);
  };

  useEffect(() => {
    const n = ++run.current;
    if (!asked || !asked.config || fullKey === null) return;
    const { config } = asked;
    const key = fullKey;
    const timer = setTimeout(() => {
      // Read when asking, not when the epoch changed: this effect runs before
      // the one that makes the new client after a crash, and an ask of the
      // ended client would never answer, holding Solve off for good.
      const c = three ? threeWay : client.current;
      if (!c) return;
      const answer = (a: Answered) => {
        settleWaiting((k) => k !== a.key, a);
        if (n === run.current) setAnswered(a);
      };
      c.estimate(config).then(
        (value) => answer({ key, value }),
        (e: unknown) => answer({ key, error: messageOf(e) }),
      );
    }, ESTIMATE_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [asked, fullKey]);

  // A reading that will never be answered (the setup closed, the spot changed) settles its waiters with nothing.
  useEffect(() => settleWaiting((k) => k === fullKey, null), [fullKey]);
  useEffect(() => () => settleWaiting(() => false, null), []);

  const c = client.current;
  const iteration = !three && asked?.config
    ? { kind: iterationKindOf(asked.config), threads: c ? c.engineThreads || c.processors : 1 }
    : null;
  const recheck = (): Promise<SetupEstimate | null> => {
    if (!asked || asked.key == null) return Promise.resolve(null);
    const key = `${epoch}/${openings.current}.${rechecks + 1} ${asked.key}`;
    const problem = asked.problem;
    setRechecks(rechecks + 1);
    return new Promise<Answered | null>((settle) => waiting.current.push({ key, settle })).then((a) =>
      a === null ? null : estimateFor(key, problem, a, iteration, names));
  };
  if (!asked) return { estimate: null, recheck };
  // A new client has not sized anything yet: an answer of the old one is not this one's.
  return { estimate: estimateFor(fullKey, asked.problem, answered, iteration, names), recheck };
}
