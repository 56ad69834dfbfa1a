// The memory line of both setups (Preflop and Postflop): what a solve needs against what this machine can
// spare for it now, in one unit style, so that the two workspaces never count the same machine two ways.

/**
 * A memory figure as the page shows it: gigabytes with one decimal from 10^9 bytes, else whole megabytes of 10^6
 * bytes; small river spots need well under a megabyte, which must not read "0 MB".
 */
export const memoryText = (bytes: number): string =>
  bytes >= 1e9 ? `${(bytes / 1e9).toFixed(1)} GB`
  : bytes >= 1e6 ? `${Math.round(bytes / 1e6)} MB`
  : bytes >= 1e5 ? `${(bytes / 1e6).toFixed(1)} MB`
  : "under 0.1 MB";

const MIB = 1_048_576;

/**
 * The most one solve may take: 80 % of the installed memory in whole MiB, so that the machine keeps room for
 * itself and the window. The heads-up engine is given this as its budget; 0 when the installed memory is unknown.
 */
export const solveCapBytes = (installedBytes: number): number =>
  installedBytes > 0 ? Math.floor((0.8 * installedBytes) / MIB) * MIB : 0;

/**
 * What the machine can spare for a new solve, counted one way in every workspace: the memory available now plus
 * what the solve it replaces holds (freed before the new one allocates), never more than `capBytes` (the cap of
 * `solveCapBytes`, less anything kept beside the solve). The cap alone when the available memory is unknown (0);
 * 0 when both are unknown.
 */
export function spareForSolve(capBytes: number, freeBytes: number, replacedBytes: number): number {
  if (freeBytes <= 0) return Math.max(0, capBytes);
  const free = freeBytes + Math.max(0, replacedBytes);
  return capBytes > 0 ? Math.min(capBytes, free) : free;
}

/** Whether a solve of `needBytes` would ask for more than is available; never when that is unknown (0). */
export const tooBigFor = (needBytes: number, availableBytes: number): boolean => availableBytes > 0 && needBytes > availableBytes;

/** "Needs 474 MB of 17.0 GB." and, when it does not fit, " More than this PC can spare."; the need alone when nothing is known of the machine. */
export function memoryNeedLine(needBytes: number, availableBytes: number): string {
  return `Needs ${memoryText(needBytes)}${availableBytes > 0 ? ` of ${memoryText(availableBytes)}` : ""}.${tooBigFor(needBytes, availableBytes) ? " More than this PC can spare." : ""}`;
}
