// What the status bar says between Stop and the worker's word that the solve
// has stopped. The worker's requests are synchronous, so it hears the stop only
// once the engine answers the one in flight: the page asks the desktop program
// itself how far the engine is with it.
import { transferProgress, type TransferProgress } from "../transport/transfers";
import type { StopSeen } from "./status";

/**
 * Asks every `everyMs` how far the running iteration (progress id `notes`) or check (`notes + 1`) is, telling
 * `seen` each answer, until the returned function is called. Between two requests neither runs: `seen` then gets
 * nothing new, as the worker is about to stop.
 */
export function watchStop(notes: number, seen: (s: StopSeen) => void,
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
