// The heads-up setup's memory line: the engine sizes the spot before a build,
// so a spot too large for this machine is seen, and not started, before it
// is built.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { buildSpot, type Draft } from "../core/spot";
import type { SolverClient } from "../solver/client";
import type { SpotEstimate } from "../solver/protocol";
import { memoryText } from "./setup";

/** What the setup shows of the spot's size; null when nothing is asked (three players, no draft). */
export type SetupEstimate =
  | { kind: "pending" }
  | { kind: "ready"; memoryBytes: number; availableBytes: number; tooBig: boolean }
  | { kind: "refused"; text: string };

type Answered = { key: string; value: SpotEstimate } | { key: string; error: string };

/** A change of the spot waits this long for the next keystroke before the engine is asked. */
export const ESTIMATE_PAUSE_MS = 250;

/** The memory line under the setup, in the words of the preflop setup. */
export function estimateLine(e: SetupEstimate): string {
  switch (e.kind) {
    case "pending":
      return "Working out the memory…";
    case "refused":
      return e.text;
    case "ready":
      return `Needs ${memoryText(e.memoryBytes)} of ${memoryText(e.availableBytes)}.${e.tooBig ? " More than this PC can spare." : ""}`;
  }
}

/** The answer counts only for the spot it was asked for: anything else is still pending. */
export function estimateFor(key: string | null, problem: string | null, answered: Answered | null): SetupEstimate {
  if (problem !== null) return { kind: "refused", text: problem };
  if (key === null || answered === null || answered.key !== key) return { kind: "pending" };
  if ("error" in answered) return { kind: "refused", text: answered.error };
  const { memoryBytes, availableBytes } = answered.value;
  return { kind: "ready", memoryBytes, availableBytes, tooBig: availableBytes > 0 && memoryBytes > availableBytes };
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/**
 * Sizes the draft on the heads-up client while the setup is open. `client` is read when asking; `epoch`
 * changes whenever the client is replaced (a restart, a new thread count), which asks again.
 */
export function useSpotEstimate(client: { current: SolverClient | null }, draft: Draft | null, open: boolean, epoch: string): SetupEstimate | null {
  const asked = useMemo(() => {
    if (!open || !draft || draft.players === 3) return null;
    try {
      const config = buildSpot(draft);
      return { key: JSON.stringify(config), config, problem: null };
    } catch (e) {
      return { key: null, config: null, problem: messageOf(e) };
    }
  }, [open, draft]);
  const [answered, setAnswered] = useState<Answered | null>(null);
  const run = useRef(0);

  useEffect(() => {
    const n = ++run.current;
    const c = client.current;
    if (!asked || !asked.config || !c) return;
    const { config } = asked;
    const key = `${epoch} ${asked.key}`;
    const timer = setTimeout(() => {
      c.estimate(config).then(
        (value) => n === run.current && setAnswered({ key, value }),
        (e: unknown) => n === run.current && setAnswered({ key, error: messageOf(e) }),
      );
    }, ESTIMATE_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [asked, epoch]);

  if (!asked) return null;
  // A new client has not sized anything yet: an answer of the old one is not this one's.
  return estimateFor(asked.key === null ? null : `${epoch} ${asked.key}`, asked.problem, answered);
}
