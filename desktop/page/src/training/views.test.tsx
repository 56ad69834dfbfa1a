import { act, fireEvent, render, screen } from "@testing-library/preact";
import { useMemo, useState } from "preact/hooks";
import { afterEach, describe, expect, it, vi } from "vitest";
import { compileFilter } from "../core/filter";
import { readMeta } from "../postflop/node";
import type { NodeRecord, Path } from "../solver/protocol";
import { seededRandom } from "../seededRandom";
import { DrillView } from "./DrillView";
import { MOVE_DELAY_MS, PlayView } from "./PlayView";
import { ProgressView } from "./ProgressView";
import { addAnswer, type Answer, type Session } from "./sessions";

const PAIR = 1 << 20;
const NAMES = ["OOP", "IP"];
const SPOT = "2c2d2h · pot 10 · stack 100";
// Seat 0: AcAdKcKd, QcQdJcJd; seat 1: AhAsKhKs, 9c9d8c8d.
const HANDS = [Uint8Array.from([48, 49, 44, 45, 40, 41, 36, 37]), Uint8Array.from([50, 51, 46, 47, 28, 29, 24, 25])];

function record(path: Path, strategy: number[], actionEv: number[], score: number[][] = [[PAIR + 2, PAIR + 1], [PAIR + 3, PAIR]]): NodeRecord {
  return {
    path, meta: {}, reach: [Float32Array.from([1, 1]), Float32Array.from([1, 1])], mass: [], ev: [],
    score: score.map((s) => Uint32Array.from(s)), strategy: Float32Array.from(strategy), actionEv: Float32Array.from(actionEv),
    lockedHands: new Uint8Array(2),
  } as unknown as NodeRecord;
}
const decision = (player: number, pot = 10) =>
  readMeta({ kind: "decision", player, board: [0, 1, 2], pot, commit: [0, 0], streetCommit: [0, 0], stack: 100,
    actions: [{ kind: "check" }, { kind: "bet", amount: 500 }] });

afterEach(() => vi.useRealTimers());

describe("Drill", () => {
  // Both hands always check; betting gives up 3 or 0.4 chips of a pot of 10.
  const node = record([], [1, 1, 0, 0], [1, 0, -2, -0.4]);
  function Harness({ filter = "" }: { filter?: string }) {
    const [sessions, setSessions] = useState<Session[]>([]);
    const [, setHand] = useState<unknown>(null);
    const test = useMemo(() => compileFilter(filter).test, [filter]);
    return (
      <>
        <input aria-label="typing" />
        <DrillView node={node} meta={decision(0)} hands={HANDS} names={NAMES} line="" test={test} filtered={filter !== ""}
          spot={SPOT} exploitabilityPct={0.1} sessions={sessions} random={seededRandom(1)} now={() => 1000}
          onAnswer={(a: Answer) => setSessions((s) => addAnswer(s, SPOT, a, 1000))} onHand={setHand} onNewSession={() => setSessions([])} />
      </>
    );
  }
  const asked = () => screen.getByText(/^Start of the hand · pot 10/).textContent ?? "";
  const handShown = () => [...document.querySelectorAll(".train-hand [aria-label]")].map((e) => e.getAttribute("aria-label")).join(" ");

  it("grades a key press, tallies it, and goes through the missed hand in review", () => {
    const { container } = render(<Harness />);
    expect(asked()).toBe("Start of the hand · pot 10.00");
    expect(screen.getByText("OOP to act. What do you do?")).toBeTruthy();
    // Typing a number into a box answers nothing.
    fireEvent.keyDown(screen.getByLabelText("typing"), { key: "2" });
    expect(container.querySelector(".train-verdict")).toBeNull();
    // Betting is wrong with either hand.
    fireEvent.keyDown(window, { key: "2" });
    const verdict = container.querySelector(".train-verdict")?.textContent ?? "";
    expect(verdict).toMatch(/^(Blunder|Mistake)/);
    expect(container.querySelector(".train-tally")?.textContent).toContain("1 hand this session");
    expect(container.querySelector(".train-tally")?.textContent).toContain("0% played as the solver does");
    expect(container.querySelectorAll(".train-action .train-freq")).toHaveLength(2);
    expect(container.querySelector(".train-action .train-ev")?.textContent).toMatch(/^EV /);

    const missed = handShown();
    // The recent answers draw the hand as cards, as the question does, not as its text.
    const recent = container.querySelector(".train-recent li");
    expect([...(recent?.querySelectorAll(".card[aria-label]") ?? [])].map((e) => e.getAttribute("aria-label")).join(" ")).toBe(missed);
    expect(recent?.textContent).not.toMatch(/[AKQJT2-9][cdhs][AKQJT2-9][cdhs]/);
    fireEvent.click(screen.getByText("Go through the hand I got wrong here"));
    expect(asked()).toContain(" · going through the hand you got wrong here");
    expect(handShown()).toBe(missed);
    // Answered right, the hand leaves the review, which then ends.
    fireEvent.keyDown(window, { key: "1" });
    expect(container.querySelector(".train-verdict")?.textContent).toMatch(/^Best play/);
    fireEvent.click(screen.getByText("Next hand"));
    expect(asked()).not.toContain("going through");
    expect(screen.queryByText("Back to the whole range")).toBeNull();
  });

  it("says there is nothing to train when the filter matches no hand", () => {
    render(<Harness filter="KKK" />);
    expect(screen.getByText("No hands to train")).toBeTruthy();
    expect(screen.getByText("No hand in this range matches the filter. Clear it to train the whole range.")).toBeTruthy();
  });
});

describe("Play a hand", () => {
  // A tiny tree: OOP checks or bets; after a check IP checks or bets; anything else ends.
  // OOP's hand 0 always checks; IP (the hero) holds the better hand 0 or the worse hand 1.
  const root = record([], [1, 1, 0, 0], [0, 0, 0, 0]);
  const afterCheck = record([0], [0.02, 0.02, 0.98, 0.98], [0, 0, 1, 1]);
  function Tree({ folds = false }: { folds?: boolean }) {
    const [path, setPath] = useState<Path>([]);
    const key = path.join(",");
    const node = key === "" ? root : key === "0" ? afterCheck : record(path, [], []);
    const meta = key === "" ? decision(0) : key === "0" ? decision(1) :
      readMeta({ kind: folds ? "fold" : "showdown", player: 0, board: [0, 1, 2], pot: 20, actions: [] });
    return (
      <PlayView node={node} meta={meta} path={path} settled={true} hands={HANDS} names={NAMES} line="" exploitabilityPct={0.1}
        random={seededRandom(5)} onAnswer={() => {}} onHand={() => {}} onPlay={(a) => setPath([...path, a])} onDeal={() => {}}
        onRoot={() => setPath([])} />
    );
  }

  it("plays the solver's move after a pause, grades the hero and ends at showdown", () => {
    vi.useFakeTimers();
    const { container } = render(<Tree />);
    expect(screen.getByText(/^You are dealt a hand from the IP range and the solver one from the OOP range/)).toBeTruthy();
    fireEvent.click(screen.getByText("Deal a hand"));
    expect(container.querySelector(".train-log")?.textContent).toBe("OOP check");
    expect(screen.getByText("OOP is to act…")).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(MOVE_DELAY_MS);
    });
    // The hero checks, which the solver does only 2% of the time.
    fireEvent.keyDown(window, { key: "1" });
    expect(container.querySelector(".train-log")?.textContent).toContain("You check");
    expect(container.querySelector(".train-log")?.textContent).toContain("Solver: Bet 50% (98%)");
    expect(container.querySelector(".train-outcome")?.textContent).toMatch(/^Showdown: (you win|OOP wins) the pot of 20\.$/);
    expect(container.querySelector(".train-summary")?.textContent).toBe("0 of 1 decision as the solver plays them; 1,000 mchip given up in all.");
    expect(screen.getByText("Deal a new hand")).toBeTruthy();
  });

  it("cancels the solver's pending move when the hand is dealt again, and reports a fold", () => {
    vi.useFakeTimers();
    const onPlay = vi.fn();
    const { rerender } = render(
      <PlayView node={root} meta={decision(0)} path={[]} settled={true} hands={HANDS} names={NAMES} line="" exploitabilityPct={null}
        random={() => 0.5} onAnswer={() => {}} onHand={() => {}} onPlay={onPlay} onDeal={() => {}} onRoot={() => {}} />,
    );
    expect(screen.getByText("The solution has not been measured yet; grades may shift as it improves.")).toBeTruthy();
    fireEvent.click(screen.getByText("Deal a hand"));
    rerender(
      <PlayView node={record([1], [], [])} meta={readMeta({ kind: "fold", player: 0, pot: 15, actions: [] })} path={[1]} settled={true}
        hands={HANDS} names={NAMES} line="" exploitabilityPct={null} random={() => 0.5} onAnswer={() => {}} onHand={() => {}}
        onPlay={onPlay} onDeal={() => {}} onRoot={() => {}} />,
    );
    act(() => {
      vi.advanceTimersByTime(2 * MOVE_DELAY_MS);
    });
    expect(onPlay).not.toHaveBeenCalled();
    expect(screen.getByText("OOP folds: the pot is yours.")).toBeTruthy();
    expect(screen.getByText("You had no decision in this hand.")).toBeTruthy();
  });
});

describe("Progress", () => {
  const answer: Answer = { hand: "AcAdKcKd", line: "", seat: "OOP", chose: "Bet 50%", solver: "Check 100%", grade: "blunder", loss: 0.5, pot: 10 };
  const sessionsAt = (count: number) => {
    let s: Session[] = [];
    for (let i = 0; i < count; i++) s = addAnswer(s, `spot ${i}`, answer, Date.UTC(2026, 11, 1 + i, 12));
    return s;
  };

  it.each([
    { count: 1, lines: 0, dates: 1 },
    { count: 3, lines: 2, dates: 2 },
    { count: 6, lines: 2, dates: 3 },
  ])("with $count sessions: $dates dates", ({ count, lines, dates }) => {
    const { container } = render(<ProgressView sessions={sessionsAt(count)} onClear={() => {}} />);
    expect(container.querySelectorAll("polyline")).toHaveLength(lines);
    expect(container.querySelectorAll("svg")[0]?.querySelectorAll("text.date")).toHaveLength(dates);
    if (count === 1) expect(container.querySelector("circle")?.getAttribute("cx")).toBe(String(52 + (560 - 52 - 20) / 2));
  });

  it("totals, selects a session by key and clears in two steps", () => {
    const onClear = vi.fn();
    const { container } = render(<ProgressView sessions={sessionsAt(2)} onClear={onClear} />);
    expect(container.querySelector(".train-tally")?.textContent).toBe("2 sessions2 hands0% played as the solver does5.0% of the pot given up per hand");
    fireEvent.keyDown(container.querySelector("svg")!, { key: "ArrowLeft" });
    expect(container.querySelector(".train-tip")?.textContent).toContain("over 1 hands · spot 1");
    fireEvent.click(screen.getByText("Clear the history"));
    fireEvent.click(screen.getByText("Keep"));
    expect(onClear).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Clear the history"));
    expect(screen.getByText(/Delete all 2 sessions\?/)).toBeTruthy();
    fireEvent.click(screen.getByText("Yes, delete"));
    expect(onClear).toHaveBeenCalledOnce();
  });

  it("shows the empty text without sessions", () => {
    render(<ProgressView sessions={[]} onClear={() => {}} />);
    expect(screen.getByText("No training yet")).toBeTruthy();
  });
});
