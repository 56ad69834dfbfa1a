// The desktop program loads the page again after its web process ended
// (a crash, or the system's memory limit), with "?recovered=" and the reason.
// Everything the old page held in memory went with it, its solves included;
// the program ended the engines too, since nothing could reach their solves.
// What comes back is only what the page had stored: the Postflop setup's
// draft, saved spots, own preflop setups and settings; the Preflop setup on
// screen is kept nowhere and starts again from its defaults.
import { readStored, writeStored } from "../core/storage";
import type { Mode } from "./ModeBar";

export type Recovery = "crashed" | "memory";

export function recoveryOf(search: string): Recovery | null {
  const why = new URLSearchParams(search).get("recovered");
  return why === "crashed" || why === "memory" ? why : null;
}

const WHAT =
  "Back as they were: the spot in your Postflop setup, your saved spots, your own preflop setups and your settings. " +
  "Not back: the solves it held, and the Preflop setup on screen, which starts again from its defaults.";

export function recoveryText(why: Recovery): string {
  return why === "memory"
    ? `The window's page ran out of memory and was loaded again. ${WHAT}`
    : `The window's page stopped unexpectedly and was loaded again. ${WHAT}`;
}

/** Where the shown mode is kept, for a page loaded again to open where the player was. */
const SHOWN_MODE = "shownMode.v1";

export function keepShownMode(mode: Mode): void {
  writeStored(SHOWN_MODE, mode);
}

/** The mode the page showed before it was loaded again; Preflop when none was kept. */
export function shownModeBefore(): Mode {
  return readStored(SHOWN_MODE) === "postflop" ? "postflop" : "preflop";
}
