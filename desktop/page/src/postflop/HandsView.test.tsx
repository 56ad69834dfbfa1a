import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import { evFormatter } from "../core/formats";
import type { Built, NodeRecord } from "../solver/protocol";
import { HandsView } from "./HandsView";
import { readMeta } from "./node";

// Two hands of OOP at a check-or-bet decision; IP holds one hand.
const node = {
  path: [],
  meta: {},
  reach: [new Float32Array([1, 0.5]), new Float32Array([1])],
  mass: [new Float32Array([1, 1]), new Float32Array([1])],
  ev: [new Float32Array([-0.25, 1]), new Float32Array([2])],
  score: [new Uint32Array([5, 9]), new Uint32Array([3])],
  strategy: new Float32Array([0.6, 0, 0.4, 1]),
  actionEv: new Float32Array([-0.5, 0, 0.1, 2]),
  lockedHands: new Uint8Array(2),
} as unknown as NodeRecord;
const meta = readMeta({ kind: "decision", player: 0, board: [0, 1, 2], pot: 20, commit: [0, 0], streetCommit: [0, 0], stack: 100,
  actions: [{ kind: "check" }, { kind: "bet", amount: 1500 }] });
const built = { info: {}, hands: [new Uint8Array([51, 46, 40, 33, 50, 47, 41, 34]), new Uint8Array([49, 45, 39, 31])] } as unknown as Built;

const view = (test: ((...a: unknown[]) => boolean) | null = null) =>
  render(<HandsView node={node} meta={meta} built={built} path={[]} names={["OOP", "IP"]} test={test}
    ev={evFormatter("mchip", 20)} trail={[]} filter="" onPlay={() => {}} />);

afterEach(() => vi.unstubAllGlobals());

it("heads and lists follow the actor's play, a negative value shows a true minus, and a filter that matches nothing empties every column", () => {
  const { container, unmount } = view();
  const heads = () => [...container.querySelectorAll(".column-frequency")].map((e) => e.textContent);
  expect(heads()).toEqual(["40.0%", "60.0%"]);
  // The first hand checks 60% at -500 mchip; the bet column lists both hands.
  expect(container.querySelector(".hand-column .hand-row[title]")?.textContent).toContain("\u2212500");
  unmount();
  const narrowed = view(() => false);
  expect([...narrowed.container.querySelectorAll(".empty")].map((e) => e.textContent)).toEqual(["No hands match the filter", "No hands match the filter"]);
  expect([...narrowed.container.querySelectorAll(".column-frequency")].map((e) => e.textContent)).toEqual(["0.0%", "0.0%"]);
});

it("a refused copy says so until a copy succeeds", async () => {
  const write = vi.fn().mockRejectedValue(new Error("denied"));
  vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: write } });
  document.execCommand = () => false;
  view();
  fireEvent.click(screen.getAllByTitle("Copy the range that takes this action")[1]!);
  await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("The browser blocked copying. Use the download button beside it instead."));
  // The bet range: reach times the bet's play, ASCII all the way.
  expect(write).toHaveBeenCalledWith("AsKhQcTd@40,AhKsQdTh@50");
  write.mockResolvedValue(undefined);
  fireEvent.click(screen.getAllByTitle("Copy the range that takes this action")[1]!);
  await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
});

it("the other seat's range shows its value and a range note", () => {
  view();
  fireEvent.click(screen.getByRole("button", { name: "IP" }));
  expect(screen.getByText("OOP is acting. This is the range IP holds at this point.")).toBeTruthy();
  expect(document.querySelector(".hand-column.range .column-figures")?.textContent).toBe("1.0 combos · avg EV 2,000 mchip");
});

it.each([
  // OOP's range at a node it does not act at: one hand without a value still counts among the combos.
  ["one hand without a value", [NaN, 1], "1.5 combos · avg EV 1,000 mchip"],
  ["no hand with a value", [NaN, NaN], "1.5 combos · avg EV – mchip"],
])("a range with %s counts every hand shown and averages only values", (_, evs, head) => {
  const away = { ...node, ev: [new Float32Array(evs), node.ev[1]] } as unknown as NodeRecord;
  const showdown = readMeta({ kind: "showdown", player: 0, board: [0, 1, 2], pot: 20, commit: [0, 0], streetCommit: [0, 0], stack: 100, actions: [] });
  render(<HandsView node={away} meta={showdown} built={built} path={[]} names={["OOP", "IP"]} test={null}
    ev={evFormatter("mchip", 20)} trail={[]} filter="" onPlay={() => {}} />);
  expect(document.querySelector(".hand-column.range .column-figures")?.textContent).toBe(head);
});

it("Copy for forum puts the decision's table on the clipboard for the chosen forum, and says when copying is blocked", async () => {
  const write = vi.fn().mockResolvedValue(undefined);
  vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: write } });
  view();
  fireEvent.click(screen.getByTitle("Copy this decision for a forum post"));
  fireEvent.click(screen.getByText("Copy for Reddit"));
  await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Copied: paste it into your post."));
  const text = String(write.mock.calls[0]?.[0]);
  expect(text.split("\n").slice(0, 3)).toEqual(["**2c2d2h · pot 20**", "", "OOP to act"]);
  expect(text).toContain("| Bet 75% (15) | 60.0% | 0.9 |");
  write.mockRejectedValue(new Error("denied"));
  document.execCommand = () => false;
  fireEvent.click(screen.getByTitle("Copy this decision for a forum post"));
  fireEvent.click(screen.getByText("Copy for Discord"));
  await waitFor(() => expect(screen.getByRole("status").textContent).toBe("The browser blocked copying."));
});

it.each([
  { case: "written under the name picked in the dialog", picked: "/home/u/solves/facing raise.csv", said: ["facing raise.csv"] },
  { case: "cancelled", picked: null, said: [] },
])("Export strategy tells the workspace of a file $case", async ({ picked, said }) => {
  const written: string[] = [];
  const writeFile = vi.fn(async () => {});
  globalThis.quorvantaFiles = { chooseSaveFile: async () => picked, writeFile } as unknown as typeof globalThis.quorvantaFiles;
  try {
    render(<HandsView node={node} meta={meta} built={built} path={[]} names={["OOP", "IP"]} test={null}
      ev={evFormatter("mchip", 20)} trail={[]} filter="" onPlay={() => {}} onSaved={(name) => written.push(name)} />);
    fireEvent.click(screen.getByRole("button", { name: "Export strategy" }));
    await waitFor(() => expect(writeFile).toHaveBeenCalledTimes(picked === null ? 0 : 1));
    await new Promise((r) => setTimeout(r, 0));
    expect(written).toEqual(said);
  } finally {
    globalThis.quorvantaFiles = undefined;
  }
});
