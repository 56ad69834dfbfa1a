// The preflop client: one asynchronous method per preflop operation the page
// sends on the `preflop` endpoint, each encoding its payload and decoding the
// answer into a plain record. It keeps no state and retries nothing: the
// workspace decides what a failure means.
import { concatBytes, fromUtf8, utf8 } from "../transport/frame";
import { DESKTOP_OPS, PREFLOP_OPS } from "../transport/operations";
import { postPreflop } from "../transport/postFrame";

export interface SystemRecord {
  memoryBytes: number;
  logicalCores: number;
  threads: number;
  freeMemoryBytes: number;
}

export interface Estimate {
  decisions: number[];
  memoryBytes: number;
  // All the solve would hold (tables, marks, walk trees, working memory):
  // what the engine compares with the memory available on create.
  requiredBytes?: number;
  shape?: string;
}

// The figure a spot really needs: the complete one when the engine gives it.
export const neededBytes = (e: Estimate): number => e.requiredBytes ?? e.memoryBytes;

export interface Settling {
  change: number;
  iteration: number;
  since: number;
}

export interface StatusRecord {
  iteration: number;
  deals: number;
  value: number[];
  settling: Settling | null;
  seconds: number;
  memoryBytes: number;
  largePageBytes: number;
  largePages: boolean | null;
  warm: number;
}

export type ChildKind = "decision" | "fold" | "allin" | "flop" | "equity";

export interface PreflopDecision {
  player: number;
  labels: string[];
  commit: number[];
  children: ChildKind[];
  combos: number | null;
  overall: number[];
  current: number[];
  /** Action-major: entry a × C + c. */
  strategy: Float32Array;
  reach: Float32Array;
  values: Float32Array;
  actionValues: Float32Array | null;
}

export interface ReachRecord {
  player: number;
  live: number[];
  commit: number[];
  reach: Float32Array[];
}

export interface LineEnd {
  kind: "fold" | "allin" | "flop" | "equity";
  live: number[];
  commit: number[];
  reach: Float32Array[];
}

export interface ClassTable {
  count: number;
  /** Four card codes per class, highest first. */
  cards: Uint8Array;
  size: Uint8Array;
}

export interface SavedSolve {
  name: string;
  file: string;
  bytes: number;
  saved: number;
  iteration: number;
  deals: number;
  seconds: number;
  spot: Record<string, unknown>;
  shape: string;
  warm: number;
}

export interface Listing {
  folder: string;
  solves: SavedSolve[];
}

const OP = { ...PREFLOP_OPS, start: DESKTOP_OPS.start, chooseFolder: DESKTOP_OPS.chooseFolder } as const;

/** Consecutive little-endian u32 values. */
export function u32List(values: readonly number[]): Uint8Array {
  const out = new Uint8Array(4 * values.length);
  const view = new DataView(out.buffer);
  values.forEach((v, i) => view.setUint32(4 * i, v, true));
  return out;
}

/** A line: its length, then the action indices from the start of the hand. */
export const encodeLine = (line: readonly number[]): Uint8Array => u32List([line.length, ...line]);

const json = (value: unknown): Uint8Array => utf8(JSON.stringify(value));
const parse = <T>(bytes: Uint8Array): T => JSON.parse(fromUtf8(bytes)) as T;
const nameBody = (name: string) => json({ name });

const NOT_CHOSEN_TABLE = /This solve reads the flop table (.*), which was not chosen here\. Choose that file to open the solve\.$/s;

/**
 * The flop table a refused open asks the player to choose, or null. The engine
 * reads a table named in a saved solve only once the player has chosen it here.
 */
export function flopTableToChoose(refusal: string): string | null {
  return NOT_CHOSEN_TABLE.exec(refusal)?.[1] ?? null;
}

/** The u32 length, the JSON it announces, and the floats after it (copied: they need not be aligned). */
function splitAnswer(bytes: Uint8Array): { head: Record<string, unknown>; floats: Float32Array } {
  if (bytes.length < 4) throw new Error("The preflop engine's answer is too short.");
  const n = new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, true);
  if (4 + n > bytes.length) throw new Error("The preflop engine's answer is too short.");
  const head = parse<Record<string, unknown>>(bytes.subarray(4, 4 + n));
  const rest = bytes.slice(4 + n);
  const floats = new Float32Array(rest.buffer, 0, Math.floor(rest.length / 4));
  return { head, floats };
}

/** Operation 44's answer as a decision record. */
export function decodeDecision(bytes: Uint8Array): PreflopDecision {
  const { head, floats } = splitAnswer(bytes);
  const labels = (head.labels as string[] | undefined) ?? [];
  const d = labels.length;
  const keyed = "actionValues" in head;
  const classes = Math.floor(floats.length / (keyed ? 2 * d + 2 : d + 2));
  const strategy = floats.subarray(0, d * classes);
  const reach = floats.subarray(d * classes, (d + 1) * classes);
  const values = floats.subarray((d + 1) * classes, (d + 2) * classes);
  const actionValues = head.actionValues === true ? floats.subarray((d + 2) * classes, (2 * d + 2) * classes) : null;
  return { ...(head as unknown as PreflopDecision), strategy, reach, values, actionValues };
}

/** `parts` equal arrays over the floats, in order; none when there are no parts. */
function equalParts(floats: Float32Array, parts: number): Float32Array[] {
  if (parts <= 0) return [];
  const each = Math.floor(floats.length / parts);
  return Array.from({ length: parts }, (_, i) => floats.subarray(i * each, (i + 1) * each));
}

/** Operation 57's answer: one reach array per seat, seat 0 first. */
export function decodeReach(bytes: Uint8Array): ReachRecord {
  const { head, floats } = splitAnswer(bytes);
  const seats = ((head.commit as number[] | undefined) ?? []).length;
  return { ...(head as unknown as Omit<ReachRecord, "reach">), reach: equalParts(floats, seats) };
}

/** Operation 54's answer: one reach array per live seat, in the order of `live`. */
export function decodeLineEnd(bytes: Uint8Array): LineEnd {
  const { head, floats } = splitAnswer(bytes);
  const live = (head.live as number[] | undefined) ?? [];
  return { ...(head as unknown as Omit<LineEnd, "reach">), reach: equalParts(floats, live.length) };
}

/** Operation 45's answer: five bytes a class, four cards then the class's size. */
export function decodeClasses(bytes: Uint8Array): ClassTable {
  const count = Math.floor(bytes.length / 5);
  const cards = new Uint8Array(4 * count);
  const size = new Uint8Array(count);
  for (let c = 0; c < count; c++) {
    cards.set(bytes.subarray(5 * c, 5 * c + 4), 4 * c);
    size[c] = bytes[5 * c + 4] ?? 0;
  }
  return { count, cards, size };
}

/** Operation 58's payload: samples, the number of others, then every array in turn. */
export function encodeEquity(range: Float32Array, others: readonly Float32Array[], samples = 500): Uint8Array {
  const head = u32List([samples, others.length]);
  const arrays = [range, ...others].map((a) => new Uint8Array(Float32Array.from(a).buffer));
  return concatBytes([head, ...arrays]);
}

const floatsOf = (bytes: Uint8Array) => {
  const copy = bytes.slice(0, bytes.length - (bytes.length % 4));
  return new Float32Array(copy.buffer);
};

export type Post = (operation: number, payload?: Uint8Array) => Promise<Uint8Array>;

/** The preflop client over a sender (the page's endpoint by default; a fake in tests). */
export function makePreflopEngine(post: Post = postPreflop) {
  const system = async (): Promise<SystemRecord> => parse(await post(OP.system));
  return {
    start: () => post(OP.start),
    system,
    /** The count in force after the change, as the engine reports it. */
    async threads(n: number): Promise<number> {
      await post(OP.threads, u32List([n]));
      return (await system()).threads;
    },
    estimate: async (config: unknown): Promise<Estimate> => parse(await post(OP.estimate, json(config))),
    create: async (config: unknown): Promise<unknown> => parse(await post(OP.create, json(config))),
    iterate: async (ms: number): Promise<StatusRecord> => parse(await post(OP.iterate, u32List([ms]))),
    status: async (): Promise<StatusRecord> => parse(await post(OP.status)),
    decision: async (line: readonly number[]) => decodeDecision(await post(OP.decision, encodeLine(line))),
    reach: async (line: readonly number[]) => decodeReach(await post(OP.reach, encodeLine(line))),
    line: async (line: readonly number[]) => decodeLineEnd(await post(OP.line, encodeLine(line))),
    classes: async () => decodeClasses(await post(OP.classes)),
    combos: () => post(OP.combos),
    equity: async (range: Float32Array, others: readonly Float32Array[], samples = 500) =>
      floatsOf(await post(OP.equity, encodeEquity(range, others, samples))),
    resetAverage: () => post(OP.resetAverage),
    list: async (): Promise<Listing> => parse(await post(OP.list)),
    setFolder: async (path: string): Promise<Listing> => parse(await post(OP.setFolder, json({ path }))),
    async chooseFolder(start: string): Promise<string | null> {
      const answer = await post(OP.chooseFolder, utf8(start));
      return answer.length === 0 ? null : fromUtf8(answer);
    },
    save: async (name: string): Promise<SavedSolve> => parse(await post(OP.save, nameBody(name))),
    /** `flopTable`: the table the player chose for a solve whose settings name one (see `flopTableToChoose`). */
    open: async (name: string, flopTable?: string): Promise<{ spot: Record<string, unknown>; status: StatusRecord }> =>
      parse(await post(OP.open, flopTable === undefined ? nameBody(name) : json({ name, flopTable }))),
    remove: (name: string) => post(OP.remove, nameBody(name)),
    warm: async (name: string): Promise<unknown> => parse(await post(OP.warm, nameBody(name))),
    readPart: (name: string, from: number, to: number) => post(OP.readPart, json({ name, from, to })),
  };
}

export type PreflopEngine = ReturnType<typeof makePreflopEngine>;

export const preflopEngine: PreflopEngine = makePreflopEngine();

const SIX_MAX = ["UTG", "HJ", "CO", "BTN", "SB", "BB"] as const;

/** Seat names, the first to act before the flop first and the big blind last. */
export function seatNames(players: number): string[] {
  if (players <= 2) return ["SB", "BB"];
  return SIX_MAX.slice(6 - Math.min(6, players));
}

/** The button: the small blind heads-up, else the seat before the small blind. */
export const buttonSeat = (players: number): number => (players <= 2 ? 0 : players - 3);

/** Hundredths of a big blind as the shortest big-blind number (1,050 gives "10.5"). */
export const amountText = (hundredths: number): string => String(Math.round(hundredths) / 100);
