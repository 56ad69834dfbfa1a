import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { readCard } from "../../core/cards";
import { evFormatter } from "../../core/formats";
import { actionInfos, readMeta } from "../node";
import type { StudyViewProps } from "../views";
import { RunoutsView } from "./RunoutsView";
import { gridFigures, gridSummary, readRunouts, runoutsNote, sortRunouts, startingColour, type RunoutRow } from "./runouts";

const c = (text: string) => readCard(text);
const decision = { kind: "decision", player: 0, pot: 10, stack: 100, commit: [0, 0], streetCommit: [0, 0],
  actions: [{ kind: "check" }, { kind: "bet", amount: 500 }] };
const row = (card: string, frequency: number[], equity: number, ev: (number | null)[] = [null, null]): RunoutRow =>
  ({ card: c(card), frequency, equity: [equity, 1 - equity], ev });

describe("readRunouts", () => {
  const good = { meta: decision, rows: [{ card: 5, frequency: [0.5, 0.5], equity: [0.4, null], ev: [null, 1.5] }] };
  it("reads a report, a missing number as NaN and a lone frequency as one action", () => {
    const r = readRunouts(good);
    expect(r.rows).toEqual([{ card: 5, frequency: [0.5, 0.5], equity: [0.4, NaN], ev: [null, 1.5] }]);
    expect(readRunouts({ meta: {}, rows: [{ card: 7, frequency: 0.3, equity: [0.5, 0.5] }] }).rows[0]).toEqual({
      card: 7, frequency: [0.3], equity: [0.5, 0.5], ev: [null, null],
    });
  });
  it("counts each card's values from the chance node on, so that they add up to its pot", () => {
    // Pot 20 at the start; after a bet of 15 and a call the chance node's pot is 50. The engine counts from the
    // start: a card where OOP wins 30.5 of it reads 15.5 there, and IP's 19.5 reads 4.5.
    const meta = { kind: "chance", player: 0, pot: 50, commit: [15, 15], streetCommit: [0, 0] };
    const r = readRunouts({ meta, rows: [{ card: 5, frequency: [], equity: [0.6, 0.4], ev: [15.5, 4.5] }, { card: 6, frequency: [], equity: [0, 1], ev: [-15, null] }] });
    expect(r.rows.map((row) => row.ev)).toEqual([[30.5, 19.5], [0, null]]);
  });
  it.each([
    ["not an object", 3],
    ["no meta", { rows: [] }],
    ["rows not a list", { meta: {}, rows: {} }],
    ["a card past the deck", { meta: {}, rows: [{ card: 52, frequency: [], equity: [] }] }],
    ["a card twice", { meta: {}, rows: [{ card: 1, frequency: [], equity: [] }, { card: 1, frequency: [], equity: [] }] }],
    ["a fractional card", { meta: {}, rows: [{ card: 1.5, frequency: [], equity: [] }] }],
    ["a text frequency", { meta: {}, rows: [{ card: 1, frequency: ["x"], equity: [] }] }],
    ["no equity", { meta: {}, rows: [{ card: 1, frequency: [] }] }],
    ["a bad value", { meta: {}, rows: [{ card: 1, frequency: [], equity: [], ev: ["1"] }] }],
    ["more rows than cards", { meta: {}, rows: Array.from({ length: 53 }, (_, i) => ({ card: i, frequency: [], equity: [] })) }],
  ])("refuses %s", (_name, value) => {
    expect(() => readRunouts(value)).toThrow("The solver's answer could not be read.");
  });
});

describe("run-out figures", () => {
  const rows = [row("2c", [0.9, 0.1], 0.3), row("As", [0.2, 0.8], 0.7), row("Ah", [0.5, 0.5], 0.7), row("Td", [0.6, 0.4], 0.5)];
  const cards = (list: RunoutRow[]) => list.map((r) => r.card);
  it.each([
    [{ kind: "card" } as const, ["As", "Ah", "Td", "2c"]],
    [{ kind: "equity" } as const, ["As", "Ah", "Td", "2c"]],
    [{ kind: "action", action: 0 } as const, ["2c", "Td", "Ah", "As"]],
  ])("sorts by %j", (sort, want) => {
    expect(cards(sortRunouts(rows, sort, 0))).toEqual(want.map(c));
  });

  it("starts the grid on the last aggressive action that some card plays, else the first, else equity", () => {
    const infos = actionInfos(readMeta(decision));
    expect(startingColour(infos, rows)).toBe(1);
    expect(startingColour(infos, [row("2c", [1, 0.005], 0.5)])).toBe(0);
    expect(startingColour([], rows)).toBe("equity");
  });

  it("averages, scales and names the best and worst cards", () => {
    const infos = actionInfos(readMeta(decision));
    const g = gridFigures(rows, "equity", 0);
    expect(g.average).toBeCloseTo(0.55, 9);
    expect(g.scale).toBeCloseTo(0.25, 9);
    expect(gridSummary(g, "equity", "OOP", infos)).toBe("Average 55.0%. Best for OOP: A♠, A♥, T♦. Worst: 2♣, T♦, A♠.");
    const flat = gridFigures([row("2c", [1, 0], 0.5), row("3c", [1, 0], 0.5)], 1, 0);
    expect(flat.scale).toBe(0.03);
    expect(gridSummary(gridFigures(rows, 1, 0), 1, "OOP", infos)).toBe("Bet 50% 45% of the time on average. Most: A♠, A♥, T♦. Least: 2♣, T♦, A♥.");
  });

  it.each([
    [{ seat: "OOP", street: "turn", actions: true, values: false, list: true },
      "How OOP starts the turn on each card, and where the ranges stand on it. Click a card to deal it. Values are shown once the river card is the one being dealt."],
    [{ seat: "OOP", street: "river", actions: false, values: true, list: true }, "Where the ranges stand on each river card. No one has chips left to bet."],
    [{ seat: "IP", street: "turn", actions: true, values: false, list: false },
      "How IP starts the turn on each card, and where the ranges stand on it. Click a card to deal it."],
  ])("note %j", (o, text) => {
    expect(runoutsNote(o)).toBe(text);
  });
});

describe("RunoutsView", () => {
  const chance = readMeta({ kind: "chance", board: [c("Qs"), c("Jd"), c("8h")], dealable: [] });
  function props(over: Partial<StudyViewProps>): StudyViewProps {
    return {
      node: { path: [0, 0], meta: {} } as unknown as StudyViewProps["node"], meta: chance, built: { info: {}, hands: [] } as unknown as StudyViewProps["built"],
      path: [0, 0], names: ["OOP", "IP"], test: null, ev: evFormatter("mchip", 10), trail: [], filter: "", onPlay: () => {}, ...over,
    };
  }

  it("says why there is nothing away from a chance node, waits, and shows a failure", () => {
    const { unmount } = render(<RunoutsView {...props({ meta: readMeta(decision) })} />);
    expect(screen.getByText("No card is dealt here")).toBeTruthy();
    unmount();
    const waiting = render(<RunoutsView {...props({ runouts: { report: null, error: null, busy: false } })} />);
    expect(screen.getByText("Going through every card that can come…")).toBeTruthy();
    waiting.unmount();
    render(<RunoutsView {...props({ runouts: { report: null, error: "No card is dealt at this point.", busy: false } })} />);
    expect(screen.getByRole("alert").textContent).toBe("The run-outs could not be worked out: No card is dealt at this point.");
  });

  it("lists the cards without EV columns on the flop, and deals the one clicked", () => {
    const onDeal = vi.fn();
    const report = { meta: decision, rows: [row("2c", [0.9, 0.1], 0.3), row("As", [0.2, 0.8], 0.7)] };
    render(<RunoutsView {...props({ runouts: { report, error: null, busy: false }, onDeal })} />);
    expect(screen.getByText(/Values are shown once the river card/)).toBeTruthy();
    expect(screen.queryByText("OOP EV")).toBeNull();
    const rows = [...document.querySelectorAll<HTMLButtonElement>(".runout-row[data-card]")];
    expect(rows.map((r) => r.dataset.card)).toEqual(["As", "2c"]);
    expect(rows[0]!.textContent).toContain("Check 20%");
    expect(rows[0]!.textContent).toContain("70.0%");
    fireEvent.click(rows[1]!);
    expect(onDeal).toHaveBeenCalledWith(c("2c"));

    fireEvent.click(screen.getByRole("button", { name: "Grid" }));
    const out = document.querySelector<HTMLButtonElement>('.runout-cell[title="Queen of spades: already out"]');
    expect(out?.disabled).toBe(true);
    expect(document.querySelectorAll(".runout-cell")).toHaveLength(52);
  });

  it("shows both players' values once the river is dealt", () => {
    const report = { meta: decision, rows: [row("2c", [0.9, 0.1], 0.3, [1.5, null])] };
    render(<RunoutsView {...props({ meta: readMeta({ kind: "chance", board: [0, 5, 10, 15] }), runouts: { report, error: null, busy: false } })} />);
    expect(screen.getByText("OOP EV")).toBeTruthy();
    const cells = document.querySelector(".runout-row[data-card]")!.textContent ?? "";
    expect(cells).toContain("30.0%1,500–");
    expect(cells).toContain("–");
  });
});
