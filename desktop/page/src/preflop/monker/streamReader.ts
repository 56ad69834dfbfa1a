// Sequential reading of an entry's bytes as they come out of a stream, so a
// large entry is never held whole. A failure of the decompression itself is
// damage; a failure of the file read underneath keeps its own sentence.
import { DAMAGED, refuse } from "./messages";

export class StreamReader {
  private readonly reader: ReadableStreamDefaultReader<Uint8Array>;
  private chunk: Uint8Array = new Uint8Array(0);
  private pos = 0;
  private ended = false;
  private scratch: Uint8Array = new Uint8Array(64);
  /** Bytes taken from the stream so far. */
  taken = 0;

  constructor(
    stream: ReadableStream<Uint8Array>,
    private readonly sourceError: () => unknown = () => undefined,
  ) {
    this.reader = stream.getReader();
  }

  private async pull(): Promise<boolean> {
    while (!this.ended) {
      let next: ReadableStreamReadResult<Uint8Array>;
      try {
        next = await this.reader.read();
      } catch {
        const source = this.sourceError();
        if (source !== undefined) throw source;
        refuse(DAMAGED);
      }
      if (next.done) {
        this.ended = true;
        break;
      }
      if (next.value.length === 0) continue;
      this.chunk = next.value;
      this.pos = 0;
      this.taken += next.value.length;
      return true;
    }
    return false;
  }

  /** Copies up to n bytes into dst at `at`; fewer only at the end of the stream. */
  async readInto(dst: Uint8Array, at: number, n: number): Promise<number> {
    let done = 0;
    while (done < n) {
      if (this.pos >= this.chunk.length && !(await this.pull())) break;
      const k = Math.min(n - done, this.chunk.length - this.pos);
      dst.set(this.chunk.subarray(this.pos, this.pos + k), at + done);
      this.pos += k;
      done += k;
    }
    return done;
  }

  /** The next byte, or -1 at the end of the stream. */
  async byte(): Promise<number> {
    if (this.pos >= this.chunk.length && !(await this.pull())) return -1;
    return this.chunk[this.pos++] ?? -1;
  }

  /**
   * Exactly n bytes (a view valid until the next call), or a refusal with
   * `short` when the stream ends first.
   */
  async exact(n: number, short = DAMAGED): Promise<Uint8Array> {
    if (this.pos + n <= this.chunk.length) {
      const view = this.chunk.subarray(this.pos, this.pos + n);
      this.pos += n;
      return view;
    }
    if (this.scratch.length < n) this.scratch = new Uint8Array(Math.max(n, this.scratch.length * 2));
    if ((await this.readInto(this.scratch, 0, n)) < n) refuse(short);
    return this.scratch.subarray(0, n);
  }

  async u16(short = DAMAGED): Promise<number> {
    const b = await this.exact(2, short);
    return ((b[0] ?? 0) << 8) | (b[1] ?? 0);
  }

  async u32(short = DAMAGED): Promise<number> {
    const b = await this.exact(4, short);
    return new DataView(b.buffer, b.byteOffset, 4).getUint32(0);
  }

  /** Skips n bytes; a refusal with `short` when the stream ends first. */
  async skip(n: number, short = DAMAGED): Promise<void> {
    let left = n;
    while (left > 0) {
      if (this.pos >= this.chunk.length && !(await this.pull())) refuse(short);
      const k = Math.min(left, this.chunk.length - this.pos);
      this.pos += k;
      left -= k;
    }
  }

  /** Everything up to `limit` bytes, in one array. `hint` sizes the first allocation. */
  async upTo(limit: number, hint = 0): Promise<Uint8Array> {
    let out = new Uint8Array(Math.min(limit, Math.max(hint, 0)));
    let length = 0;
    for (;;) {
      if (length === out.length) {
        if (length >= limit) break;
        const grown = new Uint8Array(Math.min(limit, Math.max(64 * 1024, out.length * 2)));
        grown.set(out);
        out = grown;
      }
      const k = await this.readInto(out, length, out.length - length);
      if (k === 0) break;
      length += k;
    }
    return out.subarray(0, length);
  }

  /** Stops the stream and whatever feeds it; nothing further is read. */
  async cancel(): Promise<void> {
    try {
      await this.reader.cancel();
    } catch {
      // A stream that already failed has nothing left to stop.
    }
  }
}
