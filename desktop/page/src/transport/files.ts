// The page's client of the desktop program's file services: save and open
// dialogs, chunked writing, ranged reading and file size. All go through
// `postFrame` on the preflop endpoint; the desktop program answers them
// itself, without an engine.
import { readRaw, writeRaw } from "../core/storage";
import { concatBytes, fromUtf8, utf8 } from "./frame";
import { DESKTOP_OPS } from "./operations";
import { postPreflop } from "./postFrame";

const OP_SAVE_DIALOG = DESKTOP_OPS.chooseSaveFile;
const OP_WRITE_PIECE = DESKTOP_OPS.writeFile;
const OP_OPEN_DIALOG = DESKTOP_OPS.chooseOpenFile;
const OP_READ = DESKTOP_OPS.readFile;
const OP_SIZE = DESKTOP_OPS.fileSize;

export const WRITE_PIECE_BYTES = 32 * 1024 * 1024;
export const READ_PIECE_BYTES = 16 * 1024 * 1024;

const FOLDER_KEY = "postflop-save-folder";

/**
 * The folder of a path, up to and including its last separator; "" when it
 * has none. Both "/" and "\" count, so the folder is kept on Linux too.
 */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? "" : path.slice(0, cut + 1);
}

function u32(value: number): Uint8Array {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setUint32(0, value, true);
  return bytes;
}

function u64(value: number): Uint8Array {
  const bytes = new Uint8Array(8);
  new DataView(bytes.buffer).setBigUint64(0, BigInt(value), true);
  return bytes;
}

/** A dialog's answer: empty text is a cancel; else the folder is remembered. */
function chosen(answer: Uint8Array): string | null {
  const path = fromUtf8(answer);
  if (path === "") return null;
  writeRaw(FOLDER_KEY, folderOf(path));
  return path;
}

const storedFolder = () => readRaw(FOLDER_KEY) ?? "";

export async function chooseSaveFile(name: string): Promise<string | null> {
  return chosen(await postPreflop(OP_SAVE_DIALOG, utf8(`${storedFolder()}\n${name}`)));
}

export interface OpenOptions {
  title: string;
  name: string;
  extensions: string[];
}

export async function chooseOpenFile(options?: OpenOptions): Promise<string | null> {
  const text = options
    ? [storedFolder(), options.title, options.name, options.extensions.join(",")].join("\n")
    : storedFolder();
  return chosen(await postPreflop(OP_OPEN_DIALOG, utf8(text)));
}

/** Up to `length` bytes from `offset`; fewer at the end of the file, none past it. */
export async function readFile(path: string, offset: number, length: number): Promise<Uint8Array> {
  return postPreflop(OP_READ, concatBytes([u64(offset), u32(length), utf8(path)]));
}

export async function fileSize(path: string): Promise<number> {
  const answer = await postPreflop(OP_SIZE, utf8(path));
  if (answer.length < 8) throw new Error("The desktop program gave no file size.");
  return Number(new DataView(answer.buffer, answer.byteOffset, 8).getBigUint64(0, true));
}

/** What `writeFile` needs of a blob. */
export interface BlobLike {
  readonly size: number;
  slice(start?: number, end?: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

/**
 * Writes a blob in 32 MiB pieces, one after another. The host writes them to
 * a "part" file beside the path and renames it over the path after the last
 * piece, so a failure leaves the file at the path as it was.
 */
export async function writeFile(path: string, blob: BlobLike): Promise<void> {
  const pieces = Math.max(1, Math.ceil(blob.size / WRITE_PIECE_BYTES));
  const name = utf8(path);
  for (let u = 0; u < pieces; u++) {
    const bytes = new Uint8Array(await blob.slice(u * WRITE_PIECE_BYTES, (u + 1) * WRITE_PIECE_BYTES).arrayBuffer());
    const flag = (u === 0 ? 1 : 0) | (u === pieces - 1 ? 2 : 0);
    await postPreflop(OP_WRITE_PIECE, concatBytes([new Uint8Array([flag]), u32(name.length), name, bytes]));
  }
}

/** A read-only blob over part of a host file, read on demand. */
export interface HostFileBlob {
  readonly size: number;
  readonly type: string;
  slice(start?: number, end?: number): HostFileBlob;
  arrayBuffer(): Promise<ArrayBuffer>;
  stream(): ReadableStream<Uint8Array>;
}

function clampIndex(value: number, size: number): number {
  const v = value < 0 ? size + value : value;
  return Math.min(size, Math.max(0, v));
}

export function hostFileBlob(path: string, size: number, from = 0): HostFileBlob {
  return {
    size,
    type: "",
    slice(start = 0, end = size) {
      const a = clampIndex(start, size);
      const b = Math.max(a, clampIndex(end, size));
      return hostFileBlob(path, b - a, from + a);
    },
    async arrayBuffer() {
      // A file shorter than expected stops at the first empty read and
      // leaves the rest zero.
      const out = new Uint8Array(size);
      for (let done = 0; done < size; ) {
        const piece = await readFile(path, from + done, Math.min(READ_PIECE_BYTES, size - done));
        if (piece.length === 0) break;
        out.set(piece.subarray(0, size - done), done);
        done += piece.length;
      }
      return out.buffer;
    },
    stream() {
      let done = 0;
      return new ReadableStream<Uint8Array>({
        async pull(controller) {
          if (done >= size) return controller.close();
          const piece = await readFile(path, from + done, Math.min(READ_PIECE_BYTES, size - done));
          if (piece.length === 0) return controller.close();
          const part = piece.subarray(0, size - done);
          done += part.length;
          controller.enqueue(part);
        },
      });
    },
  };
}

/** The host file services as the rest of the page finds them on the global object. */
export interface QuorvantaFiles {
  chooseSaveFile: typeof chooseSaveFile;
  writeFile: typeof writeFile;
  chooseOpenFile: typeof chooseOpenFile;
  readFile: typeof readFile;
}

declare global {
  var quorvantaFiles: QuorvantaFiles | undefined;
}

export function installFiles(): void {
  globalThis.quorvantaFiles = { chooseSaveFile, writeFile, chooseOpenFile, readFile };
}
