import { cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { describeAction } from "../../preflop/actions";
import { seatNames, type PreflopDecision } from "../../preflop/engine";
import { seededRandom } from "../../seededRandom";
import { fakeDecision, FAKE_TABLE } from "./fakeTree";
import { PreflopTrainer, type PreflopTrainerProps, type Scene, type TrainerSource } from "./PreflopTrainer";
import { SESSIONS_KEY } from "./sessions";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const source = (kind: TrainerSource["kind"], withValues = true, decision?: TrainerSource["decision"]): TrainerSource => ({
  kind,
  title: kind === "engine" ? "Heads-up 20 bb" : "tiny.mkr, heads-up 20 bb",
  players: 2,
  decision: decision ?? ((line) => Promise.resolve(fakeDecision(2, line, withValues))),
});

function mount(over: Partial<PreflopTrainerProps> = {}) {
  const scenes: (Scene | null)[] = [];
  const props: PreflopTrainerProps = {
    source: source("engine"),
    table: FAKE_TABLE,
    names: seatNames(2),
    describe: (l) => describeAction(l, 2000),
    onScreen: null,
    filter: () => true,
    filterSet: false,
    settling: null,
    onScene: (s) => scenes.push(s),
    random: seededRandom(11),
    now: () => 1_000_000,
    ...over,
  };
  return { ...render(<PreflopTrainer {...props} />), scenes, props };
}

describe("PreflopTrainer", () => {
  it("asks the first seat first in, grades key 1, keeps the session and lists it under Progress", async () => {
    const { findByText, getByText, getByRole, container, scenes } = mount();
    await findByText("SB to act. What do you do?");
    expect(getByText(/^Start of the hand · pot 1.5 bb/)).toBeTruthy();
    expect(scenes.at(-1)?.hero.seat).toBe(0);
    expect(scenes.at(-1)?.hero.cards).toHaveLength(4);
    fireEvent.keyDown(document.body, { key: "1" });
    // Fold is taken half the time by every hand of the fake tree: the best play.
    await findByText("Best play");
    expect(container.querySelector(".action-freq")?.textContent).toBe("50%");
    expect(container.querySelector(".action-ev")?.textContent).toBe("EV 0.00 bb");
    expect(container.querySelector(".trainer-tally")?.textContent).toContain("hand this session1");
    const stored = JSON.parse(localStorage.getItem(SESSIONS_KEY) ?? "[]");
    expect(stored).toMatchObject([{ spot: "Heads-up 20 bb · First in", hands: 1, good: 1, priced: 1 }]);
    fireEvent.click(getByText("Progress (1 session)"));
    const progress = getByRole("region", { name: "Training progress" });
    expect(progress.textContent).toContain("Heads-up 20 bb · First in");
    fireEvent.click(getByText("Forget all sessions"));
    fireEvent.click(getByText("Forget every session for good?"));
    expect(getByText("No sessions yet.")).toBeTruthy();
    expect(localStorage.getItem(SESSIONS_KEY)).toBeNull();
  });

  it("an answer on a MonkerSolver save carries the frequencies-only note and is not priced", async () => {
    const { findByText, getByText, container } = mount({ source: source("imported", false) });
    await findByText("SB to act. What do you do?");
    // Check is not on offer at the start: Raise 3 is the second action, a 30% share, so "correct"; press 2.
    fireEvent.keyDown(document.body, { key: "2" });
    await findByText("Correct");
    expect(getByText(/A MonkerSolver save keeps no EVs by action, so the grade goes by its frequencies only\./)).toBeTruthy();
    expect(container.querySelector(".action-ev")).toBeNull();
    // A good answer without values gives nothing up that could be measured: nothing is priced yet.
    expect(JSON.parse(localStorage.getItem(SESSIONS_KEY) ?? "[]")).toMatchObject([{ hands: 1, good: 1, priced: 0, loss: 0 }]);
    const tally = [...container.querySelectorAll(".trainer-tally .fact")].map((f) => [f.querySelector("dt")?.textContent, f.querySelector("dd")?.textContent]);
    expect(tally).toContainEqual(["bb given up per hand", "–"]);
  });

  it("says why there is nothing to train, and a corrupt stored list reads as no sessions", async () => {
    localStorage.setItem(SESSIONS_KEY, "{corrupt");
    const { findByText, getByText } = mount({ filter: () => false, filterSet: true });
    await findByText("No hands to train");
    expect(getByText("No hand that the filter lets through gets here. Clear the filter to train the whole range.")).toBeTruthy();
    expect(getByText("Progress (0 sessions)")).toBeTruthy();
  });

  it("shows a source's refusal, and drops a deal overtaken by a newer one", async () => {
    const held: (() => void)[] = [];
    const slow = (line: readonly number[]) => new Promise<PreflopDecision>((done) => held.push(() => done(fakeDecision(2, line))));
    const fresh = fakeDecision(2, []);
    const newer = source("engine", true, () => Promise.resolve(fresh));
    const first = mount({ source: source("engine", true, slow) });
    await waitFor(() => expect(held).toHaveLength(1));
    // The solution changes before the first deal is answered.
    first.rerender(<PreflopTrainer {...first.props} source={newer} />);
    await first.findByText("SB to act. What do you do?");
    expect(first.scenes.at(-1)?.decision).toBe(fresh);
    held[0]!();
    await new Promise((r) => setTimeout(r, 10));
    expect(first.scenes.at(-1)?.decision).toBe(fresh);
    cleanup();
    const refused = mount({ source: source("imported", false, () => Promise.reject(new Error("There is no such line."))) });
    await refused.findByText("There is no such line.");
  });

  it("a wrong answer without values counts in hands but not in priced, and review asks it again", async () => {
    // Every hand raises in the fake tree 30% of the time; a decision where Fold is 2% makes Fold a miss.
    const skewed = (line: readonly number[]) => {
      const d = fakeDecision(2, line, false);
      const C = FAKE_TABLE.count;
      for (let c = 0; c < C; c++) {
        d.strategy[c] = 0.02;
        d.strategy[C + c] = 0.68;
        d.strategy[2 * C + c] = 0.3;
      }
      return Promise.resolve(d);
    };
    const { findByText, getByText, container } = mount({ source: source("imported", false, skewed) });
    await findByText("SB to act. What do you do?");
    const cards = () => [...container.querySelectorAll(".trainer-question .card")].map((c) => c.getAttribute("aria-label")).join(" ");
    const missedCards = cards();
    fireEvent.keyDown(document.body, { key: "1" });
    await findByText("Mistake");
    expect(JSON.parse(localStorage.getItem(SESSIONS_KEY) ?? "[]")).toMatchObject([{ hands: 1, good: 0, priced: 0, loss: 0 }]);
    fireEvent.click(getByText("Go through the hand I got wrong"));
    await findByText(/going through the hand you got wrong/);
    expect(cards()).toBe(missedCards);
    expect(getByText("Back to the drill")).toBeTruthy();
  });
});
