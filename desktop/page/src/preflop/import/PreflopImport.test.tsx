import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { type FileTree, countingInput, inflateForTests, writeSave } from "../monker/testSaves";
import { NO_BOOK } from "../savedSolve";
import { headsUp, memoryFile, writeSave as writeEngineSave } from "../savedSolveFixtures";
import { PreflopImport, rakeText } from "./PreflopImport";

beforeAll(inflateForTests);
afterEach(cleanup);

// Heads-up 50/100 with 10,000 stacks: the button folds, limps (the big blind
// checks or raises 50%, and the button folds or calls) or raises 50%.
const HEADS_UP: FileTree = {
  kids: [
    [0, { after: 1 }],
    [1, { kids: [[1, { after: 2 }], [40050, { kids: [[0, { after: 1 }], [1, { after: 3 }]] }]] }],
    [40050, { kids: [[0, { after: 1 }], [1, { after: 2 }], [3, { kids: [[0, { after: 1 }], [1, { after: 1 }]] }]] }],
  ],
};
// Three seats, everyone limps or checks.
const THREE: FileTree = { kids: [[1, { kids: [[1, { kids: [[1, { after: 3 }]] }]] }]] };

const save = (tree: FileTree, stacks: number[]) =>
  writeSave({ layout: "newer", blinds: stacks.map((_, i) => (i === 0 ? 50 : i === 1 ? 100 : 0)), stacks, tree, weights: (d, row, m) => (row % 3 === m ? 3 : 1) + d, rakePercent: 0.05, rakeCap: 100 });

const press = (name: RegExp | string) => fireEvent.click(screen.getByRole("button", { name }));

describe("spot from a preflop solution", () => {
  it("walks a limped heads-up pot to the flop and hands the two-player spot over", async () => {
    const onOpenFlop = vi.fn();
    render(<PreflopImport name="hu.mkr" input={countingInput(save(HEADS_UP, [10_000, 10_000])).input} onClose={() => {}} onOpenFlop={onOpenFlop} />);
    await screen.findByText("BTN to act:");
    expect(screen.getByText("Players").nextSibling?.textContent).toBe("BTN, BB");
    expect(screen.getByText("Rake").nextSibling?.textContent).toBe("5%, capped at 1 bb");
    expect((screen.getByRole("button", { name: "Start" }) as HTMLButtonElement).disabled).toBe(true);
    press(/^Call 0\.5/);
    await screen.findByText("BB to act:");
    press(/^Check/);
    await screen.findByText("The betting is over: this line goes to the flop.");
    expect(screen.getByText("Pot").nextSibling?.textContent).toBe("2 bb");
    expect(screen.getByRole("button", { name: "BB check" })).toHaveProperty("disabled", true);
    press("Set up this spot");
    await waitFor(() => expect(onOpenFlop).toHaveBeenCalled());
    expect(onOpenFlop.mock.calls[0]![0]).toMatchObject({ names: ["BB", "BTN"], pot: 2, stack: 99, bigBlind: 1 });
    // Back to the start.
    press("Start");
    await screen.findByText("BTN to act:");
  });

  it("a fold gives no spot", async () => {
    render(<PreflopImport name="hu.mkr" input={countingInput(save(HEADS_UP, [10_000, 10_000])).input} onClose={() => {}} onOpenFlop={() => {}} />);
    await screen.findByText("BTN to act:");
    press(/^Fold/);
    await screen.findByText("Everyone else folded, so there is no flop.");
    expect(screen.getByRole("button", { name: "Set up this spot" })).toHaveProperty("disabled", true);
  });

  it("three players with only the two-player way out, then with both", async () => {
    const bytes = save(THREE, [10_000, 10_000, 10_000]);
    const walk = async () => {
      await screen.findByText(/to act:/);
      for (let steps = 1; steps <= 3; steps++) {
        const move = screen.getAllByRole("button").find((b) => /^(Call|Check)/.test(b.textContent ?? ""));
        if (!move) throw new Error("no call or check");
        fireEvent.click(move);
        // The line shows one more step once the move's data is ready.
        await waitFor(() => expect(screen.getByRole("group", { name: "The line so far" }).children.length).toBe(1 + steps));
      }
    };
    render(<PreflopImport name="three.mkr" input={countingInput(bytes).input} onClose={() => {}} onOpenFlop={() => {}} />);
    await walk();
    await screen.findByText("3 players see this flop; spots here are for two players.");
    expect(screen.getByRole("button", { name: "Set up this spot" })).toHaveProperty("disabled", true);
    cleanup();
    const onThree = vi.fn();
    render(<PreflopImport name="three.mkr" input={countingInput(bytes).input} onClose={() => {}} onOpenFlop={() => {}} onOpenThreeWay={onThree} />);
    await walk();
    await screen.findByText("The betting is over: this line goes to the flop.");
    press("Set up this spot");
    await waitFor(() => expect(onThree).toHaveBeenCalled());
    expect(onThree.mock.calls[0]![0].names.length).toBe(3);
  });

  it("an unreadable file: the sentence and nothing else", async () => {
    const bytes = save(HEADS_UP, [10_000, 10_000]);
    const cases: [string, Uint8Array, string][] = [
      ["cut.mkr", bytes.slice(0, bytes.length >> 1), "cut.mkr could not be opened. "],
      ["engine.qvpf", new TextEncoder().encode("QVPF0001 and more"), "engine.qvpf could not be opened. The file is damaged."],
      ["empty.mkr", new Uint8Array(0), "empty.mkr could not be opened. "],
    ];
    for (const [name, file, start] of cases) {
      render(<PreflopImport name={name} input={countingInput(file).input} onClose={() => {}} onOpenFlop={() => {}} />);
      const alert = await screen.findByRole("alert");
      expect(alert.textContent?.startsWith(start)).toBe(true);
      expect(screen.queryByRole("button", { name: "Set up this spot" })).toBeNull();
      cleanup();
    }
  });

  it("reads a solve saved by the engine as it reads a MonkerSolver save", async () => {
    const onOpenFlop = vi.fn();
    render(<PreflopImport name="hu.qvpf" input={memoryFile(writeEngineSave(headsUp()))} onClose={() => {}} onOpenFlop={onOpenFlop} />);
    await screen.findByText("SB to act:");
    expect(screen.getByText("Players").nextSibling?.textContent).toBe("SB, BB");
    expect(screen.getByText("Blinds").nextSibling?.textContent).toBe("0.5 and 1 bb, stacks 20 bb");
    expect(screen.getByText("Solve").nextSibling?.textContent).toMatch(/^12 iterations in 20 seconds/);
    // The raise, then back, then the limp that goes to the flop.
    press(/^Raise to 3/);
    await screen.findByText("BB to act:");
    press("Start");
    await screen.findByText("SB to act:");
    press(/^Call 0\.5/);
    await screen.findByText("The betting is over: this line goes to the flop.");
    press("Set up this spot");
    await waitFor(() => expect(onOpenFlop).toHaveBeenCalled());
    expect(onOpenFlop.mock.calls[0]![0]).toMatchObject({ names: ["BB", "SB"], pot: 2, stack: 19, bigBlind: 1 });
  });

  it("a cut or damaged engine save: the file's name and the reader's sentence", async () => {
    const whole = writeEngineSave(headsUp());
    const cases: [string, Uint8Array, string][] = [
      ["cut.qvpf", whole.slice(0, whole.length >> 1), `cut.qvpf could not be opened. ${NO_BOOK}`],
      ["long.qvpf", writeEngineSave(headsUp({ bookLength: (real) => BigInt(real) + 1_000_000n })), "long.qvpf could not be opened. The file is damaged."],
      ["classes.qvpf", writeEngineSave(headsUp({ mendRecords: (r) => r.copyWithin(0, 5, 10) })), "classes.qvpf could not be opened. The file is damaged."],
    ];
    for (const [name, file, said] of cases) {
      render(<PreflopImport name={name} input={memoryFile(file)} onClose={() => {}} onOpenFlop={() => {}} />);
      expect((await screen.findByRole("alert")).textContent).toBe(said);
      expect(screen.queryByRole("button", { name: "Set up this spot" })).toBeNull();
      cleanup();
    }
  });

  it("rake text", () => {
    expect([rakeText(0, 3), rakeText(5, 0), rakeText(4.5, 0.75)]).toEqual(["None", "5%, no cap", "4.5%, capped at 0.75 bb"]);
  });
});
