import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keepRanges, useDatabaseFactory } from "../core/library";
import { defaultDraft } from "../core/spot";
import { draftFromHandSpot } from "./apply";
import { CO_VS_BB, ENDS_PREFLOP, HEADERS } from "./fixtures";
import { BOX_MOST_CHARS, HAND_FILE_PIECE_BYTES, HandHistoryDialog, MOST_FILE_BYTES } from "./HandHistoryDialog";
import { HandLinePanel } from "./HandLinePanel";
import { splitHands } from "./read";
import { spotFromHand, type HandSpot } from "./spot";

beforeEach(() => {
  const idb = new IDBFactory();
  useDatabaseFactory(() => idb);
});
afterEach(() => useDatabaseFactory(() => undefined));

const paste = (text: string) => fireEvent.input(screen.getByLabelText("Hand history"), { target: { value: text } });
const fact = (name: string) => screen.getByText(name, { selector: "dt" }).nextElementSibling?.textContent;
// The host's file services answering "hands.txt" from `bytes`; the dialog drawn and its file opened.
const openFileOf = (bytes: Uint8Array) => {
  globalThis.quorvantaFiles = {
    chooseOpenFile: async () => "/home/me/hands.txt",
    readFile: async (_path: string, offset: number, most: number) => bytes.slice(offset, offset + most),
  } as unknown as typeof globalThis.quorvantaFiles;
  render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={() => {}} />);
  fireEvent.click(screen.getByRole("button", { name: "Open a file…" }));
};
const coVsBb = (): HandSpot => {
  const e = splitHands(CO_VS_BB)[0]!;
  if (!("hand" in e)) throw new Error(e.error);
  return spotFromHand(e.hand, 1, 2);
};

describe("the dialog", () => {
  it("shows the spot a pasted hand reached and sets it up without ranges", async () => {
    const onUse = vi.fn();
    render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={onUse} />);
    paste(CO_VS_BB);
    expect(fact("Players")).toBe("BB (Fay) acts first, CO (Cid) second");
    expect(fact("Pot")).toBe("15 chips");
    expect(fact("Stack behind")).toBe("193 chips");
    expect(fact("Before")).toBe("CO raises to 3.5, BB calls (sizes in big blinds)");
    expect(fact("Then")).toBe("BB checks · CO bets 10 · BB calls · Turn 7♣ · BB checks · CO bets 24 · BB raises to 96 · CO folds");
    screen.getByText("Setup keeps the ranges it has; replace them with this spot's before solving.");
    fireEvent.click(screen.getByRole("button", { name: "Turn" }));
    expect(fact("Pot")).toBe("35 chips");
    fireEvent.click(screen.getByRole("button", { name: "Set up this spot" }));
    expect(onUse).toHaveBeenCalledWith(expect.objectContaining({ board: "QsJd8h7c", pot: 35, stack: 183 }), null);
  });

  it("offers the ranges kept for the guessed situation, ticked at first", async () => {
    await keepRanges("6max-srp-CO-BB-100", ["AAKK", "QQJJ"]);
    const onUse = vi.fn();
    render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={onUse} />);
    paste(CO_VS_BB);
    const box = await screen.findByLabelText("Use the ranges kept for 6-max, single-raised, CO vs BB, 100 bb");
    expect((box as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Set up this spot" }));
    expect(onUse).toHaveBeenLastCalledWith(expect.objectContaining({ pot: 15 }), ["AAKK", "QQJJ"]);
    fireEvent.click(box);
    fireEvent.click(screen.getByRole("button", { name: "Set up this spot" }));
    expect(onUse).toHaveBeenLastCalledWith(expect.objectContaining({ pot: 15 }), null);
  });

  it("lists the hands of a paste, failures included; a new paste goes back to the first hand", () => {
    render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={() => {}} />);
    paste(`${CO_VS_BB}\n\n${ENDS_PREFLOP}\n\n${HEADERS[0]}\nSeat 1: Only ($5)`);
    const entries = () => screen.getAllByRole("listitem").map((e) => e.textContent);
    expect(entries()).toEqual(["#240001", "#55, no heads-up spot", "3, cannot be read, no heads-up spot"]);
    screen.getByText(/of 3/);
    fireEvent.click(screen.getByRole("button", { name: "3, cannot be read, no heads-up spot" }));
    expect(screen.getByRole("alert").textContent).toBe("The hand lists fewer than two players.");
    expect(screen.getByRole("button", { name: "3, cannot be read, no heads-up spot" }).getAttribute("aria-current")).toBe("true");
    expect(screen.queryByRole("button", { name: "Set up this spot" })).toBeNull();
    paste(CO_VS_BB);
    expect(screen.queryByRole("list", { name: "Hand" })).toBeNull();
    expect(fact("Pot")).toBe("15 chips");
  });

  it("a paste of thousands of hands draws only the entries in view", () => {
    render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={() => {}} />);
    paste(Array.from({ length: 3_000 }, (_, i) => CO_VS_BB.replace("#240001", `#${i + 1}`)).join("\n\n"));
    screen.getByText("of 3,000");
    expect(screen.getAllByRole("listitem").length).toBeLessThan(40);
    expect(fact("Pot")).toBe("15 chips");
  });

  it("a file read in pieces keeps a character whose bytes fall on both sides of a piece's end", async () => {
    const hand = new TextEncoder().encode(CO_VS_BB.replaceAll("Fay", "Zoë"));
    const at = hand.indexOf(0xc3);
    // Blank lines ahead of the hand put the first byte of "ë" last in the first piece.
    const bytes = new Uint8Array(HAND_FILE_PIECE_BYTES - 1 - at + hand.length).fill(0x0a);
    bytes.set(hand, HAND_FILE_PIECE_BYTES - 1 - at);
    try {
      openFileOf(bytes);
      await screen.findByText("15 chips");
      expect(fact("Players")).toContain("(Zoë)");
    } finally {
      globalThis.quorvantaFiles = undefined;
    }
  });

  it("Open a file… reads through the host's dialog, and refuses a file too large to be hands", async () => {
    // A byte past the most a file of hands may hold.
    const big = new Uint8Array(MOST_FILE_BYTES + 1);
    const reads: number[] = [];
    let bytes = new TextEncoder().encode(CO_VS_BB);
    globalThis.quorvantaFiles = {
      chooseOpenFile: async () => "/home/me/hands.txt",
      readFile: async (_path: string, offset: number, most: number) => (reads.push(offset), bytes.subarray(offset, offset + most)),
    } as unknown as typeof globalThis.quorvantaFiles;
    try {
      render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={() => {}} />);
      fireEvent.click(screen.getByRole("button", { name: "Open a file…" }));
      await screen.findByText("15 chips");
      expect(reads).toEqual([0]);
      bytes = big;
      fireEvent.click(screen.getByRole("button", { name: "Open a file…" }));
      expect((await screen.findByRole("alert")).textContent).toBe("hands.txt is too large to be a file of hand histories.");
      // Read in pieces until the size is known to be too large, never further.
      expect(reads.length).toBe(1 + Math.ceil((MOST_FILE_BYTES + 1) / HAND_FILE_PIECE_BYTES));
      // The system's reason alone would not say which file was missing.
      globalThis.quorvantaFiles = {
        chooseOpenFile: async () => "/home/me/hands.txt",
        readFile: async () => {
          throw new Error("No such file or directory (os error 2)");
        },
      } as unknown as typeof globalThis.quorvantaFiles;
      fireEvent.click(screen.getByRole("button", { name: "Open a file…" }));
      await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("hands.txt could not be opened. No such file or directory (os error 2)"));
    } finally {
      globalThis.quorvantaFiles = undefined;
    }
  });

  it("a file too large for the box is listed from outside it, and typing in the box replaces it", async () => {
    const many = Array.from({ length: 400 }, (_, i) => CO_VS_BB.replace("#240001", `#${i + 1}`)).join("\n\n");
    expect(many.length).toBeGreaterThan(BOX_MOST_CHARS);
    const bytes = new TextEncoder().encode(many);
    try {
      openFileOf(bytes);
      await screen.findByText("of 400");
      const box = screen.getByLabelText("Hand history") as HTMLTextAreaElement;
      expect(box.value).toBe("");
      screen.getByText(/^hands\.txt \(0\.3 MB\) is open but not shown in the box/);
      expect(fact("Pot")).toBe("15 chips");
      paste(ENDS_PREFLOP);
      expect(screen.queryByText(/is open but not shown/)).toBeNull();
      expect(screen.queryByRole("list", { name: "Hand" })).toBeNull();
    } finally {
      globalThis.quorvantaFiles = undefined;
    }
  });

  it("what a paste holds is shown as text", () => {
    render(<HandHistoryDialog chipsPerBigBlind={2} onClose={() => {}} onUse={() => {}} />);
    paste(CO_VS_BB.replace("Fay: calls $1.25", "Fay: calls <img src=x onerror=alert()>"));
    expect(screen.getByRole("alert").textContent).toBe("This move cannot be read: Fay: calls <img src=x onerror=alert()>");
    expect(document.querySelector("img")).toBeNull();
  });
});

describe("taking the spot and following it", () => {
  it("the draft gets board, pot, stack and names, loses its situation and a third player, keeps its ranges without kept ones", () => {
    const spot = coVsBb();
    const draft = { ...defaultDraft(), players: 3, third: { name: "BTN", range: "AA" }, situation: { table: "hu" }, ranges: ["x", "y"] };
    const next = draftFromHandSpot(draft, spot, null);
    expect(next).toMatchObject({ board: "QsJd8h", pot: 15, stack: 193, names: ["BB", "CO"], situation: null, players: 2, ranges: ["x", "y"] });
    expect("third" in next).toBe(false);
    expect(draftFromHandSpot(draft, spot, ["AAKK", "QQJJ"]).ranges).toEqual(["AAKK", "QQJJ"]);
  });

  it("the hand-line panel: steps to their points, the current one marked, later ones disabled, the reason and the links", () => {
    const spot = coVsBb();
    const points = [{ path: [], trail: [] }, { path: [0], trail: [{ text: "Check", player: 0 }] }, { path: [0, 2], trail: [] }];
    const onStep = vi.fn();
    const onFilter = vi.fn();
    render(<HandLinePanel spot={spot} trace={{ points, labels: ["Check", "Bet 73%"], reason: "It is BB's turn here in the solve, not CO's." }}
      path={[0]} outside={false} onStep={onStep} onFilter={onFilter} onForget={() => {}} />);
    expect(document.querySelector(".hand-line p")?.textContent).toMatch(/^Hand #240001: BB holds A♥ K♥ T♦ 9♣\. Each step/);
    const steps = screen.getAllByRole("listitem").map((li) => li.querySelector("button")!);
    expect(steps.map((b) => b.textContent)).toEqual([
      "BB checks", "CO bets 10 as Bet 73%", "BB calls", "Turn 7♣", "BB checks", "CO bets 24", "BB raises to 96", "CO folds",
    ]);
    expect(steps.map((b) => b.disabled)).toEqual([false, false, false, true, true, true, true, true]);
    expect(steps[1]!.getAttribute("aria-current")).toBe("step");
    fireEvent.click(steps[2]!);
    expect(onStep).toHaveBeenCalledWith(points[2]);
    screen.getByText("The solve parts from the hand at step 3: It is BB's turn here in the solve, not CO's.");
    fireEvent.click(screen.getByRole("button", { name: "Show only this hand" }));
    expect(onFilter).toHaveBeenCalledWith("AhKhTd9c");
  });

  it("a hero outside the range is told so and cannot filter to the hand", () => {
    const spot = coVsBb();
    render(<HandLinePanel spot={spot} trace={{ points: [{ path: [], trail: [] }], labels: [], reason: null }} path={[]} outside
      onStep={() => {}} onFilter={() => {}} onForget={() => {}} />);
    screen.getByText("This hand is not in BB's range in setup, so the solve has no play for it; the steps still show how the range plays.");
    expect(screen.queryByRole("button", { name: "Show only this hand" })).toBeNull();
  });
});
