// Only when WebDriver drives the window (navigator.webdriver): the page's own
// functions for the end-to-end checks, so they test this code rather than a
// copy of it. A normal start never sets this.
import { parseCards } from "./core/cards";
import { exampleSpot } from "./core/example";
import { listSpots, saveSpot } from "./core/library";
import { rangeFromFilter } from "./core/filter";
import { rangeStats } from "./core/rangeStats";
import { buildSpot } from "./core/spot";
import { endpointAddress } from "./transport/endpoint.js";
import { decodeAnswer, encodeFrame } from "./transport/frame";
import { postPreflop, postThreeWay } from "./transport/postFrame";
import { SolverClient } from "./solver/client";
import { threeWayConfig } from "./threeway/config";
import { fileSize, hostFileBlob } from "./transport/files";

/**
 * A MonkerSolver preflop save read through the host's ranged reads, as the
 * page reads one. Loaded on first use, so a normal start carries none of it.
 */
async function summarizeMonkerSave(path: string) {
  const { summarizeSave } = await import("./preflop/monker/summary");
  return summarizeSave(hostFileBlob(path, await fileSize(path)));
}

/** The status bar's texts in the order shown, kept only while WebDriver drives the window. */
const statusLog: { text: string; at: number }[] = [];

export function noteStatus(text: string): void {
  if (navigator.webdriver) statusLog.push({ text, at: performance.timeOrigin + performance.now() });
}

/**
 * The page's console errors and uncaught failures since it loaded, kept only while WebDriver drives the window:
 * a failed check prints them beside its step.
 */
const consoleErrors: string[] = [];

function keepConsoleErrors(): void {
  const keep = (text: string) => {
    if (consoleErrors.length < 200) consoleErrors.push(text);
  };
  const error = console.error.bind(console);
  console.error = (...args: unknown[]) => {
    keep(args.map((a) => (a instanceof Error ? (a.stack ?? a.message) : String(a))).join(" "));
    error(...args);
  };
  addEventListener("error", (e) => keep(`uncaught: ${e.message} (${e.filename}:${e.lineno})`));
  addEventListener("unhandledrejection", (e) => keep(`unhandled rejection: ${String(e.reason?.stack ?? e.reason)}`));
}

export function exposeForAutomation(): void {
  if (!navigator.webdriver) return;
  keepConsoleErrors();
  Object.assign(globalThis, {
    quorvantaTest: {
      postPreflop,
      postThreeWay,
      parseCards,
      rangeStats,
      rangeFromFilter,
      exampleSpot,
      // The saved-spots database, to fill it as many saves would and time it.
      listSpots,
      saveSpot,
      buildSpot,
      endpointAddress,
      encodeFrame,
      decodeAnswer,
      statusLog,
      viewLog,
      consoleErrors,
      SolverClient,
      summarizeMonkerSave,
      threeWayConfig,
    },
  });
}

/**
 * Offers a piece of the running page to the checks by name: the three-way
 * client, whose locks have no control on the page yet, and the opening of a
 * preflop solution at a path, which the window's own file chooser would give.
 */
export function offerForAutomation(name: string, value: unknown): void {
  const test = (globalThis as { quorvantaTest?: Record<string, unknown> }).quorvantaTest;
  if (navigator.webdriver && test) test[name] = value;
}

/** Each node request's start and round trip, kept only while WebDriver drives the window. */
const viewLog: { at: number; ms: number }[] = [];

export function noteView(at: number, ms: number): void {
  if (navigator.webdriver) viewLog.push({ at, ms });
}
