import { fireEvent, render, screen } from "@testing-library/preact";
import { expect, it, vi } from "vitest";
import type { HeadsUp } from "../postflop/useHeadsUp";
import type { NodeRecord } from "../solver/protocol";
import { spotKey, TrainContent, TrainHead } from "./TrainTab";
import type { Training } from "./useTraining";

const record = (meta: Record<string, unknown>, path: number[] = [0]): NodeRecord =>
  ({ path, meta, reach: [new Float32Array(1), new Float32Array(1)], mass: [], ev: [], score: [new Uint32Array(1), new Uint32Array(1)],
    strategy: new Float32Array(0), actionEv: new Float32Array(0), lockedHands: new Uint8Array(1) }) as unknown as NodeRecord;

function solveAt(node: NodeRecord, extra: Partial<HeadsUp> = {}): HeadsUp {
  return {
    solvedDraft: { board: "qs jd 8h", pot: 54, stack: 108 }, built: { info: {}, hands: [new Uint8Array(4), new Uint8Array(4)] },
    node, settled: true, filter: " ds ", nav: { path: [0], trail: [{ text: "Check", player: 0, color: "#35c98a" }] },
    goTo: vi.fn(), setFilter: vi.fn(), play: vi.fn(), deal: vi.fn(), jump: vi.fn(), ...extra,
  } as unknown as HeadsUp;
}

function trainingWith(fields: Partial<Training> = {}): Training {
  return {
    mode: "drill", setMode: vi.fn(), sessions: [], answer: vi.fn(), closeSession: vi.fn(), clearSessions: vi.fn(), drills: [],
    saveDrill: vi.fn(), removeDrill: vi.fn(), hand: null, setHand: vi.fn(), ...fields,
  };
}

it("keys answers and drills by the solved spot's board, pot and stack", () => {
  expect(spotKey({ board: "qs jd 8h", pot: 54, stack: 108 })).toBe("QsJd8h · pot 54 · stack 108");
  expect(spotKey({ board: "??", pot: 1.5, stack: 10 })).toBe("?? · pot 1.5 · stack 10");
});

it("saves the decision on screen as a drill with its line, trimmed filter and trail, and opens a saved one", () => {
  const decision = record({ kind: "decision", player: 1, actions: [{ kind: "check" }] });
  const training = trainingWith();
  const solve = solveAt(decision);
  const { rerender } = render(<TrainHead solve={solve} training={training} names={["OOP", "IP"]} />);
  fireEvent.click(screen.getByText("Save as a drill"));
  expect((screen.getByLabelText("Name of the drill") as HTMLInputElement).value).toBe("OOP Check, ds");
  fireEvent.click(screen.getByText("Save"));
  expect(training.saveDrill).toHaveBeenCalledWith({
    name: "OOP Check, ds", spot: "QsJd8h · pot 54 · stack 108", path: [0], trail: [{ text: "Check", player: 0 }], filter: " ds ",
  });

  const saved = { name: "River", spot: "QsJd8h · pot 54 · stack 108", path: [1], trail: [{ text: "Bet 50%", player: 0 }], filter: "AA" };
  const other = { ...saved, name: "Elsewhere", spot: "another spot" };
  rerender(<TrainHead solve={solve} training={trainingWith({ drills: [saved, other] })} names={["OOP", "IP"]} />);
  const list = screen.getByLabelText("Saved drills for this spot") as HTMLSelectElement;
  expect([...list.options].map((o) => o.textContent)).toEqual(["1 saved", "River"]);
  fireEvent.change(list, { target: { value: "0" } });
  expect(solve.goTo).toHaveBeenCalledWith({ path: [1], trail: [{ text: "Bet 50%", player: 0 }] });
  expect(solve.setFilter).toHaveBeenCalledWith("AA");
});

it("asks for a decision away from one, and offers no saving there", () => {
  const chance = record({ kind: "chance", player: 0, board: [0, 1, 2] });
  render(<TrainHead solve={solveAt(chance)} training={trainingWith()} names={["OOP", "IP"]} />);
  expect(screen.queryByText("Save as a drill")).toBeNull();
  render(<TrainContent solve={solveAt(chance)} training={trainingWith()} names={["OOP", "IP"]} test={null} exploitabilityPct={null} />);
  expect(screen.getByText("Pick a decision to train")).toBeTruthy();
});
