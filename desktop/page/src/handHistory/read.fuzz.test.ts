// Damaged hand histories: flipped bytes, cut, dropped, repeated and swapped
// lines must give a readable hand whose spots hold finite amounts, or one of
// the reader's sentences, never another error.
import { expect, it } from "vitest";
import { mutateBytes } from "../mutateBytes";
import { seededRandom } from "../seededRandom";
import { CO_VS_BB, ENDS_PREFLOP, GG_THREE_BET, MISSED_BLINDS, NINE_HANDED, THREE_SEE_THE_FLOP, WINAMAX_ANTES } from "./fixtures";
import { NOT_A_HAND_HISTORY, splitHands } from "./read";
import { availableStreets, spotFromHand, stepText } from "./spot";

const SENTENCES = [
  /^This is a hold'em hand\. Quorvanta solves pot-limit Omaha\.$/,
  /^This is five- or six-card Omaha\. Quorvanta solves four-card pot-limit Omaha\.$/,
  /^This is Omaha hi-lo\. Quorvanta solves high-only pot-limit Omaha\.$/,
  /^This is not a pot-limit Omaha hand\.$/,
  /^The hand lists fewer than two players\.$/,
  /^The (flop|turn|river) cannot be read: /,
  /^The (flop|turn|river) comes out of order\.$/,
  /^.* holds \d+ cards\. Quorvanta solves four-card pot-limit Omaha\.$/,
  /^This move cannot be read: /,
  /^The big blind cannot be read from this hand\.$/,
];

function mutateLines(text: string, next: () => number): string {
  const lines = text.split("\n");
  const at = Math.floor(next() * lines.length);
  const kind = next();
  if (kind < 0.33) lines.splice(at, 1);
  else if (kind < 0.66) lines.splice(at, 0, lines[Math.floor(next() * lines.length)]!);
  else {
    const other = Math.floor(next() * lines.length);
    [lines[at], lines[other]] = [lines[other]!, lines[at]!];
  }
  return lines.join("\n");
}

it("damaged hands read as a hand with finite spots or as a sentence", () => {
  const next = seededRandom(20261214);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const fixtures = [CO_VS_BB, GG_THREE_BET, WINAMAX_ANTES, NINE_HANDED, THREE_SEE_THE_FLOP, ENDS_PREFLOP, MISSED_BLINDS];
  const seen = { hands: 0, errors: 0 };
  for (let round = 0; round < 3000; round++) {
    const original = fixtures[round % fixtures.length]!;
    const text = next() < 0.5
      ? decoder.decode(mutateBytes(encoder.encode(original), next, 200, 200))
      : mutateLines(mutateLines(original, next), next);
    for (const entry of splitHands(text)) {
      if ("error" in entry) {
        seen.errors++;
        if (entry.error !== NOT_A_HAND_HISTORY && !SENTENCES.some((s) => s.test(entry.error))) expect.fail(`${entry.error}\n${text}`);
        continue;
      }
      seen.hands++;
      for (const s of availableStreets(entry.hand)) {
        const spot = spotFromHand(entry.hand, s, 2);
        const amounts = [spot.pot, spot.stack, ...spot.line.flatMap((l) => (l.kind === "move" ? [l.to] : []))];
        if (!amounts.every(Number.isFinite) || !(spot.stack > 0)) expect.fail(`${JSON.stringify(amounts)}\n${text}`);
        spot.line.forEach((l) => stepText(l, spot.names));
      }
    }
  }
  expect(seen.hands).toBeGreaterThan(500);
  expect(seen.errors).toBeGreaterThan(100);
});
