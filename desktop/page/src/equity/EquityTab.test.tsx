import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { beforeEach, describe, expect, it } from "vitest";
import { storedKey } from "../core/storage";
import type { EquityWorkerLike } from "./calculator";
import { EquityTab } from "./EquityTab";
import { seededRandom } from "./methods";
import { STORED_KEY } from "./screen";
import { EquityWorkerCore, type FromEquityWorker, type ToEquityWorker } from "./workerCore";

/** A worker that runs the real loop in this thread. */
function inProcessWorker(): EquityWorkerLike {
  const worker: EquityWorkerLike = {
    onmessage: null,
    onerror: null,
    terminate() {},
    postMessage(message: ToEquityWorker) {
      queueMicrotask(() => core.receive(message));
    },
  };
  const core = new EquityWorkerCore({
    post: (m: FromEquityWorker) => worker.onmessage?.({ data: m } as MessageEvent<FromEquityWorker>),
    now: () => performance.now(),
    yieldToQueue: () => new Promise((r) => setTimeout(r, 0)),
    random: () => seededRandom([1, 2, 3, 4]),
  });
  return worker;
}

const input = (name: string) => screen.getByRole("textbox", { name }) as HTMLInputElement;
const type = (box: HTMLInputElement, text: string) => fireEvent.input(box, { target: { value: text } });
const board = () => screen.getByPlaceholderText("None, or QsJd8h") as HTMLInputElement;

describe("EquityTab", () => {
  beforeEach(() => localStorage.clear());

  it("works out the default players on a flop exactly and remembers the boxes", async () => {
    render(<EquityTab createWorker={inProcessWorker} />);
    expect(input("Player 1").value).toBe("AsAhKsKh");
    type(board(), "Qh7s2d");
    await waitFor(() => screen.getByText("Exact: 820 boards dealt."));
    expect(screen.getByText("81.95%")).toBeTruthy();
    expect(screen.getByText("18.05%")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(storedKey(STORED_KEY)) ?? "{}")).toEqual({
      board: "Qh7s2d", dead: "", players: ["AsAhKsKh", "JdTd9c8c"],
    });
  });

  it("samples an empty board until Stop, and keeps the figures", async () => {
    render(<EquityTab createWorker={inProcessWorker} />);
    await waitFor(() => expect(screen.getByRole("status").textContent).toMatch(/^Drawing: [\d,]+ deals drawn at random, within ±\d+\.\d\d points 19 times in 20\.$/));
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(screen.getByRole("status").textContent).toMatch(/^Stopped: /);
    expect(screen.queryByRole("button", { name: "Stop" })).toBeNull();
    expect(screen.getAllByText(/^\d+\.\d\d%$/)).toHaveLength(2);
  });

  it("marks a box that does not read and keeps its text as typed", async () => {
    render(<EquityTab createWorker={inProcessWorker} />);
    type(input("Player 2"), "AsAhKsKh");
    expect(input("Player 2").value).toBe("AsAhKsKh");
    expect(screen.getByText("AsAhKsKh shares a card with the board, the dead cards or another hand.")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Fix the boxes marked above to work out the equity.");
    type(board(), "Qh7s");
    expect(screen.getByRole("status").textContent).toBe("The board takes none, three, four or five different cards, such as QsJd8h.");
  });

  it("picks cards into the target and moves on to the next empty player", () => {
    render(<EquityTab createWorker={inProcessWorker} />);
    fireEvent.click(screen.getByRole("button", { name: "Add a player" }));
    expect(screen.getByText("Click cards for player 3, four.")).toBeTruthy();
    // The cards of player 1 are taken and say where they are.
    const aceOfSpades = screen.getByRole("button", { name: "Ace of spades" }) as HTMLButtonElement;
    expect(aceOfSpades.disabled).toBe(true);
    expect(aceOfSpades.title).toBe("In player 1");
    const pick = (...names: string[]) => names.forEach((name) => fireEvent.click(screen.getByRole("button", { name })));
    pick("Queen of hearts", "Queen of clubs", "Two of hearts", "Three of spades");
    expect(input("Player 3").value).toBe("QhQc2h3s");
    // A full hand disables the free cards; its own cards can still be taken out.
    expect((screen.getByRole("button", { name: "Four of clubs" }) as HTMLButtonElement).disabled).toBe(true);
    type(input("Player 2"), "");
    pick("Player 1", "Clear", "Ace of spades", "Ace of hearts", "King of spades", "King of hearts");
    expect(input("Player 1").value).toBe("AsAhKsKh");
    expect(screen.getByText("Click cards for player 2, four.")).toBeTruthy();
    pick("Ace of diamonds");
    expect((screen.getByRole("button", { name: "Ace of diamonds" }) as HTMLButtonElement).getAttribute("aria-pressed")).toBe("true");
    expect(input("Player 2").value).toBe("Ad");
  });

  it("offers the spot's board and starts again", () => {
    localStorage.setItem(storedKey(STORED_KEY), JSON.stringify({ board: "", dead: "2c", players: ["", "AA ds", "KcKdQc9h"] }));
    render(<EquityTab createWorker={inProcessWorker} spotBoard={[40, 37, 24]} />);
    expect(input("Player 3").value).toBe("KcKdQc9h");
    fireEvent.click(screen.getByRole("button", { name: "Use the spot's board, QcJd8c" }));
    expect(board().value).toBe("QcJd8c");
    expect(screen.queryByRole("button", { name: /Use the spot's board/ })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Start again" }));
    expect(board().value).toBe("");
    expect(screen.queryByRole("textbox", { name: "Player 3" })).toBeNull();
  });

  it.each([
    ["not JSON", "{"],
    ["one player", JSON.stringify({ board: "", dead: "", players: ["AsAhKsKh"] })],
    ["players not texts", JSON.stringify({ board: "", dead: "", players: [1, 2] })],
  ])("ignores a stored value that is %s", (_name, stored) => {
    localStorage.setItem(storedKey(STORED_KEY), stored);
    render(<EquityTab createWorker={inProcessWorker} />);
    expect(input("Player 2").value).toBe("JdTd9c8c");
  });
});
