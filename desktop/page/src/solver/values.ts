// The engine counts a hand's value from the start of the spot: a fold loses
// the chips its player has put in since then, and a showdown wins the pot the
// spot started with on top. Every value the page shows is what the hand wins
// from the node on instead, so folding now is worth 0 and, without rake, the
// players' range values at a node add up to the node's pot. The two differ by
// the chips the player has already put in since the spot began.
import type { NodeRecord } from "./protocol";

/** An engine value at a node, counted from that node on. */
export function valueFromHere(engineValue: number, putInChips: number): number {
  return engineValue + putInChips;
}

/** Each player's chips put in since the spot began, from a node's meta; 0 where it says nothing usable. */
export function putInChips(meta: Record<string, unknown>, players: number): number[] {
  const commit = Array.isArray(meta.commit) ? (meta.commit as unknown[]) : [];
  return Array.from({ length: players }, (_, p) => {
    const c = commit[p];
    return typeof c === "number" && Number.isFinite(c) ? c : 0;
  });
}

/**
 * Turns a node record's `ev` and `actionEv`, as the engine counts them, into
 * values from the node on; in place, and returns the record. Each record must
 * pass through here exactly once, where it is made.
 */
export function valuesFromHere(node: NodeRecord): NodeRecord {
  const put = putInChips(node.meta, node.ev.length);
  node.ev.forEach((values, p) => {
    const c = put[p] ?? 0;
    for (let i = 0; i < values.length; i++) values[i] = valueFromHere(values[i] ?? NaN, c);
  });
  const actor = node.meta.player;
  if (node.meta.kind === "decision" && typeof actor === "number" && Number.isInteger(actor) && actor >= 0 && actor < put.length) {
    const c = put[actor] ?? 0;
    for (let i = 0; i < node.actionEv.length; i++) node.actionEv[i] = valueFromHere(node.actionEv[i] ?? NaN, c);
  }
  return node;
}
