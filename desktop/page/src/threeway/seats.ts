import { playerNames } from "../core/cards";
import type { Draft } from "../core/spot";

/** The third player's range text of a draft: stored as text or as {name, range}. */
export function thirdOf(draft: Record<string, unknown>): { name: string; range: string } {
  const t = draft.third;
  if (typeof t === "string") return { name: "", range: t };
  if (typeof t === "object" && t !== null) {
    const r = t as Record<string, unknown>;
    return { name: typeof r.name === "string" ? r.name : "", range: typeof r.range === "string" ? r.range : "" };
  }
  return { name: "", range: "" };
}

/** Seat names of a draft: three for a three-player spot ("OOP", "MP", "IP" by default), else two. */
export function seatNames(draft: Draft | null | undefined): string[] {
  if (!draft) return playerNames([]);
  if (draft.players !== 3) return playerNames(draft.names);
  return playerNames([draft.names[0] ?? "", draft.names[1] ?? "", thirdOf(draft).name]);
}
