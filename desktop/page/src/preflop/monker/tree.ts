// The save's table, money and betting tree. The file gives only move codes;
// the amounts, who acts and where the preflop betting ends come from
// replaying the betting from the blinds.
import { CLASSES } from "./classTable";
import { ANTES, DAMAGED, MAX_CODE_BYTES, TABLE_SIZE, TOO_LARGE, UNKNOWN_LAYOUT, UNKNOWN_TREE, refuse } from "./messages";
import type { MoveKind, SolutionMove, SolutionNode } from "./solution";

export type Layout = "newer" | "older";

export interface Table {
  players: number;
  /** In the file's units. */
  blinds: number[];
  stacks: number[];
  /** Where the tree starts in the tree entry. */
  treeAt: number;
}

export function layoutOf(tree: Uint8Array): Layout {
  return tree[0] === 0xfe && tree[1] === 0xff ? "newer" : "older";
}

export function readTable(tree: Uint8Array, layout: Layout): Table {
  const v = new DataView(tree.buffer, tree.byteOffset, tree.byteLength);
  if (layout === "newer") {
    if (v.getUint16(6) !== 0 || v.getUint32(8) !== 0) refuse(UNKNOWN_LAYOUT);
    const players = v.getUint16(4);
    if (players < 2 || players > 6) refuse(TABLE_SIZE);
    const treeAt = 24 + 4 * players;
    if (tree.length < treeAt) refuse(DAMAGED);
    let antes = v.getInt32(20) !== 0;
    for (let s = 0; s < players; s++) antes ||= v.getUint16(24 + 2 * s) !== 0;
    if (antes) refuse(ANTES);
    const blinds = Array.from({ length: players }, (_, s) => (s < 2 ? v.getInt32(12 + 4 * s) : 0));
    // Stacks are stored as multiples of 1,000 file units.
    const stacks = Array.from({ length: players }, (_, s) => 1000 * v.getUint16(24 + 2 * players + 2 * s));
    return { players, blinds, stacks, treeAt };
  }
  const players = v.getInt32(20);
  if (players < 2 || players > 6) refuse(TABLE_SIZE);
  const treeAt = 4 * (10 + 2 * players);
  if (tree.length < treeAt) refuse(DAMAGED);
  const value = (i: number) => v.getInt32(4 * i);
  let antes = value(6) !== 0 || value(9) !== 0;
  for (let s = 2; s < players; s++) antes ||= value(10 + s) !== 0;
  if (antes) refuse(ANTES);
  const blinds = Array.from({ length: players }, (_, s) => value(10 + s));
  const stacks = Array.from({ length: players }, (_, s) => value(10 + players + s));
  return { players, blinds, stacks, treeAt };
}

/** The betting as it stands at a node, in file units. */
interface Betting {
  putIn: number[];
  live: boolean[];
  acted: boolean[];
  highest: number;
  toAct: number;
}

const copy = (b: Betting): Betting => ({
  putIn: b.putIn.slice(),
  live: b.live.slice(),
  acted: b.acted.slice(),
  highest: b.highest,
  toAct: b.toAct,
});

function over(b: Betting, stacks: readonly number[]): boolean {
  let live = 0;
  let open = false;
  for (let s = 0; s < b.live.length; s++) {
    if (!b.live[s]) continue;
    live++;
    const putIn = b.putIn[s] ?? 0;
    if (putIn < (stacks[s] ?? 0) && !(b.acted[s] && putIn === b.highest)) open = true;
  }
  return live <= 1 || !open;
}

/** Applies a move code for the seat to act; the move's kind and amount in file units. */
function play(b: Betting, code: number, stacks: readonly number[]): { kind: MoveKind; amount: number } {
  const a = b.toAct;
  const stack = stacks[a] ?? 0;
  const putIn = b.putIn[a] ?? 0;
  if (code === 0) {
    b.live[a] = false;
    b.acted[a] = false;
    return { kind: "fold", amount: 0 };
  }
  if (code === 1) {
    const added = Math.max(0, Math.min(b.highest, stack) - putIn);
    b.putIn[a] = putIn + added;
    b.acted[a] = true;
    return added > 0 ? { kind: "call", amount: added } : { kind: "check", amount: 0 };
  }
  if (code === 3 || code >= 40000) {
    const total = code === 3 ? stack : Math.min(stack, b.highest + raiseBy(b, putIn, code - 40000));
    b.putIn[a] = total;
    b.highest = Math.max(b.highest, total);
    b.acted.fill(false);
    b.acted[a] = true;
    return { kind: total >= stack ? "allin" : "raise", amount: total };
  }
  refuse(UNKNOWN_TREE);
}

/** A raise of x per cent of the pot after calling. */
function raiseBy(b: Betting, putIn: number, x: number): number {
  const pot = b.putIn.reduce((sum, p) => sum + p, 0);
  return Math.floor(((pot + b.highest - putIn) * x) / 100);
}

function nextToAct(b: Betting, stacks: readonly number[]): number {
  const n = b.live.length;
  for (let k = 1; k < n; k++) {
    const s = (b.toAct + k) % n;
    if (b.live[s] && (b.putIn[s] ?? 0) < (stacks[s] ?? 0)) return s;
  }
  refuse(UNKNOWN_TREE);
}

export interface Tree {
  root: SolutionNode;
  /** Decisions in pre-order; a decision's `at` is its index here. */
  decisions: SolutionNode[];
  /** All nodes the file counts, the skipped after-flop nodes included. */
  nodeCount: number;
}

/** Reads the file's tree from `table.treeAt`; amounts come out in big blinds. */
export function readTree(tree: Uint8Array, table: Table): Tree {
  const v = new DataView(tree.buffer, tree.byteOffset, tree.byteLength);
  const { stacks, blinds, players } = table;
  const bigBlind = blinds[1] ?? 0;
  let p = table.treeAt;
  const u16 = () => {
    if (p + 2 > tree.length) refuse(DAMAGED);
    const value = v.getUint16(p);
    p += 2;
    return value;
  };
  /** Skips the after-flop subtree starting at p; its node count. */
  const skip = () => {
    let count = 1;
    let pending = u16();
    while (pending > 0) {
      p += 2; // the move code
      pending += u16() - 1;
      count++;
    }
    return count;
  };
  const makeNode = (b: Betting, seat: number, size: number): SolutionNode => ({
    seat,
    invested: b.putIn.map((x) => x / bigBlind),
    live: b.live.slice(),
    moves: [],
    toFlop: false,
    id: 0,
    at: -1,
    size,
  });
  const endNode = (b: Betting) => {
    const n = skip();
    const node = makeNode(b, -1, n);
    node.toFlop = n > 1;
    return node;
  };

  interface Frame {
    node: SolutionNode;
    betting: Betting;
    left: number;
    moves: SolutionMove[];
  }
  const decisionFrame = (b: Betting): Frame => {
    const left = u16();
    if (left === 0) refuse(UNKNOWN_TREE);
    return { node: makeNode(b, b.toAct, 0), betting: b, left, moves: [] };
  };

  const start: Betting = {
    putIn: blinds.slice(),
    live: blinds.map(() => true),
    acted: blinds.map(() => false),
    highest: Math.max(...blinds),
    toAct: players === 2 ? 0 : 2,
  };
  // A tree with no decision at all has nothing to show.
  if (over(start, stacks)) refuse(UNKNOWN_TREE);
  const rootFrame = decisionFrame(start);
  // An explicit stack: raises of nothing keep the betting open, so a file's
  // tree can be deeper than any call stack.
  const stack: Frame[] = [rootFrame];
  // Every node but the root is a move, and every move costs a code per class:
  // counting them as they are read bounds the nodes and frames kept as well.
  let moves = 0;
  for (;;) {
    const top = stack[stack.length - 1];
    if (!top) break;
    if (top.left === 0) {
      stack.pop();
      top.moves.reverse();
      top.node.moves = top.moves;
      top.node.size = 1 + top.moves.reduce((sum, m) => sum + m.next.size, 0);
      continue;
    }
    top.left--;
    if (++moves * CLASSES > MAX_CODE_BYTES) refuse(TOO_LARGE);
    const b = copy(top.betting);
    const { kind, amount } = play(b, u16(), stacks);
    if (over(b, stacks)) {
      top.moves.push({ kind, amount: amount / bigBlind, next: endNode(b) });
    } else {
      b.toAct = nextToAct(b, stacks);
      const child = decisionFrame(b);
      top.moves.push({ kind, amount: amount / bigBlind, next: child.node });
      stack.push(child);
    }
  }

  // Pre-order numbering over the reversed moves; a child's number is its
  // parent's plus one plus the sizes of the children before it.
  const decisions: SolutionNode[] = [];
  const order: SolutionNode[] = [rootFrame.node];
  for (let node = order.pop(); node; node = order.pop()) {
    if (node.seat >= 0) {
      node.at = decisions.length;
      decisions.push(node);
    }
    let id = node.id + 1;
    for (const move of node.moves) {
      move.next.id = id;
      id += move.next.size;
    }
    for (let m = node.moves.length - 1; m >= 0; m--) {
      const next = node.moves[m]?.next;
      if (next) order.push(next);
    }
  }
  return { root: rootFrame.node, decisions, nodeCount: rootFrame.node.size };
}
