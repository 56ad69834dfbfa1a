// The calculator's work on one thread, as one equity worker does it.
// Run: npx vitest bench --run src/equity
import { bench, describe } from "vitest";
import { readInputs } from "./inputs";
import { ExactRun, SampledRun, seededRandom, type EquityJob } from "./methods";

const job = (board: string, players: string[]): EquityJob => {
  const read = readInputs(board, "", players);
  if (!read.job) throw new Error("the bench's inputs do not read");
  return read.job;
};

/** Two ranges of 5,000 hands each, drawn from the deck without shared cards inside a hand. */
function rangeText(seed: number): string {
  const random = seededRandom([seed, 1, 2, 3]);
  const hands: string[] = [];
  const seen = new Set<string>();
  while (hands.length < 5_000) {
    const cards = new Set<number>();
    while (cards.size < 4) cards.add(Math.floor(random() * 52));
    const codes = [...cards].sort((a, b) => b - a);
    const text = codes.map((c) => "23456789TJQKA"[c >> 2] + "cdhs"[c & 3]).join("");
    if (!seen.has(text)) {
      seen.add(text);
      hands.push(text);
    }
  }
  return hands.join(",");
}

const flop = job("Qh7s2d", ["AsAhKsKh", "JdTd9c8c"]);
const preflop = job("", ["AsAhKsKh", "JdTd9c8c"]);
const ranges = job("", [rangeText(1), rangeText(2)]);
const DEALS = 100_000;

describe("equity worker, one thread", () => {
  bench("exact: AsAhKsKh vs JdTd9c8c on Qh7s2d, 820 boards", () => {
    const run = new ExactRun(flop);
    while (!run.done) run.chunk();
  }, { iterations: 20, time: 0 });
  bench(`sampled: AsAhKsKh vs JdTd9c8c, no board, ${DEALS.toLocaleString("en-US")} deals`, () => {
    const run = new SampledRun(preflop, seededRandom([1, 2, 3, 4]), false);
    while (run.result().trials < DEALS) run.chunk();
  }, { iterations: 5, time: 0 });
  bench(`sampled: two 5,000-hand ranges, no board, ${DEALS.toLocaleString("en-US")} deals`, () => {
    const run = new SampledRun(ranges, seededRandom([1, 2, 3, 4]), false);
    while (run.result().trials < DEALS) run.chunk();
  }, { iterations: 5, time: 0 });
});

describe("reading the boxes", () => {
  bench("any hand beside one hand on a flop (C(45, 4) = 148,995 hands)", () => void readInputs("Qh7s2d", "", ["AsAhKsKh", ""]), { iterations: 5, time: 0 });
  bench("pattern AA ds", () => void readInputs("", "", ["AA ds", "JdTd9c8c"]), { iterations: 5, time: 0 });
  const paste = rangeText(3);
  bench("a list of 5,000 hands", () => void readInputs("", "", [paste, "JdTd9c8c"]), { iterations: 5, time: 0 });
});
