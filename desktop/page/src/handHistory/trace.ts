// A hand's own line followed through a solve: each step matched to the
// solve's action of that kind (bets to the nearest size) or its dealt card,
// until the solve's tree parts from the hand.
import type { NodeRecord, Path } from "../solver/protocol";
import { actionInfos, dealtText, readMeta, type NodeMeta, type TrailStep } from "../postflop/node";
import { cardSymbol, type HandSpot, type LineStep } from "./spot";

export interface TracePoint {
  path: Path;
  trail: TrailStep[];
}

export interface HandTrace {
  /** Where each followed step is played, the root first; one more than the steps matched. */
  points: TracePoint[];
  /** Per matched step, the solve's action label (empty for a card). */
  labels: string[];
  /** Why the solve parts from the hand, when it does. */
  reason: string | null;
}

export type StepMatch = { step: number; trail: TrailStep; label: string } | { reason: string };

const KIND_WORDS = { fold: "fold", check: "check", call: "call" } as const;

/** The solve's step for one line step at a node, or why there is none. */
export function matchStep(meta: NodeMeta, step: LineStep, names: readonly string[]): StepMatch {
  if (step.kind === "card") {
    const card = cardSymbol(step.card);
    if (meta.kind !== "chance") return { reason: `The solve has no card to deal here, so the ${card} cannot follow.` };
    if (!meta.dealable.includes(step.card)) return { reason: `The ${card} cannot come here in the solve.` };
    return { step: -(step.card + 1), trail: { text: dealtText(step.card, meta.board.length) }, label: "" };
  }
  const who = names[step.player] ?? "";
  if (meta.kind !== "decision") return { reason: "The hand is over here in the solve: its bet sizes ended the betting sooner." };
  if (meta.player !== step.player) return { reason: `It is ${names[meta.player] ?? ""}'s turn here in the solve, not ${who}'s.` };
  const infos = actionInfos(meta);
  let index = -1;
  if (step.act === "fold" || step.act === "check" || step.act === "call") {
    index = meta.actions.findIndex((a) => a.kind === step.act);
    if (index < 0) return { reason: `${who} cannot ${KIND_WORDS[step.act]} here in the solve.` };
  } else {
    const earlier = (meta.commit[meta.player] ?? 0) - (meta.streetCommit[meta.player] ?? 0);
    const sizes = meta.actions.map((a, i) => ({ i, kind: a.kind, to: a.amount / 100 })).filter((a) => a.kind === "bet" || a.kind === "raise");
    if (sizes.length === 0) return { reason: `The solve has no bet or raise for ${who} here.` };
    const allIn = step.allIn ? sizes.find((a) => earlier + a.to >= meta.stack - 1e-9) : undefined;
    let best = sizes[0]!;
    for (const a of sizes) if (Math.abs(a.to - step.to) < Math.abs(best.to - step.to)) best = a;
    index = (allIn ?? best).i;
  }
  const info = infos[index]!;
  return { step: index, trail: { text: info.label, player: meta.player, color: info.color }, label: info.label };
}

/** Follows the spot's line from the root through the solve, viewing each node on the way. */
export async function traceHand(view: (path: Path) => Promise<NodeRecord>, spot: HandSpot): Promise<HandTrace> {
  const points: TracePoint[] = [{ path: [], trail: [] }];
  const labels: string[] = [];
  let at = points[0]!;
  try {
    for (const step of spot.line) {
      const meta = readMeta((await view(at.path)).meta);
      const match = matchStep(meta, step, spot.names);
      if ("reason" in match) return { points, labels, reason: match.reason };
      at = { path: [...at.path, match.step], trail: [...at.trail, match.trail] };
      points.push(at);
      labels.push(match.label);
    }
  } catch (e) {
    return { points: [points[0]!], labels: [], reason: e instanceof Error ? e.message : String(e) };
  }
  return { points, labels, reason: null };
}

/** The hero holds cards that no hand of the hero's range in the solve holds. */
export function heroOutsideRange(spot: HandSpot, hands: readonly Uint8Array[]): boolean {
  if (spot.hero === null || !spot.heroCards || spot.heroCards.length !== 4) return false;
  const want = new Uint8Array(52);
  for (const c of spot.heroCards) want[c] = 1;
  const list = hands[spot.hero];
  if (!list) return true;
  // Hands hold four different cards, so four cards all among the hero's are the hero's hand.
  for (let h = 0; h + 4 <= list.length; h += 4) {
    if (want[list[h]!] && want[list[h + 1]!] && want[list[h + 2]!] && want[list[h + 3]!]) return false;
  }
  return true;
}
