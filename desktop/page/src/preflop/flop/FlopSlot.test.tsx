import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { concatBytes, utf8 } from "../../transport/frame";
import { makePreflopEngine, u32List } from "../engine";
import { PreflopPane } from "../PreflopPane";

// Three classes: AAKK double-suited, a rundown and a broadway hand.
const CLASSES = Uint8Array.from([51, 50, 47, 46, 6, 13, 12, 5, 0, 24, 50, 45, 40, 39, 24]);

const answer = (head: unknown, floats: number[]) => {
  const body = utf8(JSON.stringify(head));
  return concatBytes([u32List([body.length]), body, new Uint8Array(Float32Array.from(floats).buffer)]);
};

/** Two hands in the combination table: 2s2h2d2c in class 0, 3s3h3d3c in class 2. */
function combos(): Uint8Array {
  const table = new Uint8Array(12);
  const view = new DataView(table.buffer);
  table.set([0, 1, 2, 3], 0);
  view.setUint16(4, 0, true);
  table.set([4, 5, 6, 7], 6);
  view.setUint16(10, 2, true);
  return table;
}

/** Heads-up: the small blind's call closes the betting (a limped pot at 100 bb). */
function fakeEngine(lineEnd: () => Uint8Array) {
  const asked: number[][] = [];
  let iteration = 0;
  const json = (v: unknown) => utf8(JSON.stringify(v));
  const post = async (op: number, payload?: Uint8Array): Promise<Uint8Array> => {
    switch (op) {
      case 22:
        return json({ memoryBytes: 16e9, logicalCores: 8, threads: 1, freeMemoryBytes: 8e9 });
      case 45:
        return CLASSES;
      case 40:
      case 41:
        return json({ decisions: [12, 340], memoryBytes: 1e9, shape: "00ff", classes: 3 });
      case 42:
        iteration += 10;
        await new Promise((r) => setTimeout(r, 5));
        return json({ iteration, deals: 1000, value: [0, 0], settling: null, seconds: 1, memoryBytes: 1e9, largePageBytes: 0, largePages: false, warm: 0 });
      case 44:
        return answer(
          { player: 0, labels: ["Fold", "Call", "Raise 3"], commit: [50, 100], children: ["fold", "flop", "decision"], combos: 54, overall: [0, 0.5, 0.5], current: [0, 0.5, 0.5], actionValues: false },
          [...Array(9).fill(1 / 3), 1, 1, 1, 0, 0, 0],
        );
      case 53:
        return combos();
      case 54: {
        const v = new DataView(payload!.buffer, payload!.byteOffset);
        asked.push(Array.from({ length: v.getUint32(0, true) }, (_, i) => v.getUint32(4 + 4 * i, true)));
        return lineEnd();
      }
      default:
        return new Uint8Array();
    }
  };
  return { asked, engine: makePreflopEngine(post) };
}

const button = (name: string) => screen.getAllByRole("button").find((b) => b.textContent?.trim() === name) as HTMLButtonElement | undefined;

beforeEach(() => localStorage.clear());
afterEach(cleanup);

async function solveAndPickCall(lineEnd: () => Uint8Array) {
  const fake = fakeEngine(lineEnd);
  const onOpenFlop = vi.fn();
  const onOpenThreeWay = vi.fn();
  render(<PreflopPane engine={fake.engine} onOpenFlop={onOpenFlop} onOpenThreeWay={onOpenThreeWay} />);
  await waitFor(() => expect(button("Solve this spot")?.disabled).toBe(false));
  fireEvent.click(button("Solve this spot")!);
  const call = (await screen.findAllByTitle("Pick a flop and solve it from this line")).find((b) => b.classList.contains("action"))!;
  fireEvent.click(call);
  return { ...fake, onOpenFlop, onOpenThreeWay, call };
}

it("a line to the flop opens its panel under the moves and hands the limped pot over with the engine's ranges", async () => {
  // The small blind's reach of 0.009 in class 0 is under the hand-over's 1%: left out like the trace of 0.000004.
  const limp = answer({ kind: "flop", live: [0, 1], commit: [100, 100] }, [0.009, 0, 1, 0.5, 0, 0.000004]);
  const s = await solveAndPickCall(() => limp);
  await screen.findByText("2 bb");
  expect(screen.getByText("SB call: to the flop")).toBeTruthy();
  expect(screen.getByLabelText("Solve a flop from this line").textContent).toContain("Hands that take this line less than 1% of the time are left out of the ranges.");
  expect(screen.getByText("99 bb")).toBeTruthy();
  expect(s.asked[0]).toEqual([1]);
  for (const name of ["Ace of spades", "King of hearts", "Seven of clubs"]) fireEvent.click(screen.getByRole("button", { name }));
  fireEvent.click(button("Open As Kh 7c in Postflop") ?? screen.getByRole("button", { name: /^Open .* in Postflop$/ }));
  await waitFor(() => expect(s.onOpenFlop).toHaveBeenCalledTimes(1));
  const [spot] = s.onOpenFlop.mock.calls[0]!;
  // The big blind acts first after the flop and its range comes first.
  expect(spot).toMatchObject({ names: ["BB", "SB"], pot: 2, stack: 99, bigBlind: 1, ranges: ["2s2h2d2c@50", "3s3h3d3c@100"] });
  expect(s.onOpenThreeWay).not.toHaveBeenCalled();
  // The same move again closes the panel.
  fireEvent.click(s.call);
  await waitFor(() => expect(screen.queryByLabelText("Solve a flop from this line")).toBeNull());
});

it("a refusal of the line shows in the panel and hands nothing over", async () => {
  const s = await solveAndPickCall(() => {
    throw new Error("That line has not closed the betting yet.");
  });
  await screen.findByText("That line has not closed the betting yet.");
  expect(s.onOpenFlop).not.toHaveBeenCalled();
});
