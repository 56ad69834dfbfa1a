// Reads the engine's saved preflop solves (".qvpf") in the page, without the
// engine: the header, the book at the end of the file and, decision by
// decision, the strategies actually looked at. A save can be gigabytes, so
// only byte ranges are asked for, never the whole file.
import { countedText } from "../core/cards";
import { classTable, CLASSES } from "./monker/classTable";
import { DAMAGED, TABLE_SIZE, refuse } from "./monker/messages";
import type { SaveInput, SavePart } from "./monker/archive";
import { readMonkerSave } from "./monker/readSave";
import type { MoveKind, PreflopSolution, SolutionMove, SolutionNode } from "./monker/solution";
import { precisionText } from "./settings";

export const NO_BOOK = "It was saved before saves held their ranges. Open it on the Preflop tab and save it again.";

const MAGICS = ["QVPF0001", "QVPM0001"];
const BOOK_TAG = "QVPFBOOK";
/** A header or book text beyond these is no save of ours; refused before anything is allocated. */
const HEADER_LIMIT = 16 * 1024 * 1024;
const TREE_LIMIT = 256 * 1024 * 1024;
/** The engine serves at most this many bytes of a saved solve per request. */
export const PIECE_BYTES = 256 * 1024 * 1024;

const SIX_MAX = ["UTG", "HJ", "CO", "BTN", "SB", "BB"];
const KINDS: readonly MoveKind[] = ["fold", "check", "call", "raise", "allin"];

const ascii = (b: Uint8Array) => String.fromCharCode(...b);

async function bytesAt(input: SaveInput, from: number, length: number): Promise<Uint8Array> {
  if (from < 0 || length < 0 || from + length > input.size) refuse(DAMAGED);
  const bytes = new Uint8Array(await input.slice(from, from + length).arrayBuffer());
  if (bytes.length !== length) refuse(DAMAGED);
  return bytes;
}

function parseJson(bytes: Uint8Array): Record<string, unknown> {
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch {
    refuse(DAMAGED);
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) refuse(DAMAGED);
  return value as Record<string, unknown>;
}

const record = (x: unknown): Record<string, unknown> =>
  typeof x === "object" && x !== null && !Array.isArray(x) ? (x as Record<string, unknown>) : {};
const num = (x: unknown, fallback: number): number => (typeof x === "number" && Number.isFinite(x) ? x : fallback);
const isCount = (x: unknown): x is number => typeof x === "number" && Number.isSafeInteger(x) && x >= 0;
const grouped = (x: number) => Math.round(x).toLocaleString("en-US");

/** Seat names, the first to act before the flop first. */
export const savedSeatNames = (players: number): string[] => (players === 2 ? ["SB", "BB"] : SIX_MAX.slice(6 - players));

/** Seats in the order they act after the flop: the small blind first. */
export const savedPostflopOrder = (players: number): number[] =>
  players === 2 ? [1, 0] : Array.from({ length: players }, (_, k) => (players - 2 + k) % players);

/** "20 seconds", "10 min", "2 h 5 min". */
export function durationText(seconds: number): string {
  const m = Math.round(seconds / 60);
  if (m < 1) return `${Math.round(seconds)} seconds`;
  if (m < 60) return `${m} min`;
  return `${Math.floor(m / 60)} h ${m % 60} min`;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
/** "3 Jan 2026, 09:05", in local time. */
function dateText(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}, ${two(d.getHours())}:${two(d.getMinutes())}`;
}

const listText = (x: unknown) => (Array.isArray(x) ? x.map((v) => grouped(num(v, 0))).join(", ") : "");

/** The label and text pairs shown for a saved solve. */
export function savedDetails(header: Record<string, unknown>): [string, string][] {
  const config = record(header.config);
  const postflop = record(config.postflop);
  const limps = config.limp === true ? (config.openLimp === true ? "limps allowed" : "small blind may limp") : "no limps";
  const grain = postflop.grain;
  const graded = record(record(grain).graded);
  const grainText =
    typeof grain === "string"
      ? `${grain} buckets`
      : `textures ${String(graded.flop)}, ${String(graded.turn)}, ${String(graded.river)}, ${grouped(num(graded.strength, 0))} and ${grouped(num(graded.riverStrength, 0))} strength buckets`;
  return [
    ["Solve", `${countedText(num(header.iteration, 0), "iteration")} in ${durationText(num(header.seconds, 0))}, saved ${dateText(num(header.saved, 0))}`],
    ["Preflop", `raises of ${listText(config.raises)}% of the pot, at most ${grouped(num(config.maxRaises, 0))}, ${limps}`],
    ["Postflop", `bets of ${listText(postflop.bet)}%, raises of ${listText(postflop.raise)}%, at most ${grouped(num(postflop.maxRaises, 0))}; ${grainText}`],
    ["Deals", `${grouped(num(config.boards, 0))} boards of ${grouped(num(config.deals, 0))} hands an iteration, ${precisionText(config.precision)}`],
  ];
}

/** Whether the first eight bytes are those of one of the engine's saved preflop solves. */
export const isSavedSolve = (first: Uint8Array): boolean => first.length >= 8 && MAGICS.includes(ascii(first.subarray(0, 8)));

/** A saved solve of the engine's folder as a file read in ranges through the preflop endpoint. */
export function folderFile(
  entry: { name: string; bytes: number },
  readPart: (name: string, from: number, to: number) => Promise<Uint8Array>,
  pieceBytes = PIECE_BYTES,
): SaveInput {
  const size = entry.bytes;
  const clamp = (x: number) => Math.min(size, Math.max(0, Math.floor(x)));
  const part = (start = 0, end = size): SavePart => {
    const from = clamp(start);
    const to = Math.max(from, clamp(end));
    const arrayBuffer = async (): Promise<ArrayBuffer> => {
      const out = new Uint8Array(to - from);
      // The engine serves a bounded range per request.
      for (let at = from; at < to; at += pieceBytes) {
        const end = Math.min(to, at + pieceBytes);
        const piece = await readPart(entry.name, at, end);
        if (piece.length !== end - at) refuse(DAMAGED);
        out.set(piece, at - from);
      }
      return out.buffer;
    };
    return {
      arrayBuffer,
      stream: () =>
        new ReadableStream<Uint8Array>({
          async start(controller) {
            controller.enqueue(new Uint8Array(await arrayBuffer()));
            controller.close();
          },
        }),
    };
  };
  return { size, slice: part };
}

/** Reads a saved solve of the engine into a solution; refusals are sentences. */
export async function readSavedSolve(input: SaveInput): Promise<PreflopSolution> {
  const size = input.size;
  if (!Number.isSafeInteger(size) || size < 12) refuse(DAMAGED);
  const start = await bytesAt(input, 0, 12);
  if (!isSavedSolve(start)) refuse(DAMAGED);
  const headerLength = new DataView(start.buffer, start.byteOffset, 12).getUint32(8, true);
  if (headerLength > HEADER_LIMIT || 12 + headerLength > size) refuse(DAMAGED);
  const header = parseJson(await bytesAt(input, 12, headerLength));

  if (size < 28) refuse(NO_BOOK);
  const tail = await bytesAt(input, size - 16, 16);
  if (ascii(tail.subarray(8)) !== BOOK_TAG) refuse(NO_BOOK);
  const bookBig = new DataView(tail.buffer, tail.byteOffset, 16).getBigUint64(0, true);
  if (bookBig + 16n > BigInt(size)) refuse(DAMAGED);
  const bookLength = Number(bookBig);
  const bookAt = size - 16 - bookLength;
  if (bookLength < 4) refuse(DAMAGED);
  const treeLength = new DataView((await bytesAt(input, bookAt, 4)).buffer).getUint32(0, true);
  if (treeLength > TREE_LIMIT || 4 + treeLength > bookLength) refuse(DAMAGED);
  const tree = parseJson(await bytesAt(input, bookAt + 4, treeLength));

  const players = tree.players;
  if (!isCount(players) || players < 2 || players > 6) refuse(TABLE_SIZE);
  if (tree.classes !== CLASSES) refuse(DAMAGED);
  const recordsAt = bookAt + 4 + treeLength;
  if (4 + treeLength + 5 * CLASSES > bookLength) refuse(DAMAGED);
  const records = await bytesAt(input, recordsAt, 5 * CLASSES);

  // For each page class row, the file's class index.
  const own = classTable();
  const fileIndex = new Int32Array(CLASSES).fill(-1);
  for (let i = 0; i < CLASSES; i++) {
    const cards = Array.from(records.subarray(5 * i, 5 * i + 4));
    let found: { row: number; size: number };
    try {
      found = own.lookup(cards);
    } catch {
      refuse(DAMAGED);
    }
    if (found.size !== records[5 * i + 4] || fileIndex[found.row] !== -1) refuse(DAMAGED);
    fileIndex[found.row] = i;
  }
  const blockAt = recordsAt + 5 * CLASSES;
  const blockValues = Math.floor((bookAt + bookLength - blockAt) / 2);

  const config = record(header.config);
  const bigBlind = num(config.bigBlind, 100);
  const smallBlind = num(config.smallBlind, 50);
  const stack = num(config.stack, NaN);
  const ante = num(config.ante, 0);
  if (!(bigBlind > 0) || !(smallBlind >= 0) || !(stack > 0) || !(ante >= 0)) refuse(DAMAGED);
  const rake = record(config.rake);

  let ids = 0;
  const makeNode = (json: unknown, live: boolean[]): SolutionNode => {
    const n = record(json);
    const commit = n.commit;
    if (!Array.isArray(commit) || commit.length !== players || !commit.every((c) => typeof c === "number" && Number.isFinite(c))) refuse(DAMAGED);
    const seat = n.seat === undefined ? -1 : n.seat;
    const at = n.at === undefined ? -1 : n.at;
    const movesJson = n.moves === undefined ? [] : n.moves;
    if (!Number.isInteger(seat) || (seat as number) < -1 || (seat as number) >= players || !Array.isArray(movesJson)) refuse(DAMAGED);
    const decision = (seat as number) >= 0;
    if (decision && (!isCount(at) || movesJson.length === 0)) refuse(DAMAGED);
    const moves: SolutionMove[] = movesJson.map((m) => {
      const move = record(m);
      const kind = move.kind as MoveKind;
      if (!KINDS.includes(kind) || typeof move.amount !== "number" || !Number.isFinite(move.amount) || typeof move.next !== "object") refuse(DAMAGED);
      const nextLive = kind === "fold" ? live.map((l, s) => l && s !== seat) : live;
      let next: SolutionNode | undefined;
      return {
        kind,
        // The book counts a raise from nothing, ante included; the engine's labels
        // and every view count it from the ante, so a raise here reads as it does
        // in the workspace and matches the same size there.
        amount: (kind === "raise" || kind === "allin" ? move.amount - ante : move.amount) / bigBlind,
        // Made when first asked for: a big tree is walked a few lines at a time.
        get next() {
          next ??= makeNode(move.next, nextLive);
          return next;
        },
      };
    });
    let size: number | undefined;
    return {
      seat: seat as number,
      invested: commit.map((c: number) => c / bigBlind),
      live,
      moves,
      toFlop: n.flop === true,
      id: ids++,
      at: decision ? (at as number) : -1,
      get size() {
        size ??= 1 + moves.reduce((sum, m) => sum + m.next.size, 0);
        return size;
      },
    };
  };
  const root = makeNode(tree.root, new Array<boolean>(players).fill(true));

  const strategies = new Map<number, Uint16Array>();
  const prepare = async (nodes: SolutionNode[]): Promise<void> => {
    const wanted = new Map<number, number>();
    for (const node of nodes)
      if (node.seat >= 0 && !strategies.has(node.at)) {
        const count = CLASSES * node.moves.length;
        if (node.at + count > blockValues) refuse(DAMAGED);
        wanted.set(node.at, count);
      }
    await Promise.all(
      [...wanted].map(async ([at, count]) => {
        const bytes = await bytesAt(input, blockAt + 2 * at, 2 * count);
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        const values = new Uint16Array(count);
        for (let i = 0; i < count; i++) values[i] = view.getUint16(2 * i, true);
        strategies.set(at, values);
      }),
    );
  };
  await prepare([root]);

  return {
    seats: savedSeatNames(players),
    blinds: [smallBlind / bigBlind, 1],
    stacks: new Array<number>(players).fill(stack / bigBlind),
    ante: ante / bigBlind,
    rakePct: num(rake.percent, 0),
    rakeCap: num(rake.cap, 0),
    iterations: num(header.iteration, 0),
    details: savedDetails(header),
    postflopOrder: savedPostflopOrder(players),
    root,
    decisions: num(tree.decisions, 0),
    prepare,
    frequency(node, move, row) {
      const values = strategies.get(node.at);
      const i = fileIndex[row] ?? -1;
      return values && i >= 0 ? (values[i * node.moves.length + move] ?? 0) / 65535 : 0;
    },
  };
}

/** A saved preflop solve of either kind, told apart by its first eight bytes. */
export async function readPreflopSolution(input: SaveInput): Promise<PreflopSolution> {
  if (input.size >= 8 && isSavedSolve(await bytesAt(input, 0, 8))) return readSavedSolve(input);
  return readMonkerSave(input);
}
