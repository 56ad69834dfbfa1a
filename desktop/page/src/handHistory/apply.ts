// A hand's spot taken into the Postflop draft: board, pot, stack and names;
// the ranges only when kept ranges came with it.
import { completeDraft, type Draft } from "../core/spot";
import type { HandSpot } from "./spot";

export function draftFromHandSpot(draft: Draft, spot: HandSpot, ranges: readonly [string, string] | null): Draft {
  // A hand's spot is heads-up: a third player of the draft goes.
  const { third: _third, ...rest } = draft;
  return completeDraft({
    ...rest,
    players: 2,
    board: spot.board,
    pot: spot.pot,
    stack: spot.stack,
    names: [...spot.names],
    situation: null,
    ranges: ranges ? [...ranges] : draft.ranges,
  });
}
