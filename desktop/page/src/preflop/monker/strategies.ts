// The strategies of a save, from Java-serialised arrays: per node, either
// nothing or an array over 16,432 classes x the node's moves. The newer
// layout keeps average strategy weights as doubles, turned here into shares;
// the older one keeps byte codes inside a zlib stream. Both are read as they
// stream in and stopped after the last decision's array.
import { CLASSES } from "./classTable";
import { DAMAGED, MISFIT, refuse } from "./messages";
import type { SolutionNode } from "./solution";
import type { StreamReader } from "./streamReader";

const NULL = 0x70;
const ARRAY = 0x75;
const CLASS_DESC = 0x72;
const CLASS_REF = 0x71;
const BLOCK = 0x77;
const MAGIC = 0xaced0005;
/** Doubles are converted a block of whole classes at a time through one buffer. */
const BLOCK_BYTES = 1 << 20;

async function classDescription(r: StreamReader, expected: string): Promise<void> {
  const code = await r.byte();
  if (code === CLASS_REF) return r.skip(4);
  if (code !== CLASS_DESC) refuse(DAMAGED);
  const length = await r.u16();
  const name = new TextDecoder().decode(await r.exact(length));
  if (name !== expected) refuse(DAMAGED);
  await r.skip(13);
}

/**
 * Converts one array of doubles (class-major, `moves` per class) into codes:
 * per class, each move's share of their sum as round(share x 200) - 100.
 * Weights that are negative or not finite count as 0; a class with nothing
 * gets equal shares.
 */
async function doublesToCodes(r: StreamReader, moves: number, codes: Int8Array, buffer: { bytes: Uint8Array }) {
  const rowBytes = moves * 8;
  const perBlock = Math.max(1, Math.floor(BLOCK_BYTES / rowBytes));
  if (buffer.bytes.length < perBlock * rowBytes) buffer.bytes = new Uint8Array(perBlock * rowBytes);
  const view = new DataView(buffer.bytes.buffer);
  const values = new Float64Array(moves);
  const equal = Math.round(200 / moves) - 100;
  for (let c0 = 0; c0 < CLASSES; c0 += perBlock) {
    const n = Math.min(perBlock, CLASSES - c0);
    if ((await r.readInto(buffer.bytes, 0, n * rowBytes)) < n * rowBytes) refuse(DAMAGED);
    for (let c = 0; c < n; c++) {
      let sum = 0;
      for (let m = 0; m < moves; m++) {
        const x = view.getFloat64((c * moves + m) * 8);
        const w = x > 0 && x < Infinity ? x : 0;
        values[m] = w;
        sum += w;
      }
      const base = (c0 + c) * moves;
      for (let m = 0; m < moves; m++)
        codes[base + m] = sum > 0 && sum < Infinity ? Math.round(((values[m] ?? 0) / sum) * 200) - 100 : equal;
    }
  }
}

/** Walks the elements for node ids from `firstId`; `element` reads one array, given its node. */
async function eachElement(
  r: StreamReader,
  decisions: readonly SolutionNode[],
  expectedClass: string,
  element: (node: SolutionNode, length: number) => Promise<void>,
): Promise<void> {
  let d = 0;
  for (let id = 0; d < decisions.length; id++) {
    const decision = decisions[d];
    if (!decision) break;
    const isDecision = decision.id === id;
    const code = await r.byte();
    if (code < 0) refuse(MISFIT);
    if (code === NULL) {
      if (isDecision) refuse(MISFIT);
      continue;
    }
    if (code !== ARRAY) refuse(DAMAGED);
    await classDescription(r, expectedClass);
    const length = await r.u32();
    if (!isDecision || length !== CLASSES * decision.moves.length) refuse(MISFIT);
    await element(decision, length);
    d++;
  }
}

/** Newer layout: a serialised double[][] with one element per node, after an unused first one. */
export async function readDoubles(r: StreamReader, nodeCount: number, decisions: readonly SolutionNode[]) {
  const codes: Int8Array[] = [];
  if ((await r.u32()) !== MAGIC || (await r.byte()) !== ARRAY) refuse(DAMAGED);
  await classDescription(r, "[[D");
  if ((await r.u32()) !== nodeCount + 1) refuse(MISFIT);
  const first = await r.byte();
  if (first === ARRAY) {
    await classDescription(r, "[D");
    await r.skip((await r.u32()) * 8);
  } else if (first !== NULL) refuse(first < 0 ? MISFIT : DAMAGED);
  const buffer = { bytes: new Uint8Array(0) };
  await eachElement(r, decisions, "[D", async (node, length) => {
    const out = new Int8Array(length);
    await doublesToCodes(r, node.moves.length, out, buffer);
    codes[node.at] = out;
  });
  return codes;
}

/** Older layout: a count in a data block, then one byte[] of codes or nothing per node. */
export async function readByteCodes(r: StreamReader, nodeCount: number, decisions: readonly SolutionNode[]) {
  const codes: Int8Array[] = [];
  const head = await r.exact(6, MISFIT);
  const v = new DataView(head.buffer, head.byteOffset, 6);
  if (v.getUint32(0) !== MAGIC || head[4] !== BLOCK) refuse(MISFIT);
  const blockLength = head[5] ?? 0;
  if (blockLength < 4) refuse(MISFIT);
  if ((await r.u32(MISFIT)) !== nodeCount + 1) refuse(MISFIT);
  await r.skip(blockLength - 4, MISFIT);
  await eachElement(r, decisions, "[B", async (node, length) => {
    const out = new Int8Array(length);
    if ((await r.readInto(new Uint8Array(out.buffer), 0, length)) < length) refuse(MISFIT);
    codes[node.at] = out;
  });
  return codes;
}
