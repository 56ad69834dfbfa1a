// A MonkerSolver preflop save read in the page, offered to the study views as
// a decision source: its moves in the engine's order, its seats as the page's
// seats and its class rows as the engine's class ids, so every array lines up
// whatever the source.
import { moveLabel, orderMoves, pageSeat } from "./actions";
import type { ChildKind, ClassTable, LineEnd, PreflopDecision, ReachRecord } from "./engine";
import { classTable as monkerClasses } from "./monker/classTable";
import type { PreflopSolution, SolutionMove, SolutionNode } from "./monker/solution";

export const NO_SUCH_LINE = "There is no such line.";
export const NOT_A_DECISION = "That line does not end at a preflop decision.";
export const NOT_CLOSED = "That line has not closed the betting yet.";

export interface ImportedSource {
  kind: "imported";
  title: string;
  players: number;
  stack: number;
  ante: number;
  rake: { percent: number; cap: number };
  decision: (line: readonly number[]) => Promise<PreflopDecision>;
  reachAt: (line: readonly number[]) => Promise<ReachRecord>;
  /** Where a line that closes the betting ends: as the engine's answer, so the flop panel reads both alike. */
  line: (line: readonly number[]) => Promise<LineEnd>;
}

type Indexed = { move: SolutionMove; index: number };

/** A node's moves in the engine's order, each with its index in the file's order. */
const ordered = (node: SolutionNode): Indexed[] =>
  orderMoves(node.moves.map((move, index) => ({ kind: move.kind, amount: move.amount, move, index })));

function childKind(next: SolutionNode, stacks: readonly number[]): ChildKind {
  if (next.seat >= 0) return "decision";
  if (next.live.filter(Boolean).length < 2) return "fold";
  if (next.live.some((l, s) => l && (next.invested[s] ?? 0) >= (stacks[s] ?? 0) - 1e-9)) return "allin";
  return "flop";
}

export function importedSource(solution: PreflopSolution, table: ClassTable, name: string): ImportedSource {
  const n = solution.seats.length;
  const C = table.count;
  const smallest = Math.min(...solution.stacks);
  const stackText = String(Math.round(smallest * 100) / 100);
  // Each engine class's row in the save's own class table.
  const own = monkerClasses();
  const rows = new Uint16Array(C);
  for (let c = 0; c < C; c++) rows[c] = own.lookup(Array.from(table.cards.subarray(4 * c, 4 * c + 4))).row;

  /** The nodes along the line (root first) and the file index of each step's move. */
  const walk = (line: readonly number[]) => {
    const nodes = [solution.root];
    const steps: number[] = [];
    let node = solution.root;
    for (const i of line) {
      const m = node.seat >= 0 ? ordered(node)[i] : undefined;
      if (!m) throw new Error(NO_SUCH_LINE);
      steps.push(m.index);
      node = m.move.next;
      nodes.push(node);
    }
    return { nodes, steps, end: node };
  };

  /** Per page seat, over the engine's classes: the product of the seat's own move frequencies along the line. */
  const reachOf = (nodes: SolutionNode[], steps: number[]): Float32Array[] => {
    const out = Array.from({ length: n }, () => new Float32Array(C).fill(1));
    steps.forEach((m, k) => {
      const node = nodes[k];
      if (!node) return;
      const seatReach = out[pageSeat(node.seat, n)];
      if (!seatReach) return;
      for (let c = 0; c < C; c++) seatReach[c] = (seatReach[c] ?? 0) * solution.frequency(node, m, rows[c] ?? 0);
    });
    return out;
  };

  const commitOf = (node: SolutionNode): number[] => {
    const commit = new Array<number>(n).fill(0);
    node.invested.forEach((v, k) => (commit[pageSeat(k, n)] = Math.round(v * 100)));
    return commit;
  };

  return {
    kind: "imported",
    title: `${name}, ${n === 2 ? "heads-up" : `${n}-max`} ${stackText} bb`,
    players: n,
    stack: Math.round(smallest * 100),
    ante: Math.round(solution.ante * 100),
    rake: { percent: solution.rakePct, cap: solution.rakeCap },
    async decision(line) {
      const { nodes, steps, end } = walk(line);
      if (end.seat < 0) throw new Error(NOT_A_DECISION);
      await solution.prepare(nodes.filter((x) => x.seat >= 0));
      const moves = ordered(end);
      const A = moves.length;
      const player = pageSeat(end.seat, n);
      const reach = reachOf(nodes, steps)[player] ?? new Float32Array(C);
      const strategy = new Float32Array(A * C);
      const sums = new Array<number>(A).fill(0);
      let combos = 0;
      for (let c = 0; c < C; c++) {
        let total = 0;
        for (let a = 0; a < A; a++) {
          const f = solution.frequency(end, moves[a]?.index ?? 0, rows[c] ?? 0);
          strategy[a * C + c] = f;
          total += f;
        }
        for (let a = 0; a < A; a++) strategy[a * C + c] = total > 0 ? (strategy[a * C + c] ?? 0) / total : 1 / A;
        const w = (reach[c] ?? 0) * (table.size[c] ?? 0);
        combos += w;
        for (let a = 0; a < A; a++) sums[a]! += w * (strategy[a * C + c] ?? 0);
      }
      const overall = sums.map((x) => (combos > 0 ? x / combos : 0));
      const commit = commitOf(end);
      return {
        player,
        labels: moves.map((m) => moveLabel(m.move)),
        commit,
        children: moves.map((m) => childKind(m.move.next, solution.stacks)),
        combos,
        overall,
        current: overall,
        strategy,
        reach,
        values: new Float32Array(C).fill(NaN),
        actionValues: null,
      };
    },
    async reachAt(line) {
      const { nodes, steps, end } = walk(line);
      await solution.prepare(nodes.filter((x) => x.seat >= 0));
      const live: number[] = [];
      end.live.forEach((l, k) => l && live.push(pageSeat(k, n)));
      return {
        player: end.seat >= 0 ? pageSeat(end.seat, n) : -1,
        live: live.sort((a, b) => a - b),
        commit: commitOf(end),
        reach: reachOf(nodes, steps),
      };
    },
    async line(line) {
      if (line.length === 0) throw new Error(NOT_CLOSED);
      const { nodes, steps, end } = walk(line);
      const kind = childKind(end, solution.stacks);
      if (kind === "decision") throw new Error(NOT_CLOSED);
      await solution.prepare(nodes.filter((x) => x.seat >= 0));
      const live: number[] = [];
      end.live.forEach((l, k) => l && live.push(pageSeat(k, n)));
      live.sort((a, b) => a - b);
      const reach = reachOf(nodes, steps);
      return { kind, live, commit: commitOf(end), reach: live.map((s) => reach[s] ?? new Float32Array(C)) };
    },
  };
}
