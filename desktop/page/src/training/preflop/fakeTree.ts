// A small preflop tree for tests: blinds of 0.5 and 1 bb, every raise to three
// times the bet, at most three raises. Each decision offers fold (or check),
// call and a raise while one is left, with fixed shares, over a tiny class table.
import type { ChildKind, ClassTable, PreflopDecision } from "../../preflop/engine";

export const FAKE_TABLE: ClassTable = {
  count: 4,
  // AsAhKsKh, QdJd9c8c, 7s6h5d4c, 3s3h2d2c (card = 4 x rank + suit; club 0, diamond 1, heart 2, spade 3).
  cards: new Uint8Array([51, 50, 47, 46, 41, 37, 28, 24, 23, 18, 13, 8, 7, 6, 1, 0]),
  size: new Uint8Array([12, 24, 24, 6]),
};

interface State {
  commit: number[];
  folded: boolean[];
  toAct: number;
  waiting: Set<number>;
  raises: number;
}

function start(n: number): State {
  const commit = new Array<number>(n).fill(0);
  commit[n - 2]! += 50;
  commit[n - 1]! += 100;
  return { commit, folded: new Array<boolean>(n).fill(false), toAct: 0, waiting: new Set(Array.from({ length: n }, (_, i) => i)), raises: 0 };
}

function labels(s: State): string[] {
  const top = Math.max(...s.commit);
  const facing = s.commit[s.toAct]! < top;
  const out = facing ? ["Fold", "Call"] : ["Check"];
  if (s.raises < 3) out.push(`Raise ${(3 * top) / 100}`);
  return out;
}

/** Applies an action; the kind of what follows. */
function apply(s: State, label: string): ChildKind {
  const n = s.commit.length;
  const top = Math.max(...s.commit);
  const me = s.toAct;
  if (label === "Fold") s.folded[me] = true;
  else if (label === "Call") s.commit[me] = top;
  else if (label.startsWith("Raise")) {
    s.commit[me] = 3 * top;
    s.raises++;
    s.waiting = new Set(Array.from({ length: n }, (_, i) => i).filter((i) => !s.folded[i] && i !== me));
  }
  s.waiting.delete(me);
  if (s.folded.filter((f) => !f).length < 2) return "fold";
  if (s.waiting.size === 0) return "flop";
  for (let k = 1; k <= n; k++) {
    const next = (me + k) % n;
    if (s.waiting.has(next)) {
      s.toAct = next;
      return "decision";
    }
  }
  return "flop";
}

const SHARES: Record<string, number> = { Fold: 0.5, Check: 0.6, Call: 0.2 };

/** The decision at a line of an n-player fake tree; fails like a source for a line it lacks. */
export function fakeDecision(n: number, line: readonly number[], withValues = true): PreflopDecision {
  const s = start(n);
  for (const i of line) {
    const l = labels(s)[i];
    if (l === undefined || apply(s, l) !== "decision") throw new Error("There is no such line.");
  }
  const ls = labels(s);
  const children = ls.map((l) => {
    const copy: State = { ...s, commit: s.commit.slice(), folded: s.folded.slice(), waiting: new Set(s.waiting) };
    return apply(copy, l);
  });
  const raw = ls.map((l) => SHARES[l] ?? 0.3);
  const sum = raw.reduce((a, b) => a + b, 0);
  const overall = raw.map((x) => x / sum);
  const C = FAKE_TABLE.count;
  const A = ls.length;
  const strategy = new Float32Array(A * C);
  const actionValues = new Float32Array(A * C);
  for (let c = 0; c < C; c++) for (let a = 0; a < A; a++) {
    strategy[a * C + c] = overall[a]!;
    actionValues[a * C + c] = a === A - 1 ? c / 10 : -a / 10;
  }
  return {
    player: s.toAct,
    labels: ls,
    commit: s.commit.slice(),
    children,
    combos: null,
    overall,
    current: overall,
    strategy,
    reach: new Float32Array(C).fill(1),
    values: new Float32Array(C).fill(NaN),
    actionValues: withValues ? actionValues : null,
  };
}

/** A fetch over the fake tree that counts its requests. */
export function fakeSource(n: number) {
  const fetch = (line: readonly number[]) => {
    fetch.calls++;
    try {
      return Promise.resolve(fakeDecision(n, line));
    } catch (e) {
      return Promise.reject(e);
    }
  };
  fetch.calls = 0;
  return fetch;
}
