// The memory line of both setups (Preflop and Postflop): what a solve needs against what this machine has
// available for it now, in one unit style, so that the two workspaces never count the same machine two ways.

/**
 * A memory figure as the page shows it: gigabytes with one decimal from 10^9 bytes, else whole megabytes of 10^6
 * bytes; small river spots need well under a megabyte, which must not read "0 MB".
 */
export const memoryText = (bytes: number): string =>
  bytes >= 1e9 ? `${(bytes / 1e9).toFixed(1)} GB`
  : bytes >= 1e6 ? `${Math.round(bytes / 1e6)} MB`
  : bytes >= 1e5 ? `${(bytes / 1e6).toFixed(1)} MB`
  : "under 0.1 MB";

/**
 * What a new solve can have: the memory the machine has available now and the solve the engine holds, which a
 * new one replaces before it allocates. 0 when the machine could not tell (its engine says 0 then).
 */
export const availableForSolve = (freeBytes: number, heldBytes: number): number =>
  freeBytes > 0 ? freeBytes + Math.max(0, heldBytes) : 0;

/** Whether a solve of `needBytes` would ask for more than is available; never when that is unknown (0). */
export const tooBigFor = (needBytes: number, availableBytes: number): boolean => availableBytes > 0 && needBytes > availableBytes;

/** "Needs 474 MB of 17.0 GB." and, when it does not fit, " More than this PC can spare."; the need alone when nothing is known of the machine. */
export function memoryNeedLine(needBytes: number, availableBytes: number): string {
  return `Needs ${memoryText(needBytes)}${availableBytes > 0 ? ` of ${memoryText(availableBytes)}` : ""}.${tooBigFor(needBytes, availableBytes) ? " More than this PC can spare." : ""}`;
}
