// What the bar of a save, open or kept solve shows: an amount from the first moment, and a bar that only grows
// within one step, even when the step moves the solve twice (out to a kept file and back into an engine).
import type { TransferProgress } from "../transport/transfers";

export interface TransferView {
  label: string;
  done: number;
  /** 0 while the size is not known yet. */
  total: number;
  /** How many moves the step makes under its one transfer id, and which one was last reported. */
  parts: number;
  part: number;
  /** The share of the whole step shown, 0 to 1; never smaller than one shown before. */
  fraction: number;
  cancel: (() => void) | null;
  /**
   * The bytes of the file before what moves (a saved solve's header, which the page writes, and the desktop
   * program then counts only the solve after it): the amount counts the file, as the file system shows it.
   */
  headBytes: number;
  /**
   * The share of the bar the bytes fill, 1 when nothing follows them; the rest is for the steps that follow (an
   * open's description of the solve it has read), so the bar still moves while they are asked.
   */
  bytesShare: number;
  /**
   * The share of the bar an earlier step of the same open filled (its header read): this step fills the rest, so
   * one open is one bar that only grows.
   */
  from: number;
}

/**
 * A step's bar before its first report; `at` is where it stands meanwhile, when the earlier step it goes on from
 * stopped short of its share (a save's header written, not yet handed over).
 */
export function startTransfer(label: string, parts: number, cancel: (() => void) | null, headBytes = 0, bytesShare = 1, from = 0,
  at = from): TransferView {
  const start = Math.min(1, Math.max(0, from));
  return {
    label, done: 0, total: 0, parts: Math.max(1, Math.floor(parts)), part: 1, fraction: Math.min(start, Math.max(0, at)), cancel,
    headBytes: Math.max(0, headBytes), bytesShare: Math.min(1, Math.max(0, bytesShare)), from: start,
  };
}

/** The share of the whole bar at `own`, this step's own share done. */
const ofWhole = (view: TransferView, own: number) => view.from + (1 - view.from) * own;

/** The view after a report of the desktop program. A report of an earlier move, or one that reads less, moves nothing back. */
export function advanceTransfer(view: TransferView, p: TransferProgress): TransferView {
  const reported = Math.floor(p.part ?? 1);
  if (reported < view.part) return view;
  const part = Math.min(view.parts, reported);
  if (part === view.part && p.total === view.total && p.done < view.done) return view;
  const within = p.total > 0 ? Math.min(1, Math.max(0, p.done / p.total)) : 0;
  const fraction = Math.min(1, Math.max(view.fraction, ofWhole(view, (view.bytesShare * (part - 1 + within)) / view.parts)));
  return { ...view, part, done: p.done, total: p.total, fraction };
}

/** The view once the bytes have all moved and `done` of the `of` steps that follow them are done. */
export function describeTransfer(view: TransferView, done: number, of: number): TransferView {
  const steps = of > 0 ? Math.min(1, Math.max(0, done / of)) : 1;
  const fraction = Math.min(1, Math.max(view.fraction, ofWhole(view, view.bytesShare + (1 - view.bytesShare) * steps)));
  return { ...view, part: view.parts, done: view.total, fraction, cancel: null };
}

/** The view once the step has ended well: at its end, with nothing left to cancel. */
export function finishTransfer(view: TransferView): TransferView {
  return { ...view, part: view.parts, done: view.total, fraction: 1, cancel: null };
}

/** How long a finished bar stays at its end before it goes, so the end is seen rather than the last polled figure. */
export const FINISHED_BAR_MS = 250;

// Megabytes of 10^6 bytes, as the setup counts a spot's memory and the system counts a file: the bar of a
// 1,832 MB file said 1,747.
const MB = 1e6;
const mb = (bytes: number) => Math.round(bytes / MB).toLocaleString("en-US");

/** The amount beside the label: " 0 %" until the size is known, then per cent and megabytes. */
export function transferAmount(view: TransferView): string {
  // A share made of parts (0.97 and a third of 0.03) may fall a hair short of its whole per cent.
  const pct = Math.min(100, Math.floor(100 * view.fraction + 1e-9));
  if (view.total <= 0) return ` ${pct} %`;
  // Two moves of one solve: the count of the one under way would run up twice beside one growing bar.
  const head = view.headBytes;
  if (view.parts > 1) return ` ${pct} % (${mb(head + view.total)} MB)`;
  return ` ${pct} % (${mb(head + Math.min(view.done, view.total))} of ${mb(head + view.total)} MB)`;
}

/**
 * The bar's view, kept apart from the workspace's state: a large transfer's bar moves several times a second, and
 * as the workspace's state each move drew the whole workspace again (its hand tables of tens of thousands of rows
 * with it), which held the page for hundreds of milliseconds at a time. Only the bar listens.
 */
export interface TransferStore {
  get(): TransferView | null;
  set(next: TransferView | null | ((now: TransferView | null) => TransferView | null)): void;
  /** Called after every change; the returned function stops it. */
  listen(listener: () => void): () => void;
}

export function transferStore(): TransferStore {
  let view: TransferView | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => view,
    set(next) {
      const value = typeof next === "function" ? next(view) : next;
      if (value === view) return;
      view = value;
      for (const listener of [...listeners]) listener();
    },
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
