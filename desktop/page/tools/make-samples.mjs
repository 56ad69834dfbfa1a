// Writes the example spot's two ranges, public/samples/example-oop.txt and
// example-ip.txt: plausible ranges for the turn QsJd8h7h (pot 54, stack 108)
// after the flop was bet and called. Deterministic: the same files every run.
//
// Each hand gets a score from what it holds on this turn (made hands, the
// heart draw, straight draws) and a little of its own shape; each player
// keeps the best hands by a score of its own, the first player the tighter
// range. Weights are per cent: the core at 100, the rest mixed lower.
//
// Usage: node tools/make-samples.mjs
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const RANKS = "23456789TJQKA";
const SUITS = "cdhs";
const BOARD = ["Qs", "Jd", "8h", "7h"].map((c) => RANKS.indexOf(c[0]) * 4 + SUITS.indexOf(c[1]));
const SIZES = { oop: 14_728, ip: 27_089 };
const HEART = 2;

const rank = (c) => c >> 2;
const suit = (c) => c & 3;
const text = (c) => RANKS[rank(c)] + SUITS[suit(c)];

const boardRanks = new Set(BOARD.map(rank));
// Straight windows by their ranks, the wheel's ace as 12.
const windows = [[12, 0, 1, 2, 3]];
for (let low = 0; low <= 8; low++) windows.push([low, low + 1, low + 2, low + 3, low + 4]);

function straightOuts(hand) {
  const ranks = [...new Set(hand.map(rank))];
  const pairs = [];
  for (let i = 0; i < ranks.length; i++) for (let j = i + 1; j < ranks.length; j++) pairs.push([ranks[i], ranks[j]]);
  const makes = (extra) =>
    windows.some((w) => pairs.some(([a, b]) => w.includes(a) && w.includes(b) && w.filter((r) => r !== a && r !== b).every((r) => boardRanks.has(r) || r === extra)));
  if (makes(-1)) return { made: true, outs: 0 };
  let outs = 0;
  for (let r = 0; r < 13; r++) if (!boardRanks.has(r) && makes(r)) outs += 4 - hand.filter((c) => rank(c) === r).length;
  return { made: false, outs };
}

/** What the hand holds on this turn, as points. */
function boardScore(hand) {
  const counts = new Array(13).fill(0);
  for (const c of hand) counts[rank(c)]++;
  const { made, outs } = straightOuts(hand);
  const hearts = hand.filter((c) => suit(c) === HEART);
  let s = 0;
  if (made) s += 100;
  const sets = [10, 9, 6, 5].filter((r) => counts[r] >= 2);
  if (sets.length) s += sets[0] === 10 ? 95 : 88;
  const paired = [10, 9, 6, 5].filter((r) => counts[r] >= 1);
  if (!sets.length && paired.length >= 2) s += paired[0] === 10 && paired[1] === 9 ? 75 : 62;
  else if (!sets.length && paired.length === 1) s += paired[0] === 10 ? 30 : paired[0] === 9 ? 22 : 14;
  if (!paired.length && (counts[12] >= 2 || counts[11] >= 2)) s += 34;
  if (hearts.length >= 2) s += hearts.some((c) => rank(c) === 12) ? 40 : hearts.some((c) => rank(c) === 11) ? 30 : 20;
  if (!made) s += Math.min(outs, 20) * 2.5;
  return s;
}

/** The hand's own shape: high cards, suits held twice, cards close together. */
function shapeScore(hand) {
  const suitCounts = [0, 0, 0, 0];
  for (const c of hand) suitCounts[suit(c)]++;
  const suited = suitCounts.filter((n) => n === 2).length;
  const ranks = hand.map(rank).sort((a, b) => b - a);
  const gaps = ranks[0] - ranks[3];
  return ranks.reduce((n, r) => n + r, 0) / 4 + suited * 4 + Math.max(0, 8 - gaps);
}

// A fixed hash per hand, to break ties and mix the weights without randomness.
function hash(hand) {
  let h = 2166136261;
  for (const c of hand) h = Math.imul(h ^ (c + 1), 16777619);
  return ((h >>> 0) % 10_000) / 10_000;
}

const live = [];
for (let c = 0; c < 52; c++) if (!BOARD.includes(c)) live.push(c);
const hands = [];
for (let a = 0; a < live.length; a++)
  for (let b = a + 1; b < live.length; b++)
    for (let c = b + 1; c < live.length; c++)
      for (let d = c + 1; d < live.length; d++) {
        const hand = [live[d], live[c], live[b], live[a]];
        hands.push({ hand, board: boardScore(hand), shape: shapeScore(hand), h: hash(hand) });
      }

function range(size, shapeWeight, mix) {
  const ranked = hands
    .map((x) => ({ ...x, score: x.board + shapeWeight * x.shape + x.h }))
    .sort((x, y) => y.score - x.score);
  return ranked
    .slice(0, size)
    .map((x, i) => {
      const core = i < size * 0.45;
      const weight = core ? 100 : x.h < mix ? 25 : x.h < 2 * mix ? 50 : 75;
      return `${x.hand.map(text).join("")}@${weight}`;
    })
    .join(",");
}

const out = fileURLToPath(new URL("../public/samples/", import.meta.url));
writeFileSync(`${out}example-oop.txt`, range(SIZES.oop, 0.8, 0.2) + "\n");
writeFileSync(`${out}example-ip.txt`, range(SIZES.ip, 1.4, 0.25) + "\n");
