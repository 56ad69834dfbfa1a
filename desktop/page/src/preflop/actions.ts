// The vocabulary of preflop actions shared by every view and by both decision
// sources: the order of a node's moves, their labels, and the text and colour
// an action is shown with.

export interface ActionLook {
  text: string;
  color: string;
}

export const ACTION_COLORS = { fold: "#5b8def", passive: "#35c98a", allin: "#8b5cf6", raise: "#ee4c5e" } as const;

/**
 * How an action label is shown. A raise label is the total put in less the
 * ante, and the stack holds the ante, so the ante goes back on before the
 * raise is compared with the stack: otherwise an all-in with antes would read
 * "Raise to 99".
 */
export function describeAction(label: string, stackHundredths: number, anteHundredths = 0): ActionLook {
  if (label === "Fold") return { text: "Fold", color: ACTION_COLORS.fold };
  if (label === "Call" || label === "Check") return { text: label, color: ACTION_COLORS.passive };
  const r = Number(label.slice(label.indexOf(" ") + 1));
  if (r * 100 + anteHundredths >= stackHundredths - 0.5) return { text: "All-in", color: ACTION_COLORS.allin };
  return { text: `Raise to ${r}`, color: ACTION_COLORS.raise };
}

export type MoveKind = "fold" | "check" | "call" | "raise" | "allin";

export interface MoveLike {
  kind: MoveKind;
  amount: number;
}

const KIND_ORDER: Record<MoveKind, number> = { fold: 0, check: 1, call: 1, raise: 2, allin: 3 };

/** Fold, then check and call, then raises by size, then all-in; ties keep their order. */
export function orderMoves<T extends MoveLike>(moves: readonly T[]): T[] {
  return moves
    .map((m, i) => ({ m, i }))
    .sort((a, b) => KIND_ORDER[a.m.kind] - KIND_ORDER[b.m.kind] || (a.m.kind === "raise" || a.m.kind === "allin" ? a.m.amount - b.m.amount : 0) || a.i - b.i)
    .map((x) => x.m);
}

/** "Fold", "Check", "Call", or "Raise <amount to two decimals>" for raises and all-ins alike. */
export function moveLabel(m: MoveLike): string {
  if (m.kind === "fold") return "Fold";
  if (m.kind === "check") return "Check";
  if (m.kind === "call") return "Call";
  return `Raise ${Math.round(m.amount * 100) / 100}`;
}

/** The move a label on screen stands for in another tree: same kind, or the nearest raise (the first of equally near). */
export function matchMove<T extends MoveLike>(label: string, moves: readonly T[]): T | null {
  if (label === "Fold" || label === "Check" || label === "Call") return moves.find((m) => m.kind === label.toLowerCase()) ?? null;
  const x = Number(label.slice(label.indexOf(" ") + 1));
  let best: T | null = null;
  for (const m of moves)
    if ((m.kind === "raise" || m.kind === "allin") && (best === null || Math.abs(m.amount - x) < Math.abs(best.amount - x))) best = m;
  return best;
}

/**
 * The moves several labels on screen stand for, one move at most per label and
 * one label at most per move (the index into `moves`, or -1). Fold, check and
 * call match their kind; raises pair up nearest first, so two raises on
 * screen never both take the other tree's one raise and count it twice. Pairs
 * equally near keep the order of the labels, then of the moves.
 */
export function matchMoves(labels: readonly string[], moves: readonly MoveLike[]): number[] {
  const out = labels.map(() => -1);
  const taken = new Set<number>();
  const pairs: { label: number; move: number; distance: number }[] = [];
  labels.forEach((label, a) => {
    if (label === "Fold" || label === "Check" || label === "Call") {
      const m = moves.findIndex((x, i) => x.kind === label.toLowerCase() && !taken.has(i));
      if (m >= 0) {
        out[a] = m;
        taken.add(m);
      }
      return;
    }
    const x = Number(label.slice(label.indexOf(" ") + 1));
    moves.forEach((m, i) => {
      if (m.kind === "raise" || m.kind === "allin") pairs.push({ label: a, move: i, distance: Math.abs(m.amount - x) });
    });
  });
  pairs.sort((p, q) => p.distance - q.distance || p.label - q.label || p.move - q.move);
  for (const p of pairs) {
    if (out[p.label] !== -1 || taken.has(p.move)) continue;
    out[p.label] = p.move;
    taken.add(p.move);
  }
  return out;
}

/** A saved solution's seat (small blind, big blind, then from the first to act) as the page's seat. */
export const pageSeat = (k: number, players: number): number => (players === 2 ? k : k === 0 ? players - 2 : k === 1 ? players - 1 : k - 2);
