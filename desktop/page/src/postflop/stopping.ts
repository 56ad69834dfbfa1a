// How far the engine is with the solve's request in flight, for the status bar
// while a solve runs and between Stop and the worker's word that it stopped.
// The worker's requests are synchronous, so it says nothing while one runs
// (an iteration of a full-range spot takes a minute): the page asks the desktop
// program itself, which holds the engine's notes of that request.
import { transferProgress, type TransferProgress } from "../transport/transfers";
import type { StopSeen } from "./status";

/**
 * Asks every `everyMs` how far the running iteration (progress id `notes`) or check (`notes + 1`) is, telling
 * `seen` each answer, until the returned function is called. Between two requests neither runs: `seen` then gets
 * nothing new, as the worker is about to stop.
 */
export function watchNotes(notes: number, seen: (s: StopSeen) => void,
  ask: (id: number) => Promise<TransferProgress> = transferProgress, everyMs = 150): () => void {
  let stopped = false;
  const tick = async () => {
    while (!stopped) {
      try {
        const [iteration, check] = await Promise.all([ask(notes), ask(notes + 1)]);
        if (stopped) return;
        if (iteration.running) seen({ on: "iteration", done: iteration.done, total: iteration.total });
        else if (check.running) seen({ on: "check", done: check.done, total: check.total });
      } catch {
        // Nothing this time; the worker's own word ends the wait.
      }
      await new Promise((r) => setTimeout(r, everyMs));
    }
  };
  void tick();
  return () => {
    stopped = true;
  };
}
