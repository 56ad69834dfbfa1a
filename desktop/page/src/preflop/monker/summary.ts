// A short, comparable account of what the reader made of a save: the table,
// every decision with its moves, the acting seat's move shares and a hash of
// its range text, or the sentence a refused save gets. The window checks
// compare the account the real web view gives with the one Node gives.
import { type SaveInput, readMonkerSave } from "./readSave";
import { type SolutionNode, moveShares, rangeText, reach } from "./solution";

export interface DecisionSummary {
  line: number[];
  seat: number;
  moves: string[];
  shares: string[];
  rangeHash: string;
}

export type SaveSummary =
  | {
      seats: string[];
      blinds: number[];
      stacks: number[];
      iterations: number;
      decisions: DecisionSummary[];
    }
  | { refusal: string };

/** FNV-1a over the text's UTF-16 units: the same in every engine, no secure context needed. */
function textHash(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return `${text.length}:${h.toString(16).padStart(8, "0")}`;
}

export async function summarizeSave(input: SaveInput): Promise<SaveSummary> {
  let solution;
  try {
    solution = await readMonkerSave(input);
  } catch (e) {
    return { refusal: e instanceof Error ? e.message : String(e) };
  }
  const found: [number[], SolutionNode][] = [];
  const pending: [number[], SolutionNode][] = [[[], solution.root]];
  for (let next = pending.pop(); next; next = pending.pop()) {
    const [line, node] = next;
    if (node.seat < 0) continue;
    found.push(next);
    for (let m = node.moves.length - 1; m >= 0; m--) {
      const move = node.moves[m];
      if (move) pending.push([[...line, m], move.next]);
    }
  }
  await solution.prepare(found.map(([, node]) => node));
  const decisions = found.map(([line, node]): DecisionSummary => {
    const seatReach = reach(solution, line)[node.seat] ?? new Float64Array();
    return {
      line,
      seat: node.seat,
      moves: node.moves.map((m) => `${m.kind} ${m.amount}`),
      shares: moveShares(solution, node, seatReach).map((s) => s.toFixed(9)),
      rangeHash: textHash(rangeText(seatReach)),
    };
  });
  const { seats, blinds, stacks, iterations } = solution;
  return { seats, blinds, stacks, iterations, decisions };
}
