// The ZIP archive around a save: the end record in the file's tail, the
// ZIP64 records, the central directory and each entry's data. Only the tail
// and then the entries asked for are read. Every offset, length and count
// comes from outside bytes, so each is checked against the file before use.
import { inflate } from "./inflate";
import { DAMAGED, NOT_A_SAVE, UNKNOWN_PACKING, refuse } from "./messages";
import { StreamReader } from "./streamReader";

/** What the reader needs of a `File` or a host file blob. */
export interface SaveInput {
  readonly size: number;
  slice(start?: number, end?: number): SavePart;
}

export interface SavePart {
  arrayBuffer(): Promise<ArrayBuffer>;
  stream(): ReadableStream<Uint8Array>;
}

export interface ZipEntry {
  name: string;
  method: number;
  compressedSize: number;
  /** As the directory states it: may be larger than the file. */
  uncompressedSize: number;
  localOffset: number;
}

const TAIL_BYTES = 70_000;
const END_RECORD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
/** A save holds a handful of entries; a directory beyond this is not one. */
const MAX_DIRECTORY_BYTES = 64 * 1024 * 1024;

async function bytesAt(input: SaveInput, from: number, length: number): Promise<Uint8Array> {
  if (from < 0 || length < 0 || from + length > input.size) refuse(DAMAGED);
  const bytes = new Uint8Array(await input.slice(from, from + length).arrayBuffer());
  if (bytes.length !== length) refuse(DAMAGED);
  return bytes;
}

const view = (b: Uint8Array) => new DataView(b.buffer, b.byteOffset, b.byteLength);

function safeU64(v: DataView, at: number): number {
  const value = v.getBigUint64(at, true);
  if (value > BigInt(Number.MAX_SAFE_INTEGER)) refuse(DAMAGED);
  return Number(value);
}

function decodeName(bytes: Uint8Array): string {
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) {
    let name = "";
    for (let i = 2; i + 1 < bytes.length; i += 2) name += String.fromCharCode(((bytes[i] ?? 0) << 8) | (bytes[i + 1] ?? 0));
    return name;
  }
  return new TextDecoder().decode(bytes);
}

/** The archive's entries by name (the first of a name wins). */
export async function readDirectory(input: SaveInput): Promise<Map<string, ZipEntry>> {
  const size = input.size;
  if (!Number.isSafeInteger(size) || size < 22) refuse(NOT_A_SAVE);
  const tailStart = Math.max(0, size - TAIL_BYTES);
  const tail = await bytesAt(input, tailStart, size - tailStart);
  const t = view(tail);
  let at = tail.length - 22;
  while (at >= 0 && t.getUint32(at, true) !== END_RECORD) at--;
  if (at < 0) refuse(NOT_A_SAVE);

  let count = t.getUint16(at + 10, true);
  let directorySize = t.getUint32(at + 12, true);
  let directoryOffset = t.getUint32(at + 16, true);
  if (count === 0xffff || directorySize === 0xffffffff || directoryOffset === 0xffffffff) {
    const recordAt = tailStart + at;
    const locator = view(await bytesAt(input, recordAt - 20, 20));
    if (locator.getUint32(0, true) !== ZIP64_LOCATOR) refuse(DAMAGED);
    const record = view(await bytesAt(input, safeU64(locator, 8), 56));
    if (record.getUint32(0, true) !== ZIP64_END) refuse(DAMAGED);
    count = safeU64(record, 32);
    directorySize = safeU64(record, 40);
    directoryOffset = safeU64(record, 48);
  }
  if (directoryOffset + directorySize > size || directorySize > MAX_DIRECTORY_BYTES || count * 46 > directorySize)
    refuse(DAMAGED);

  const directory = await bytesAt(input, directoryOffset, directorySize);
  const d = view(directory);
  const entries = new Map<string, ZipEntry>();
  let p = 0;
  for (let i = 0; i < count; i++) {
    if (p + 46 > directory.length || d.getUint32(p, true) !== DIRECTORY_ENTRY) refuse(DAMAGED);
    const nameLength = d.getUint16(p + 28, true);
    const extraLength = d.getUint16(p + 30, true);
    const commentLength = d.getUint16(p + 32, true);
    const nameAt = p + 46;
    const extraAt = nameAt + nameLength;
    const next = extraAt + extraLength + commentLength;
    if (next > directory.length) refuse(DAMAGED);
    const entry: ZipEntry = {
      name: decodeName(directory.subarray(nameAt, extraAt)),
      method: d.getUint16(p + 10, true),
      compressedSize: d.getUint32(p + 20, true),
      uncompressedSize: d.getUint32(p + 24, true),
      localOffset: d.getUint32(p + 42, true),
    };
    readZip64Extra(d, extraAt, extraAt + extraLength, entry);
    if (entry.compressedSize > size || entry.localOffset > size) refuse(DAMAGED);
    if (!entries.has(entry.name)) entries.set(entry.name, entry);
    p = next;
  }
  return entries;
}

/** The id-1 extra field: the u64 values, in order, of those stored as 0xFFFFFFFF. */
function readZip64Extra(d: DataView, from: number, to: number, entry: ZipEntry) {
  for (let q = from; q + 4 <= to; ) {
    const id = d.getUint16(q, true);
    const length = d.getUint16(q + 2, true);
    const end = q + 4 + length;
    if (end > to) refuse(DAMAGED);
    if (id === 1) {
      let r = q + 4;
      const take = () => {
        if (r + 8 > end) refuse(DAMAGED);
        const value = safeU64(d, r);
        r += 8;
        return value;
      };
      if (entry.uncompressedSize === 0xffffffff) entry.uncompressedSize = take();
      if (entry.compressedSize === 0xffffffff) entry.compressedSize = take();
      if (entry.localOffset === 0xffffffff) entry.localOffset = take();
    }
    q = end;
  }
}

/** The entry's data as stored in the file: where it starts and ends. */
async function dataRange(input: SaveInput, entry: ZipEntry): Promise<[number, number]> {
  if (entry.method !== 0 && entry.method !== 8) refuse(UNKNOWN_PACKING);
  const local = view(await bytesAt(input, entry.localOffset, 30));
  if (local.getUint32(0, true) !== LOCAL_HEADER) refuse(DAMAGED);
  const start = entry.localOffset + 30 + local.getUint16(26, true) + local.getUint16(28, true);
  const end = start + entry.compressedSize;
  if (end > input.size) refuse(DAMAGED);
  return [start, end];
}

/**
 * A stream over a part of the file that remembers why it failed, so that a
 * read failure underneath a decompression stream keeps its own sentence.
 */
function watchedStream(part: SavePart): { stream: ReadableStream<Uint8Array>; failure: () => unknown } {
  let failure: unknown;
  const reader = part.stream().getReader();
  const stream = new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const next = await reader.read();
        if (next.done) controller.close();
        else controller.enqueue(next.value);
      } catch (error) {
        failure = error ?? new Error(DAMAGED);
        controller.error(failure);
      }
    },
    async cancel(reason) {
      await reader.cancel(reason).catch(() => undefined);
    },
  });
  return { stream, failure: () => failure };
}

/**
 * A reader over the entry's uncompressed bytes; with `zlib`, the entry's
 * content is itself a zlib stream and is inflated once more.
 */
export async function openEntry(input: SaveInput, entry: ZipEntry, zlib = false): Promise<StreamReader> {
  const [start, end] = await dataRange(input, entry);
  const { stream, failure } = watchedStream(input.slice(start, end));
  let out = entry.method === 8 ? inflate("deflate-raw", stream) : stream;
  if (zlib) out = inflate("deflate", out);
  return new StreamReader(out, failure);
}

/** The entry's first `limit` uncompressed bytes (fewer when it is shorter). */
export async function readEntry(input: SaveInput, entry: ZipEntry, limit: number): Promise<Uint8Array> {
  const reader = await openEntry(input, entry);
  try {
    // The stated size only sizes the first allocation; a deflated entry cannot
    // grow beyond about 1,032 times its packed size.
    const bound = entry.method === 0 ? entry.compressedSize : entry.compressedSize * 1032 + 65_536;
    return await reader.upTo(limit, Math.min(entry.uncompressedSize, bound));
  } finally {
    await reader.cancel();
  }
}
