// Decompression for the save reader. The page uses the web platform's own
// streams; tests on a Node without "deflate-raw" put node:zlib in their place.
export type InflateFormat = "deflate-raw" | "deflate";
export type Inflater = (format: InflateFormat, compressed: ReadableStream<Uint8Array>) => ReadableStream<Uint8Array>;

const platformInflater: Inflater = (format, compressed) =>
  compressed.pipeThrough(new DecompressionStream(format) as unknown as ReadableWritablePair<Uint8Array, Uint8Array>);

let current: Inflater = platformInflater;

export function inflate(format: InflateFormat, compressed: ReadableStream<Uint8Array>): ReadableStream<Uint8Array> {
  return current(format, compressed);
}

/** Replaces the decompression streams; null restores the platform's. */
export function useInflater(inflater: Inflater | null): void {
  current = inflater ?? platformInflater;
}
