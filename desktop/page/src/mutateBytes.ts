// Test helper: a damaged copy of a file for the readers' mutation tests.

/**
 * Flips a few bytes, mostly in the first `head` and last `tail` bytes where
 * a file's counts and offsets live; or cuts the file.
 */
export function mutateBytes(bytes: Uint8Array, next: () => number, head: number, tail: number): Uint8Array {
  if (next() < 0.2) return bytes.slice(0, Math.floor(next() * bytes.length));
  const out = bytes.slice();
  const flips = 1 + Math.floor(next() * 4);
  for (let i = 0; i < flips; i++) {
    const near = next();
    const at =
      near < 0.35
        ? Math.floor(next() * Math.min(head, out.length))
        : near < 0.7
          ? out.length - 1 - Math.floor(next() * Math.min(tail, out.length))
          : Math.floor(next() * out.length);
    out[at] = next() < 0.5 ? Math.floor(next() * 256) : (out[at] ?? 0) ^ (1 << Math.floor(next() * 8));
  }
  return out;
}
