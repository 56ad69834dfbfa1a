// Reads a three-way solve into the page's node record, in chips, so the study
// views made for heads-up solves show three-player solves unchanged.
import { parseCards } from "../core/cards";
import type { SpotDescription } from "../core/spot";
import type { NodeRecord, Path } from "../solver/protocol";
import { valuesFromHere } from "../solver/values";
import { pathKey, splitPath, threeWayConfig } from "./config";
import type { EngineNode, NodeSource } from "./engine";

export const PLAYERS = 3;

export interface Shape {
  player: number;
  labels: string[];
  children: string[];
}

/** A decision's actions from its labels; bet and raise amounts in hundredths of a chip. */
export function actionsOf(labels: readonly string[], bigBlind: number): { kind: string; amount: number }[] {
  return labels.map((label) => {
    if (label === "Fold") return { kind: "fold", amount: 0 };
    if (label === "Check") return { kind: "check", amount: 0 };
    if (label === "Call") return { kind: "call", amount: 0 };
    const blank = label.indexOf(" ");
    const word = blank < 0 ? label : label.slice(0, blank);
    const bb = blank < 0 ? NaN : Number(label.slice(blank + 1));
    return { kind: word === "Bet" ? "bet" : "raise", amount: Number.isFinite(bb) ? Math.round(bb * 100 * bigBlind) : 0 };
  });
}

/** Values in big blinds to chips; a value that is not finite reads as NaN. */
function chipValues(values: Float32Array, bigBlind: number): Float32Array {
  const out = new Float32Array(values.length);
  for (let i = 0; i < values.length; i++) {
    const v = values[i] ?? NaN;
    out[i] = Number.isFinite(v) ? v * bigBlind : NaN;
  }
  return out;
}

/** The path up to and including its last dealt card. */
function streetStart(path: Path): Path {
  let end = 0;
  path.forEach((step, i) => {
    if (step < 0) end = i + 1;
  });
  return path.slice(0, end);
}

const ones = (n: number) => new Float32Array(n).fill(1);

export class ThreeWayReader {
  private readonly shapes = new Map<string, Shape>();
  private readonly starts = new Map<string, Promise<number[]>>();
  private readonly share: number;
  private readonly dead: number;
  private readonly board: number[];

  constructor(
    readonly spot: SpotDescription,
    private readonly source: NodeSource,
  ) {
    const pot = threeWayConfig(spot).pot;
    this.share = Math.floor(pot / PLAYERS);
    this.dead = pot - PLAYERS * this.share;
    this.board = parseCards(spot.board) ?? [];
  }

  private chips(hundredths: number): number {
    return (this.spot.bigBlind * hundredths) / 100;
  }

  async node(path: Path): Promise<EngineNode> {
    const { actions, cards } = splitPath(path);
    const answer = await this.source.node(actions, cards);
    const key = pathKey(path);
    this.shapes.set(key, { player: answer.player, labels: answer.labels, children: answer.children });
    // A street's first node gives that street's starting commitments too.
    if (streetStart(path).length === path.length && !this.starts.has(key)) this.starts.set(key, Promise.resolve(answer.commit));
    return answer;
  }

  async shape(path: Path): Promise<Shape> {
    return this.shapes.get(pathKey(path)) ?? (await this.node(path));
  }

  /** The commitments at the start of the path's street: at the path up to its last dealt card. */
  streetBegan(path: Path): Promise<number[]> {
    const key = pathKey(streetStart(path));
    let found = this.starts.get(key);
    if (!found) {
      found = this.node(streetStart(path)).then((n) => n.commit);
      this.starts.set(key, found);
      // A failed read is not kept, so the next view asks again.
      found.catch(() => this.starts.delete(key));
    }
    return found;
  }

  private meta(path: Path, commit: number[], began: number[], fields: Record<string, unknown>): Record<string, unknown> {
    const board = [...this.board, ...path.filter((s) => s < 0).map((s) => -s - 1)];
    return {
      street: Math.max(0, board.length - 3),
      board,
      pot: this.chips(commit.reduce((a, b) => a + b, 0) + this.dead),
      commit: commit.map((c) => this.chips(c - this.share)),
      streetCommit: commit.map((c, i) => this.chips(Math.max(0, c - (began[i] ?? 0)))),
      stack: this.spot.stack,
      aimable: false,
      ...fields,
    };
  }

  async view(path: Path): Promise<NodeRecord> {
    const { actions, cards } = splitPath(path);
    const last = path[path.length - 1];
    if (last !== undefined && last >= 0) {
      const parentPath = path.slice(0, -1);
      const parentShape = await this.shape(parentPath);
      const kind = parentShape.children[last];
      if (kind !== "decision") return this.ending(path, parentPath, kind ?? "showdown", last);
    }
    const [node, seats] = await Promise.all([this.node(path), this.source.seats(actions, cards)]);
    const began = await this.streetBegan(path);
    const h = node.hands;
    const seatOf = (p: number) =>
      p === node.player ? { reach: node.reach, values: node.values, scores: node.scores } : (seats[p] ?? { reach: new Float32Array(0), values: new Float32Array(0), scores: new Uint32Array(0) });
    const per = [0, 1, 2].map(seatOf);
    const aim = node.aim;
    const meta = this.meta(path, node.commit, began, {
      kind: "decision",
      player: node.player,
      nuts: node.nuts,
      locked: node.locked > 0 && node.locked >= h,
      aim,
      aimBase: node.aimBase,
      profiled: aim.length > 0,
      actions: actionsOf(node.labels, this.spot.bigBlind),
      dealable: [],
    });
    return valuesFromHere({
      path: [...path],
      meta,
      reach: per.map((s) => s.reach),
      mass: per.map((s) => ones(s.reach.length)),
      ev: per.map((s) => chipValues(s.values, this.spot.bigBlind)),
      score: per.map((s) => s.scores),
      strategy: node.strategy,
      actionEv: new Float32Array(node.labels.length * h).fill(NaN),
      lockedHands: node.lockedHands ?? new Uint8Array(h),
    });
  }

  /** A chance node, a fold or a showdown: the parent's facts, the seats' ranges at the path. */
  private async ending(path: Path, parentPath: Path, kind: string, action: number): Promise<NodeRecord> {
    const { actions, cards } = splitPath(path);
    const [parent, began, seats] = await Promise.all([this.node(parentPath), this.streetBegan(parentPath), this.source.seats(actions, cards)]);
    const commit = [...parent.commit];
    if (parent.labels[action] === "Call") commit[parent.player] = Math.max(...commit);
    const chance = kind === "card";
    const meta = this.meta(path, commit, began, {
      kind: chance ? "chance" : kind === "fold" ? "fold" : "showdown",
      player: parent.player,
      nuts: parent.nuts,
      locked: false,
      aim: [],
      aimBase: [],
      profiled: false,
      actions: [],
      dealable: [],
    });
    if (chance) {
      const seen = new Set(meta.board as number[]);
      meta.dealable = Array.from({ length: 52 }, (_, c) => c).filter((c) => !seen.has(c));
    }
    return valuesFromHere({
      path: [...path],
      meta,
      reach: seats.map((s) => s.reach),
      mass: seats.map((s) => ones(s.reach.length)),
      ev: seats.map((s) => chipValues(s.values, this.spot.bigBlind)),
      score: seats.map((s) => s.scores),
      strategy: new Float32Array(0),
      actionEv: new Float32Array(0),
      lockedHands: new Uint8Array(0),
    });
  }
}
