import { fireEvent, render } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { parseCards } from "../../core/cards";
import { evFormatter, MINUS } from "../../core/formats";
import type { BaselineView, Built, NodeRecord } from "../../solver/protocol";
import { readMeta } from "../node";
import type { StudyViewProps } from "../views";
import { CompareView } from "./CompareView";
import type { CompareData } from "./useCompare";

const cards = (t: string) => parseCards(t) ?? [];
const score = (category: number) => (category << 20) | 1;

// OOP checks or bets with a set, top pair and air; IP holds two hands.
function record(strategy: number[], ev0: number[], actions: unknown[], scores0: number[]): NodeRecord {
  return {
    path: [],
    meta: { kind: "decision", player: 0, board: cards("Qs8d7c"), pot: 20, commit: [0, 0], streetCommit: [0, 0], stack: 100, actions },
    reach: [Float32Array.from([1, 2, 1]), Float32Array.from([1, 1])],
    mass: [Float32Array.from([1, 1, 1]), Float32Array.from([1, 1])],
    ev: [Float32Array.from(ev0), Float32Array.from([1, 0.25])],
    score: [Uint32Array.from(scores0.map(score)), Uint32Array.from([score(1), score(0)])],
    strategy: Float32Array.from(strategy),
    actionEv: new Float32Array(strategy.length),
    lockedHands: new Uint8Array(3),
  };
}

const hands = [Uint8Array.from([...cards("QhQc2d3c"), ...cards("Qd9c5d6c"), ...cards("AhKc5s6h")]), Uint8Array.from([...cards("Jh9d5h6d"), ...cards("AcKd2h3h")])];
// The baseline lists OOP's hands in another order and with their cards in another order.
const baseHands = [Uint8Array.from([...cards("6h5sKcAh"), ...cards("QhQc2d3c"), ...cards("Qd9c5d6c")]), hands[1]!];

const now = record([1, 1, 0, 0, 0, 1], [3, -0.5, 0.2], [{ kind: "check" }, { kind: "bet", amount: 1500 }], [3, 1, 0]);
const base = record([0.5, 1, 1, 0.5, 0, 0], [0.2, 2, -0.5], [{ kind: "check" }, { kind: "bet", amount: 1000 }], [0, 3, 1]);

function data(over: Partial<CompareData> = {}): CompareData {
  return {
    baseline: { label: "this solve at 100 iterations, kept at 09:05", hands: baseHands, board: "Qs8d7c", against: "Qs8d7c" },
    view: { data: base, path: [] },
    viewError: null,
    busy: null,
    error: null,
    board: "Qs8d7c",
    threePlayers: false,
    onKeep: vi.fn(),
    onOpenSaved: vi.fn(),
    onClear: vi.fn(),
    onRound: null,
    turnPair: null,
    ...over,
  };
}

const props = (compare: CompareData): StudyViewProps => ({
  node: now,
  meta: readMeta(now.meta),
  built: { info: {}, hands } as unknown as Built,
  path: [],
  names: ["OOP", "IP"],
  test: null,
  ev: evFormatter("mchip", 20),
  trail: [],
  filter: "",
  onPlay: () => {},
  compare,
});

const table = (container: Element, label: string) =>
  [...container.querySelectorAll(`section[aria-label="${label}"] tbody tr`)].map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent));

describe("Compare", () => {
  it("without a baseline explains itself and offers the sources", () => {
    const c = data({ baseline: null, view: null });
    const { getByText, queryByText } = render(<CompareView {...props(c)} />);
    expect(getByText("Compare two solutions")).toBeTruthy();
    fireEvent.click(getByText("Keep this solve as the baseline"));
    fireEvent.click(getByText("Compare with a saved solve…"));
    expect([c.onKeep, c.onOpenSaved].map((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length)).toEqual([1, 1]);
    expect(queryByText("Clear the baseline")).toBeNull();
  });

  it.each([
    { name: "another board", over: { baseline: { label: "x", hands: baseHands, board: "Ks8d7c", against: "Ks8d7c" } }, text: "Different boards" },
    { name: "a path the baseline lacks", over: { view: { data: null, reason: "The baseline has no such action at this point." } as BaselineView }, text: "The baseline has no such action at this point." },
    { name: "a failed fetch", over: { view: null, viewError: "The solver is not running." }, text: "The solver is not running." },
    { name: "a view on its way", over: { view: null }, text: "Reading the baseline at this point…" },
  ])("with $name says so", ({ over, text }) => {
    const { getByText, queryByLabelText } = render(<CompareView {...props(data(over))} />);
    expect(getByText(text, { exact: false })).toBeTruthy();
    expect(queryByLabelText("Values here")).toBeNull();
  });

  it("sets values, play, classes and hands side by side", () => {
    const { container, getByText } = render(<CompareView {...props(data())} />);
    expect(container.querySelector(".compare-head")?.textContent).toContain("Comparing with this solve at 100 iterations, kept at 09:05");
    expect(getByText("Keep this solve instead")).toBeTruthy();
    // OOP: baseline (0.2 + 2·2 − 0.5) / 4 = 0.925, now (3 − 1 + 0.2) / 4 = 0.55.
    expect(table(container, "Values here")).toEqual([
      ["OOP", "925", "550", `${MINUS}375`],
      ["IP", "625", "625", "0"],
    ]);
    expect(container.querySelector('section[aria-label="Values here"] td.warn')?.textContent).toBe(`${MINUS}375`);
    // Check in the baseline, by its own hand order (AhKc 0.5, set 1, top pair 1): 3.5 / 4; now 3 / 4; −12.5 points round half up.
    expect(table(container, "How OOP plays")).toEqual([
      ["Check", "88%", "75%", `${MINUS}12`],
      ["Bet 75%", "not there", "25%", ""],
      ["Bet 50%", "13%", "not there", ""],
    ].map(([a, ...rest]) => [` ${a}`, ...rest]));
    expect(table(container, "By kind of hand").map((r) => r[0])).toEqual(["Top set", "Top pair", "No pair"]);
    const rows = table(container, "Hands that changed most");
    expect(rows).toHaveLength(3);
    // Air went from half a bet that is gone to a full new bet: moved 100%, its weight 1 puts it first.
    expect(rows[0]?.[2]).toBe("100%");
    expect(getByText("The 3 of 3 hands at this point whose play moved most, counting common hands more.")).toBeTruthy();
    fireEvent.click(getByText("Value"));
    expect(getByText("The 3 of 3 hands at this point whose value moved most.")).toBeTruthy();
  });

  it("offers rounding with quarters first and the turn pair's two steps", () => {
    const onRound = vi.fn();
    const onCompare = vi.fn();
    const c = data({ onRound, turnPair: { flopBoard: "Qs8d7c", blocked: null, busy: false, onCompare, onBack: vi.fn() } });
    const { getByText, getByLabelText } = render(<CompareView {...props(c)} />);
    expect((getByLabelText("Round to") as HTMLSelectElement).value).toBe("4");
    fireEvent.change(getByLabelText("Round to"), { target: { value: "2" } });
    fireEvent.click(getByText("Round, lock and solve on"));
    expect(onRound).toHaveBeenCalledWith(2);
    fireEvent.click(getByText("Compare with the flop solve"));
    expect(onCompare).toHaveBeenCalled();
    const blocked = data({ turnPair: { flopBoard: "Qs8d7c", blocked: "This turn now has another pot or stack.", busy: false, onCompare, onBack: vi.fn() } });
    const again = render(<CompareView {...props(blocked)} />);
    expect(again.container.textContent).toContain("This turn now has another pot or stack.");
    expect(again.container.textContent).not.toContain("Back to the flop solve, comparing with this turn");
  });
});
