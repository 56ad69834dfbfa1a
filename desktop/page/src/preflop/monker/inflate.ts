// Decompression for the save reader. The page uses the web platform's own
// streams; tests on a Node without "deflate-raw" put node:zlib in their place.
export type InflateFormat = "deflate-raw" | "deflate";
/** A fresh decompressor: compressed bytes in, plain bytes out. */
export type Inflater = (format: InflateFormat) => ReadableWritablePair<Uint8Array, Uint8Array>;

const platformInflater: Inflater = (format) =>
  new DecompressionStream(format) as unknown as ReadableWritablePair<Uint8Array, Uint8Array>;

let current: Inflater = platformInflater;

/** Replaces the decompression streams; null restores the platform's. */
export function useInflater(inflater: Inflater | null): void {
  current = inflater ?? platformInflater;
}

const FEED_BYTES = 16 * 1024;

type Step = { kind: "out"; result: ReadableStreamReadResult<Uint8Array> } | { kind: "fed" };

/**
 * The plain bytes of a compressed stream. Input is fed one chunk at a time,
 * only while output is wanted: a pipe would push the whole entry through
 * wherever the decompressor ignores back-pressure, and a reader that stops
 * after the first kilobytes must not have read the file to its end.
 */
export function inflate(format: InflateFormat, compressed: ReadableStream<Uint8Array>): ReadableStream<Uint8Array> {
  const pair = current(format);
  const writer = pair.writable.getWriter();
  const out = pair.readable.getReader();
  const source = compressed.getReader();
  let inputDone = false;
  let feeding: Promise<Step> | null = null;
  let pending: Uint8Array = new Uint8Array(0);
  const feed = async (): Promise<Step> => {
    if (pending.length === 0) {
      const next = await source.read();
      if (next.done) {
        inputDone = true;
        await writer.close();
        feeding = null;
        return { kind: "fed" };
      }
      pending = next.value;
    }
    // Small pieces bound what one write can inflate to (DEFLATE expands at
    // most about 1,032 times): a 16 MiB host read would otherwise come out
    // as gigabytes at once.
    const piece = pending.subarray(0, FEED_BYTES);
    pending = pending.subarray(piece.length);
    await writer.write(piece);
    feeding = null;
    return { kind: "fed" };
  };
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      const reading: Promise<Step> = out.read().then((result) => ({ kind: "out", result }));
      for (;;) {
        if (!feeding && !inputDone) feeding = feed();
        const step = await (feeding ? Promise.race([reading, feeding]) : reading);
        if (step.kind === "fed") continue;
        if (step.result.done) controller.close();
        else controller.enqueue(step.result.value);
        return;
      }
    },
    async cancel(reason) {
      await Promise.allSettled([source.cancel(reason), out.cancel(reason), writer.abort(reason)]);
    },
  });
}
