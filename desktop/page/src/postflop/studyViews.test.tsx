import { fireEvent, render } from "@testing-library/preact";
import { expect, it, vi } from "vitest";
import { parseCards } from "../core/cards";
import { evFormatter } from "../core/formats";
import type { Built, NodeRecord } from "../solver/protocol";
import { BreakdownView } from "./BreakdownView";
import { ClassesView } from "./ClassesView";
import { GraphsView } from "./GraphsView";
import { readMeta } from "./node";
import type { StudyViewProps } from "./views";

const cards = (t: string) => parseCards(t) ?? [];
const score = (category: number) => (category << 20) | 1;

// OOP (to act, check or bet) holds a set of queens, top pair and air; IP two hands. The air's value is unknown.
function spot(board: string, kind = "decision") {
  const node = {
    path: [],
    meta: {},
    reach: [Float32Array.from([1, 2, 1]), Float32Array.from([1, 1])],
    mass: [Float32Array.from([1, 1, 1]), Float32Array.from([1, 1])],
    ev: [Float32Array.from([3, -0.5, NaN]), Float32Array.from([1, 0.25])],
    score: [Uint32Array.from([score(3), score(1), score(0)]), Uint32Array.from([score(1), score(0)])],
    strategy: Float32Array.from([0, 1, 0.5, 1, 0, 0.5]),
    actionEv: new Float32Array(6),
    lockedHands: new Uint8Array(3),
  } as unknown as NodeRecord;
  const meta = readMeta({ kind, player: 0, board: cards(board), pot: 20, commit: [0, 0], streetCommit: [0, 0], stack: 100,
    actions: [{ kind: "check" }, { kind: "bet", amount: 1500 }] });
  const built = {
    info: {},
    hands: [Uint8Array.from([...cards("QhQc2d3c"), ...cards("Qd9c5d6c"), ...cards("AhKc5s6h")]), Uint8Array.from([...cards("Jh9d5h6d"), ...cards("AcKd2h3h")])],
  } as unknown as Built;
  return { node, meta, built };
}

const props = (board: string, over: Partial<StudyViewProps> = {}, kind = "decision"): StudyViewProps => ({
  ...spot(board, kind), path: [], names: ["OOP", "IP"], test: null, ev: evFormatter("mchip", 20), trail: [], filter: "", onPlay: () => {}, ...over,
});

it("Classes: the actor's classes with play and value, a NaN-valued class as –, a row picks its class, Draws off on the river", () => {
  const onPickClass = vi.fn();
  const { container, getByText } = render(<ClassesView {...props("Qs8d7c4h3s", { onPickClass })} />);
  const rows = [...container.querySelectorAll("tbody tr")].map((r) => [...r.querySelectorAll("td")].map((td) => td.textContent));
  expect(rows.map((r) => [r[0], r[1], r[2], r[4]])).toEqual([
    ["Top set", "1.0", "25.0%", "3,000"],
    ["Top pair", "2.0", "50.0%", "\u2212500"],
    ["No pair", "1.0", "25.0%", "–"],
  ]);
  expect(rows[1]?.[3]).toContain("Check 100%");
  expect(getByText("How OOP plays each kind of hand here. Click a row to see its hands.")).toBeTruthy();
  const draws = getByText("Draws") as HTMLButtonElement;
  expect([draws.disabled, draws.title]).toEqual([true, "No cards are left to come on the river"]);
  fireEvent.click(container.querySelector("tbody tr")!);
  expect(onPickClass).toHaveBeenCalledWith(7, "classes");
  fireEvent.click(getByText("IP"));
  expect(getByText("The range IP holds here, by kind of hand. Click a row to see its hands.")).toBeTruthy();
});

it("Classes: a filter that keeps nothing says so", () => {
  const { getByText } = render(<ClassesView {...props("Ks8d7c4h", { test: () => false })} />);
  expect(getByText("No hands match the filter")).toBeTruthy();
});

it("Breakdown waits for equities (wrong lengths count as missing) and shows the failure, the other panels working meanwhile", () => {
  const waiting = render(<BreakdownView {...props("Ks8d7c4h", { equities: [new Float32Array(3), new Float32Array(5)] })} />);
  expect(waiting.getAllByText("Working out equity over every run-out…")).toHaveLength(2);
  expect(waiting.getByText("What each action is made of")).toBeTruthy();
  expect(waiting.container.querySelectorAll(".blocker")).toHaveLength(52);
  waiting.unmount();
  const failed = render(<BreakdownView {...props("Ks8d7c4h", { equityError: "The engine could not work out equity." })} />);
  expect(failed.getAllByText("The engine could not work out equity.")).toHaveLength(2);
});

it("Breakdown away from a decision shows only the buckets and your cards", () => {
  const { container } = render(<BreakdownView {...props("Ks8d7c4h", {}, "showdown")} />);
  expect([...container.querySelectorAll("h3")].map((h) => h.textContent)).toEqual(["Equity buckets", "Your cards"]);
});

it("Breakdown: buckets pick the player's hands in them; a blocker card picks the card", () => {
  const onPickBucket = vi.fn();
  const onPickCard = vi.fn();
  const equities = [Float32Array.from([0.95, 0.6, 0.1]), Float32Array.from([0.4, 0.05])];
  const { container } = render(<BreakdownView {...props("Ks8d7c4h", { equities, onPickBucket, onPickCard })} />);
  const top = container.querySelector(".bucket-row .bucket-bar") as HTMLButtonElement;
  expect(top.title).toBe("OOP: 1.0 combos, 25.0% of the range");
  fireEvent.click(top);
  expect(onPickBucket).toHaveBeenCalledWith(0, 0, Uint8Array.from([1, 0, 0]));
  const queen = container.querySelector(".blocker[data-card='Qh']") as HTMLButtonElement;
  fireEvent.click(queen);
  expect(onPickCard).toHaveBeenCalledWith(cards("Qh")[0]);
  expect(container.querySelector(".blocker[title='King of spades: on the board']")).not.toBeNull();
});

it.each([
  ["", null],
  ["AhAh", "Write cards as rank and suit, such as AhKh."],
  ["AhKhQhJhTh", "A hand holds four cards at most."],
  ["Ks Ah", "Ks is on the board."],
])("Your cards %j", (text, message) => {
  const { container } = render(<BreakdownView {...props("Ks8d7c4h")} />);
  fireEvent.input(container.querySelector("input.held-cards")!, { target: { value: text } });
  expect(container.querySelector(".panel[aria-label='Your cards'] .error")?.textContent ?? null).toBe(message);
});

it("Your cards: what the held cards take from the other range", () => {
  const { container } = render(<BreakdownView {...props("Ks8d7c4h")} />);
  fireEvent.input(container.querySelector("input.held-cards")!, { target: { value: "Ac" } });
  expect(container.querySelector(".panel[aria-label='Your cards'] p:not(.muted)")?.textContent)
    .toBe("IP has 2.0 combos here; 1.0 of them can be held beside Ac, so 50.0% of the range is gone.");
});

it("Graphs: two curves of 241 points per chart, and the table's rows", () => {
  const equities = [Float32Array.from([0.95, 0.6, 0.1]), Float32Array.from([0.4, 0.05])];
  const { container, getAllByText } = render(<GraphsView {...props("Ks8d7c4h", { equities })} />);
  const curves = [...container.querySelectorAll("polyline.curve")].map((c) => c.getAttribute("points")!.trim().split(" ").length);
  expect(curves).toEqual([241, 241, 241, 241]);
  fireEvent.click(getAllByText("As a table")[0]!);
  expect([...container.querySelectorAll(".chart-table tbody tr")].map((r) => [...r.querySelectorAll("td")].map((d) => d.textContent))).toEqual([
    ["10% of the range", "10.0%", "5.0%"],
    ["25% of the range", "10.0%", "5.0%"],
    ["50% of the range", "60.0%", "5.0%"],
    ["75% of the range", "60.0%", "40.0%"],
    ["90% of the range", "95.0%", "40.0%"],
    ["every other hand", "95.0%", "40.0%"],
    ["Range average", "56.3%", "22.5%"],
  ]);
});

// The same two ranges with a third seat (BTN, two hands) to act: BTN checks its set of nines and bets its air.
function threeSeats(kind = "decision") {
  const base = spot("Ks8d7c4h", kind);
  const node = {
    ...base.node,
    reach: [...base.node.reach, Float32Array.from([1, 3])],
    mass: [...base.node.mass, Float32Array.from([1, 1])],
    ev: [...base.node.ev, Float32Array.from([2, -1])],
    score: [...base.node.score, Uint32Array.from([score(3), score(0)])],
    strategy: Float32Array.from([1, 0, 0, 1]),
    actionEv: new Float32Array(4),
    lockedHands: new Uint8Array(2),
  } as unknown as NodeRecord;
  const meta = readMeta({ kind, player: 2, board: cards("Ks8d7c4h"), pot: 20, commit: [0, 0, 0], streetCommit: [0, 0, 0], stack: 100,
    actions: [{ kind: "check" }, { kind: "bet", amount: 1500 }] });
  const built = { ...base.built, hands: [...base.built.hands, Uint8Array.from([...cards("9h9c9s2c"), ...cards("JcTc3d2s")])] } as unknown as Built;
  return { node, meta, built };
}
const threeProps = (over: Partial<StudyViewProps> = {}, kind = "decision"): StudyViewProps => ({
  ...threeSeats(kind), path: [], names: ["SB", "BB", "BTN"], test: null, ev: evFormatter("mchip", 20), trail: [], filter: "", onPlay: () => {}, ...over,
});
const threeEquities = () => [Float32Array.from([0.95, 0.6, 0.1]), Float32Array.from([0.4, 0.05]), Float32Array.from([0.8, 0.2])];

it("Graphs with three players: a curve per seat in each chart and a table column per seat", () => {
  const { container, getAllByText } = render(<GraphsView {...threeProps({ equities: threeEquities() })} />);
  expect(container.querySelectorAll("polyline.curve")).toHaveLength(6);
  fireEvent.click(getAllByText("As a table")[0]!);
  const table = container.querySelector(".chart-table")!;
  expect([...table.querySelectorAll("thead th")].map((h) => h.textContent)).toEqual(["Stronger than", "SB", "BB", "BTN"]);
  // BTN: 0.2 with weight 3, 0.8 with weight 1.
  expect([...table.querySelectorAll("tbody tr")].at(-1)!.textContent).toBe("Range average56.3%22.5%35.0%");
  // Two seats' equities for three seats wait.
  const waiting = render(<GraphsView {...threeProps({ equities: threeEquities().slice(0, 2) })} />);
  expect(waiting.getByText("Working out equity over every run-out…")).toBeTruthy();
});

it("Breakdown with three players: the third seat acts, every seat has buckets, and the texts speak of the other ranges", () => {
  const onPickBucket = vi.fn();
  const { container, getByText } = render(<BreakdownView {...threeProps({ equities: threeEquities(), onPickBucket })} />);
  expect(getByText("BTN to act. The filter applies to every part.")).toBeTruthy();
  expect(container.querySelector(".panel[aria-label='Play by hand strength'] p")!.textContent).toContain("BTN's range from its weakest hand");
  expect(container.querySelector(".panel[aria-label='Play by hand strength'] p")!.textContent).toContain("Strength is equity against the other ranges here.");
  expect(getByText(/^Share of each range by equity against the other ranges here\./)).toBeTruthy();
  expect([...container.querySelectorAll(".legend-item")].map((l) => l.textContent!.trim())).toEqual(["SB 4.0 combos", "BB 2.0 combos", "BTN 4.0 combos"]);
  const top = container.querySelectorAll(".bucket-row")[0]!.querySelectorAll(".bucket-bar");
  expect(top).toHaveLength(3);
  // BTN's 90%-and-up bucket is empty; its 75-90% bucket holds the set, which it checks.
  expect((top[2] as HTMLButtonElement).disabled).toBe(true);
  const second = container.querySelectorAll(".bucket-row")[1]!;
  fireEvent.click(second.querySelectorAll(".bucket-bar")[2]!);
  expect(onPickBucket).toHaveBeenCalledWith(2, 1, Uint8Array.from([1, 0]));
  expect(second.querySelector(".bucket-play")!.textContent).toContain("Check 100%");
  // Blockers read BTN's hands: the nines check, the jack-ten bets.
  expect(container.querySelector(".blocker[data-card='9h'] span")!.textContent).toBe(container.querySelector(".blocker[data-card='9c'] span")!.textContent);
  expect(container.querySelector(".blocker[data-card='Jc']")).not.toBeNull();
  expect(container.querySelector(".blocker[data-card='Qh']")).toBeNull();
});

it("Breakdown with three players away from a decision compares the 3 ranges", () => {
  const { getByText } = render(<BreakdownView {...threeProps({}, "showdown")} />);
  expect(getByText("Nobody acts here; the equity buckets compare the 3 ranges. Move to a decision for the rest.")).toBeTruthy();
});

it("Your cards with three players: the holder's cards meet the next seat's range until another is picked", () => {
  const { container, getByText } = render(<BreakdownView {...threeProps()} />);
  const panel = container.querySelector(".panel[aria-label='Your cards']")!;
  expect(panel.querySelector("p.muted")!.textContent).toBe("The cards one player holds, and what they take out of another player's range here.");
  const against = panel.querySelector("[aria-label='Range the cards are set against']")!;
  // BTN holds (the actor); the next seat after it is SB.
  expect([...against.querySelectorAll("button")].map((b) => [b.textContent, b.getAttribute("aria-pressed")])).toEqual([["SB's range", "true"], ["BB's range", "false"]]);
  fireEvent.input(panel.querySelector("input.held-cards")!, { target: { value: "Qd" } });
  expect(panel.querySelector("p:not(.muted)")!.textContent).toBe("SB has 4.0 combos here; 2.0 of them can be held beside Qd, so 50.0% of the range is gone.");
  fireEvent.click(getByText("BB's range"));
  expect(panel.querySelector("p:not(.muted)")!.textContent).toBe("BB has 2.0 combos here; 2.0 of them can be held beside Qd, so 0.0% of the range is gone.");
  // Cards held by SB set against BTN, the actor: how BTN's play moves.
  fireEvent.click(getByText("SB holds"));
  fireEvent.click(getByText("BTN's range"));
  fireEvent.input(panel.querySelector("input.held-cards")!, { target: { value: "Jc" } });
  expect(panel.querySelector("p:not(.muted)")!.textContent).toBe("BTN has 4.0 combos here; 1.0 of them can be held beside Jc, so 75.0% of the range is gone.");
  expect(panel.querySelector("table th")!.textContent).toBe("BTN plays");
});

it.each([
  // At BTN's decision the actor is shown; away from it the seat picked in the workspace, the third among them.
  ["decision", undefined, "How BTN plays each kind of hand here. Click a row to see its hands."],
  ["showdown", 2, "The range BTN holds here, by kind of hand. Click a row to see its hands."],
  ["showdown", 1, "The range BB holds here, by kind of hand. Click a row to see its hands."],
] as const)("Classes with three players at a %s, seat %s picked: every seat offered, the shown one pressed", (kind, seat, note) => {
  const onSeat = vi.fn();
  const { container, getByText } = render(<ClassesView {...threeProps({ seat, onSeat }, kind)} />);
  const seats = [...container.querySelectorAll("[aria-label='Range shown'] button")].map((b) => [b.textContent, b.getAttribute("aria-pressed")]);
  const shown = seat ?? 2;
  expect(seats).toEqual(["SB", "BB", "BTN"].map((n, s) => [n, String(s === shown)]));
  expect(getByText(note)).toBeTruthy();
  fireEvent.click(getByText("BTN"));
  expect(onSeat).toHaveBeenCalledWith(2);
});
