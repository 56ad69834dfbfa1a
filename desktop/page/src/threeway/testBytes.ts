// Fabricated three-way engine answers for tests.
import { concatBytes, utf8 } from "../transport/frame";

const u32s = (...xs: number[]) => new Uint8Array(Uint32Array.from(xs).buffer);
const f32s = (...xs: number[]) => new Uint8Array(Float32Array.from(xs).buffer);

export interface FakeNode {
  player?: number;
  labels?: string[];
  children?: string[];
  commit?: number[];
  locked?: number;
  nuts?: number;
  aim?: unknown[];
  decisionsLocked?: number;
  hands: number;
  strategy?: number[];
  reach?: number[];
  values?: number[];
  scores?: number[];
  flags?: number[] | null;
}

/** A node answer: u32 L, the JSON header, strategy, reach, values, scores and the flags when given. */
export function nodeBytes(n: FakeNode): Uint8Array {
  const labels = n.labels ?? [];
  const header = utf8(
    JSON.stringify({
      player: n.player ?? 0,
      labels,
      children: n.children ?? labels.map(() => "decision"),
      hands: n.hands,
      commit: n.commit ?? [0, 0, 0],
      nuts: n.nuts ?? 0,
      locked: n.locked ?? 0,
      aim: n.aim ?? [],
      aimBase: [],
      decisionsLocked: n.decisionsLocked ?? 0,
    }),
  );
  const fill = (xs: number[] | undefined, len: number, v: number) => xs ?? new Array<number>(len).fill(v);
  return concatBytes([
    u32s(header.length),
    header,
    f32s(...fill(n.strategy, labels.length * n.hands, 1 / Math.max(1, labels.length))),
    f32s(...fill(n.reach, n.hands, 1)),
    f32s(...fill(n.values, n.hands, 0)),
    u32s(...fill(n.scores, n.hands, 1)),
    n.flags ? Uint8Array.from(n.flags) : new Uint8Array(0),
  ]);
}

/** Seat blocks: per seat u32 n, reach, scores, values. */
export function seatsBytes(seats: { reach: number[]; scores?: number[]; values?: number[] }[]): Uint8Array {
  return concatBytes(
    seats.flatMap((s) => [
      u32s(s.reach.length),
      f32s(...s.reach),
      u32s(...(s.scores ?? s.reach.map(() => 1))),
      f32s(...(s.values ?? s.reach.map(() => 0))),
    ]),
  );
}

export const json = (v: unknown) => utf8(JSON.stringify(v));
