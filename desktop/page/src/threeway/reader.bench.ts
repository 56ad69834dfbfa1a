// Reading a three-way flop decision: the node answer decoded and the node
// record built, with the seats answer, at 10,000 and 40,000 hands a seat.
import { bench, describe } from "vitest";
import { buildSpot, defaultDraft } from "../core/spot";
import { decodeNode, decodeSeats } from "./engine";
import { ThreeWayReader } from "./reader";
import { nodeBytes, seatsBytes } from "./testBytes";

for (const n of [10_000, 40_000]) {
  const fill = (f: (i: number) => number) => Array.from({ length: n }, (_, i) => f(i));
  const node = nodeBytes({ player: 1, labels: ["Check", "Bet 5", "Bet 10"], hands: n, commit: [500, 500, 500],
    strategy: fill((i) => (i % 3) / 3).concat(fill(() => 0.3), fill((i) => 0.7 - (i % 3) / 3)), reach: fill(() => 1), values: fill((i) => i / n), scores: fill((i) => i + 1) });
  const seats = seatsBytes([0, 1, 2].map(() => ({ reach: fill(() => 0.5), scores: fill((i) => i + 1), values: fill((i) => i / n) })));
  const spot = buildSpot({ ...defaultDraft(), board: "AsKd7c", players: 3, third: "" });
  const source = { node: async () => decodeNode(node), seats: async () => decodeSeats(seats), hands: async () => ({ cards: new Uint8Array(0), weights: new Float32Array(0), count: 0 }) };
  describe(`three seats of ${n} hands`, () => {
    bench("decode the node and the seats, build the record", async () => {
      await new ThreeWayReader(spot, source).view([0]);
    }, { iterations: 20, time: 0 });
  });
}
