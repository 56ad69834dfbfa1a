// The desktop program loads the page again after its web process ended
// (a crash, or the system's memory limit), with "?recovered=" and the reason.
// Everything the old page held in memory went with it, its solves included;
// the program ended the engines too, since nothing could reach their solves.

export type Recovery = "crashed" | "memory";

export function recoveryOf(search: string): Recovery | null {
  const why = new URLSearchParams(search).get("recovered");
  return why === "crashed" || why === "memory" ? why : null;
}

const KEPT = "the solves it held were lost, but the spot in your setup, your saved spots and your settings were kept.";

export function recoveryText(why: Recovery): string {
  return why === "memory"
    ? `The window's page ran out of memory and was loaded again; ${KEPT}`
    : `The window's page stopped unexpectedly and was loaded again; ${KEPT}`;
}
