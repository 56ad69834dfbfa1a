// The range box's read-back on every keystroke over the example's larger
// range (27,089 hands), and the range builder over every hand off a board.
import { readFileSync } from "node:fs";
import { bench, describe } from "vitest";
import { parseCards } from "../core/cards";
import { rangeFromFilter } from "../core/filter";
import { rangeStats } from "../core/rangeStats";
import { readBackLines } from "./rangeBoxes";

const ip = readFileSync(`${process.cwd()}/public/samples/example-ip.txt`, "utf8");
const board = parseCards("QsJd8h7h") ?? [];

describe("range boxes", () => {
  bench("read-back of the 27,089-hand example text", () => {
    readBackLines(ip, rangeStats(ip, board), null);
  });
  bench("builder: AxKx ds off the example board", () => {
    rangeFromFilter("AxKx ds", board, 100);
  }, { iterations: 3 });
});
