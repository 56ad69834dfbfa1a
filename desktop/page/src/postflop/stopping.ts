// How far the engine is with the solve's request in flight, for the status bar
// while a solve runs and between Stop and the worker's word that it stopped.
// The worker's requests are synchronous, so it says nothing while one runs
// (an iteration of a full-range spot takes a minute): the page asks the desktop
// program itself, which holds the engine's notes of that request.
import { transferProgress, type TransferProgress } from "../transport/transfers";
import type { StopSeen } from "./status";

/**
 * Asks every `everyMs` how far the running iteration (progress id `notes`) or check (`notes + 1`) is, telling
 * `seen` each answer, until the returned function is called. When neither runs (between two requests, or before a
 * request's first note) `seen` gets nothing new and `quiet` is called.
 */
export function watchNotes(notes: number, seen: (s: StopSeen) => void,
  ask: (id: number) => Promise<TransferProgress> = transferProgress, everyMs = 150, quiet: () => void = () => {}): () => void {
  let stopped = false;
  const tick = async () => {
    while (!stopped) {
      try {
        const [iteration, check] = await Promise.all([ask(notes), ask(notes + 1)]);
        if (stopped) return;
        if (iteration.running) seen({ on: "iteration", done: iteration.done, total: iteration.total });
        else if (check.running) seen({ on: "check", done: check.done, total: check.total });
        else quiet();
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

/** A value that changes often, kept apart from the workspace's state: only what listens is drawn again. */
export interface WatchedValue<T> {
  get(): T;
  set(next: T): void;
  /** Called after every change; the returned function stops it. */
  listen(listener: () => void): () => void;
}

export function watchedValue<T>(initial: T): WatchedValue<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next) {
      if (next === value) return;
      value = next;
      for (const listener of [...listeners]) listener();
    },
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
