import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { rangeTextFromTable } from "../../core/classRange";
import { FlopPanel, flopFacts, type LineEnd, type LineSource } from "./FlopPanel";

afterEach(cleanup);

const sizes = [6, 24, 12];
const source = (answer: LineEnd | Error): LineSource & { asked: number } => {
  const s = {
    asked: 0,
    line: async () => {
      s.asked++;
      if (answer instanceof Error) throw answer;
      return answer;
    },
  };
  return s;
};

const limped: LineEnd = { kind: "flop", live: [0, 1], commit: [100, 100], reach: [[1, 0.5, 0], [0.25, 1, 1]] };

function panel(src: LineSource, over: Partial<Parameters<typeof FlopPanel>[0]> = {}) {
  const onOpenFlop = vi.fn();
  const onOpenThreeWay = vi.fn();
  render(
    <FlopPanel source={src} line={[1, 1]} title="SB call" players={2} stack={10_000} rake={{ pct: 5, cap: 1 }} classSizes={sizes} tick={0}
      onOpenFlop={onOpenFlop} onOpenThreeWay={onOpenThreeWay} onClose={() => {}}
      rangeText={async (w) => Array.from(w).join("|")} random={() => 0} {...over} />,
  );
  return { onOpenFlop, onOpenThreeWay };
}

const card = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("facts of a line's end", () => {
  it("heads-up limped pot at 100 bb: BB first, pot 2, 99 behind", () => {
    const f = flopFacts(limped, 2, 10_000, sizes);
    expect([f.names, f.pot, f.behind]).toEqual([["BB", "SB"], 2, 99]);
    expect(f.shares[0]).toBeCloseTo((0.25 * 6 + 24 + 12) / 270_725, 12);
  });

  it("six players, the button opens and the big blind calls: BB first", () => {
    const f = flopFacts({ kind: "flop", live: [3, 5], commit: [0, 0, 0, 250, 50, 250], reach: [[1], [1]] }, 6, 10_000, sizes);
    expect([f.names, f.pot, f.behind]).toEqual([["BB", "BTN"], 5.5, 97.5]);
  });
});

describe("flop panel", () => {
  it("picks three cards at most and hands the two-player record over", async () => {
    const src = source(limped);
    const { onOpenFlop } = panel(src);
    await screen.findByText("2 bb");
    expect(screen.getByText("99 bb")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Pick three cards" })).toHaveProperty("disabled", true);
    for (const name of ["Ace of spades", "King of hearts", "Seven of clubs"]) fireEvent.click(card(name));
    expect(card("Two of diamonds").disabled).toBe(true);
    fireEvent.click(card("King of hearts"));
    expect(card("Two of diamonds").disabled).toBe(false);
    fireEvent.click(card("Two of diamonds"));
    fireEvent.click(screen.getByRole("button", { name: "Open As7c2d in Postflop" }));
    await waitFor(() => expect(onOpenFlop).toHaveBeenCalled());
    expect(onOpenFlop.mock.calls[0]).toEqual([
      { names: ["BB", "SB"], pot: 2, stack: 99, bigBlind: 1, rakePct: 5, rakeCap: 1, ranges: ["0.25|1|1", "1|0.5|0"] },
      "As7c2d",
    ]);
    // The line was asked again before the hand-over.
    expect(src.asked).toBe(2);
  });

  it("three players go to the three-player hand-over", async () => {
    const three: LineEnd = { kind: "flop", live: [0, 1, 2], commit: [100, 100, 100], reach: [[1], [1], [1]] };
    const { onOpenThreeWay, onOpenFlop } = panel(source(three), { players: 3 });
    await screen.findByText("3 bb");
    expect(screen.getByText(/for three players on its own/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Random flop" }));
    const open = await screen.findByRole("button", { name: /^Open .* in Postflop$/ });
    fireEvent.click(open);
    await waitFor(() => expect(onOpenThreeWay).toHaveBeenCalled());
    expect(onOpenThreeWay.mock.calls[0]![0]).toMatchObject({ names: ["SB", "BB", "BTN"], pot: 3, stack: 99 });
    expect(onOpenThreeWay.mock.calls[0]![0]).not.toHaveProperty("bigBlind");
    expect(onOpenFlop).not.toHaveBeenCalled();
  });

  it("four players: the note and no deck", async () => {
    panel(source({ kind: "flop", live: [0, 1, 2, 3], commit: [100, 100, 100, 100, 50, 100], reach: [[1], [1], [1], [1]] }), { players: 6 });
    await screen.findByText(/4 players see this flop/);
    expect(screen.queryByRole("group", { name: "Flop cards" })).toBeNull();
  });

  it("a refusal shows above the facts and hands nothing over", async () => {
    const src = source(new Error("That line has not closed the betting yet."));
    const { onOpenFlop } = panel(src);
    expect((await screen.findByRole("alert")).textContent).toBe("That line has not closed the betting yet.");
    expect(screen.queryByRole("group", { name: "Flop cards" })).toBeNull();
    expect(onOpenFlop).not.toHaveBeenCalled();
  });

  it("an equity flop says so", async () => {
    panel(source({ ...limped, kind: "equity" }));
    await screen.findByText("This solve values this flop by equity; solved on its own, it is played out.");
  });
});

describe("range text to three decimals", () => {
  it("leaves out a reach that rounds to 0 and writes 0.5 as @50", () => {
    // Two hands of class 0 and one of class 1, four ascending codes and the class.
    const table = new Uint8Array(18);
    const view = new DataView(table.buffer);
    [[0, 1, 2, 3, 0], [4, 5, 6, 7, 0], [8, 9, 10, 11, 1]].forEach(([a, b, c, d, cls], i) => {
      table.set([a!, b!, c!, d!], 6 * i);
      view.setUint16(6 * i + 4, cls!, true);
    });
    expect(rangeTextFromTable(table, "ppt", [0.000004, 0.5], null, 3)).toBe("4s4h4d4c@50");
    expect(rangeTextFromTable(table, "ppt", [0.123456, 0], null, 3)).toBe("2s2h2d2c@12.346,3s3h3d3c@12.346");
  });
});
