import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { defaultDraft, type Draft } from "../core/spot";
import type { SavedSpot } from "../core/library";
import { StartScreen } from "./StartScreen";
import type { HeadsUp } from "./useHeadsUp";
import type { Library } from "./useLibrary";

function setUp({ built = false, count = 2 }: { built?: boolean; count?: number } = {}) {
  const spots: SavedSpot[] = Array.from({ length: count }, (_, i) => ({
    name: `Spot ${i + 1}`,
    draft: { ...defaultDraft(), board: i === 1 ? "Xx" : "Kh9h5c", pot: 12.5 + i, stack: 94 },
    savedAt: "2026-01-01T00:00:00.000Z",
  }));
  const solve = {
    building: false, built: built ? { info: {}, hands: [] } : null, node: null, viewError: built ? "gone" : null,
    draft: defaultDraft(), setupError: null,
    buildAndSolve: vi.fn(async (_: Draft) => true), solveExample: vi.fn(async () => true),
    editDraft: vi.fn(), setSetupOpen: vi.fn(),
  };
  const library = { spots, loaded: true, error: null, opened: null, setOpened: vi.fn(), save: vi.fn(), remove: vi.fn() };
  render(<StartScreen solve={solve as unknown as HeadsUp} library={library as unknown as Library} />);
  return { solve, library, spots };
}

describe("start screen", () => {
  it("offers the four starts, the open button among them", () => {
    setUp();
    expect(screen.getAllByRole("button").slice(0, 4).map((b) => b.textContent))
      .toEqual(["Solve my last spot", "Edit spot", "Open a Quorvanta solve", "Solve the example"]);
  });

  it("shows each saved spot as a card with board, pot and stacks, solving it or opening its setup", () => {
    const { solve, library, spots } = setUp();
    const cards = screen.getAllByTitle("Solve this spot");
    expect(cards.map((c) => c.querySelector("strong")?.textContent)).toEqual(["Spot 1", "Spot 2"]);
    expect(cards[0]!.querySelectorAll(".card-row > *")).toHaveLength(3);
    expect(cards[1]!.textContent).toContain("Xx"); // a board that does not parse shows as text
    expect(cards[1]!.textContent).toContain("pot 13.5 · stacks 94");
    fireEvent.click(screen.getAllByRole("button", { name: "Edit first" })[1]!);
    expect(solve.editDraft).toHaveBeenCalledWith(spots[1]!.draft);
    expect(solve.setSetupOpen).toHaveBeenCalledWith(true);
    expect(solve.buildAndSolve).not.toHaveBeenCalled();
    expect(library.setOpened).toHaveBeenCalledWith("Spot 2");
    fireEvent.click(cards[0]!);
    expect(solve.buildAndSolve).toHaveBeenCalledWith(spots[0]!.draft);
  });

  it("lists eight and says how many more are in the setup", () => {
    setUp({ count: 11 });
    expect(screen.getAllByTitle("Solve this spot")).toHaveLength(8);
    screen.getByText("3 more in setup, under Saved spots.");
  });

  it("asks before a solve replaces the one on screen, and keeps it on Keep", () => {
    const { solve } = setUp({ built: true });
    fireEvent.click(screen.getAllByTitle("Solve this spot")[0]!);
    expect(solve.buildAndSolve).not.toHaveBeenCalled();
    screen.getByText(/closes the solve on screen/);
    fireEvent.click(screen.getByRole("button", { name: "Keep the solve on screen" }));
    expect(screen.queryByText(/closes the solve on screen/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Solve the example" }));
    fireEvent.click(screen.getByRole("button", { name: "Solve it" }));
    expect(solve.solveExample).toHaveBeenCalledTimes(1);
  });
});
