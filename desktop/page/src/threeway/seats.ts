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

const THREE_SEATS = ["OOP", "MP", "IP"];

/**
 * Seat names of a draft: three for a three-player spot ("OOP", "MP", "IP" by default), else two. Three seats
 * have three names: a name that a later seat bears too gives way to its seat's default, so the two-player
 * "IP" left in the second seat reads "MP" beside the third seat's "IP".
 */
export function seatNames(draft: Draft | null | undefined): string[] {
  if (!draft) return playerNames([]);
  if (draft.players !== 3) return playerNames(draft.names);
  const names = playerNames([draft.names[0] ?? "", draft.names[1] ?? "", thirdOf(draft).name]);
  return names.map((name, seat) => (names.indexOf(name, seat + 1) > seat ? THREE_SEATS[seat] ?? name : name));
}
