import { fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { describe, expect, it } from "vitest";
import { applyRakePreset, buildSpot, defaultDraft, type Draft } from "../core/spot";
import { SetupDrawer } from "./SetupDrawer";
import type { SetupEstimate } from "./spotEstimate";

function Harness({ start, threadsPossible = true, solveOnScreen = false, onThreads = () => {}, three = false }: {
  start: Draft; threadsPossible?: boolean; solveOnScreen?: boolean; onThreads?: (n: number) => void; three?: boolean;
}) {
  const [draft, setDraft] = useState(start);
  return (
    <>
      <SetupDrawer draft={draft} onDraft={setDraft} onSolve={() => {}} onClose={() => {}} busy={false} error={null}
        rebuildBytes={null} onRebuild={() => {}} info={null} threads={0} onThreads={onThreads} cores={8}
        threadsPossible={threadsPossible} solveOnScreen={solveOnScreen} threePlayersAllowed={three} presets={[]} onPresets={() => {}} />
      <output data-testid="draft">{JSON.stringify(draft)}</output>
    </>
  );
}
const current = (): Draft => JSON.parse(screen.getByTestId("draft").textContent ?? "{}");
const type = (label: string, value: string) => fireEvent.input(screen.getByLabelText(label), { target: { value } });

describe("setup drawer", () => {
  it("a range the solver will refuse shows its real count and keeps Solve off, with the reason beside it", () => {
    const start = { ...defaultDraft(), board: "QsJd8h", names: ["SB", "BB"], ranges: ["", ""], players: 3, third: { name: "BTN", range: "" } };
    render(<Harness start={start} three />);
    const solve = () => screen.getByRole("button", { name: "Solve this spot" }) as HTMLButtonElement;
    const counts = () => [...document.querySelectorAll(".range-count")].map((c) => c.textContent);
    const reason = () => document.querySelector(".setup-refused")?.textContent ?? null;
    expect([counts(), solve().disabled, reason()]).toEqual([["Every hand", "Every hand", "Every hand"], false, null]);
    const noHands = "No hands found. A hand looks like AsKhQcTd, optionally followed by a weight such as @86.";
    const cases: [string, string, string | null, string | null][] = [
      // label, text, the count under the box, the reason beside Solve
      ["BTN range", "QQJJ", "0 hands", `The solver will refuse the BTN range: ${noHands}`],
      ["BTN range", "AcKcQcJc@0", "0 hands", "The solver will refuse the BTN range: it has no hands that fit this board."],
      ["BTN range", "QsAcKcTc", "0 hands", "The solver will refuse the BTN range: it has no hands that fit this board."],
      ["BTN range", "AcAcQcJc", "0 hands", "The solver will refuse the BTN range: 'AcAcQcJc' uses the same card twice."],
      ["BTN range", "\uFEFFAcKcQcJc", "0 hands", `The solver will refuse the BTN range: ${noHands}`],
      ["BTN range", "  ", "Every hand", null],
      ["BTN range", "AcKcQcJc", "1 hand", null],
      ["SB range", "QQJJ", "0 hands", `The solver will refuse the SB range: ${noHands}`],
    ];
    for (const [label, text, count, why] of cases) {
      type(label, text);
      const box = label === "SB range" ? 0 : 2;
      expect([text, counts()[box], reason(), solve().disabled]).toEqual([text, count, why, why !== null]);
    }
  });

  it("three players show one list of sizes, played by every player", () => {
    const start = { ...defaultDraft(), board: "QsJd8h" };
    start.sizes = [start.sizes[0]!.map((x) => ({ ...x })), start.sizes[1]!.map((x) => ({ ...x, bet: "75" }))];
    render(<Harness start={start} three />);
    expect(screen.getByLabelText("IP flop bet sizes")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Players at the flop"), { target: { value: "3" } });
    expect(screen.queryByLabelText("IP flop bet sizes")).toBeNull();
    expect(screen.queryByLabelText("OOP flop bet sizes")).toBeNull();
    type("Every player flop bet sizes", "33, 66");
    const played = buildSpot(current()).sizes;
    expect(played.map((p) => p[0]!.bet)).toEqual([[33, 66], [33, 66]]);
    expect(played[1]).toEqual(played[0]);
    screen.getByText(/every player bets and raises from the same sizes/);
  });

  it("three players and back: the second player has the sizes it had", () => {
    const start = { ...defaultDraft(), board: "QsJd8h" };
    render(<Harness start={start} three />);
    type("IP turn bet sizes", "75");
    type("IP river raise sizes", "");
    const before = current().sizes;
    fireEvent.change(screen.getByLabelText("Players at the flop"), { target: { value: "3" } });
    type("Every player flop bet sizes", "33");
    fireEvent.change(screen.getByLabelText("Players at the flop"), { target: { value: "2" } });
    expect([current().sizes[1], (screen.getByLabelText("IP turn bet sizes") as HTMLInputElement).value])
      .toEqual([before[1], "75"]);
    expect(current().sizes[0]![0]!.bet).toBe("33");
  });

  it("three seats have three names: the two-player IP gives way to MP", () => {
    render(<Harness start={{ ...defaultDraft(), board: "QsJd8h", names: ["OOP", "IP"] }} three />);
    fireEvent.change(screen.getByLabelText("Players at the flop"), { target: { value: "3" } });
    const names = [0, 1, 2].map((seat) => {
      const input = document.getElementById(`setup-name-${seat}`) as HTMLInputElement;
      return input.value || input.placeholder;
    });
    expect(names).toEqual(["OOP", "MP", "IP"]);
    expect(screen.getByLabelText("MP range")).toBeTruthy();
  });

  it("the third player's name is a plain edit: the situation stays", () => {
    const situation = { table: "6max", pot: "srp", opener: "BTN", other: "BB", depth: 100 };
    render(<Harness start={{ ...defaultDraft(), board: "QsJd8h", situation, players: 3, third: { name: "", range: "" } }} three />);
    fireEvent.input(document.getElementById("setup-name-2") as HTMLInputElement, { target: { value: "CO" } });
    expect([current().situation, current().third]).toEqual([situation, { name: "CO", range: "" }]);
  });

  it("the newest refusal replaces an older one; an emptied target says so, not NaN", () => {
    const props = {
      onDraft: () => {}, onSolve: () => {}, onClose: () => {}, busy: false, rebuildBytes: null, onRebuild: () => {}, info: null,
      threads: 0, onThreads: () => {}, cores: 8, threadsPossible: true, solveOnScreen: false, threePlayersAllowed: false,
      presets: [], onPresets: () => {},
    };
    const draft = { ...defaultDraft(), board: "QsJd8h7h", targetPct: Number.NaN };
    const older = '"Bets and raises per street" takes a whole number from 1 to 8.';
    const newer = '"Rake percentage" takes a number from 0 to 100.';
    const cases: [string | null, SetupEstimate | null, string[]][] = [
      // the last Solve's error, the draft's estimate now, the alerts and refusals shown
      [older, { kind: "refused", text: newer }, [newer]],
      [older, { kind: "pending" }, [older, "Working out the memory…"]],
      [null, { kind: "refused", text: newer }, [newer]],
      [older, null, [older]],
    ];
    for (const [error, estimate, shown] of cases) {
      const { unmount } = render(<SetupDrawer {...props} draft={draft} error={error} estimate={estimate} />);
      expect([...document.querySelectorAll(".setup-error, .memory-line")].map((p) => p.textContent)).toEqual(shown);
      expect(screen.getByText(/^no target: fill in "Stop at exploitability" under Advanced/)).toBeTruthy();
      unmount();
    }
  });

  it("the board: typed text that does not parse picks nothing and stays as typed", () => {
    render(<Harness start={defaultDraft()} />);
    const cases: [string, number, string][] = [
      ["AsKs", 2, "Pick at least three cards"],
      ["QsJd8h7h", 4, "Turn · solving from the turn"],
      ["QsQs8h", 0, "Pick at least three cards"],
      ["Qs Jd x", 0, "Pick at least three cards"],
    ];
    for (const [text, picked, hint] of cases) {
      type("Cards in order dealt", text);
      const pressed = screen.getAllByRole("button", { pressed: true }).filter((b) => b.classList.contains("deck-card"));
      expect([text, pressed.length, screen.getByText(hint).textContent, current().board]).toEqual([text, picked, hint, text]);
    }
    // A turn board: Accuracy, no abstraction, sizes rows Turn and River.
    type("Cards in order dealt", "QsJd8h7h");
    expect(screen.queryByText("Flop abstraction")).toBeNull();
    expect(screen.getByText("Accuracy")).toBeTruthy();
    expect(screen.getAllByRole("rowheader").map((r) => r.textContent)).toEqual(["Turn", "River"]);
  });

  it("an emptied number field holds no number until refilled", () => {
    render(<Harness start={defaultDraft()} />);
    type("Pot", "");
    expect(Number.isNaN(current().pot) || current().pot === null).toBe(true);
    type("Pot", "60");
    expect(current().pot).toBe(60);
  });

  it("a rake preset follows the big blind; a custom rake stays", () => {
    render(<Harness start={applyRakePreset(defaultDraft(), "low")} />);
    const select = screen.getByLabelText("Rake") as HTMLSelectElement;
    expect(select.selectedOptions[0]?.textContent).toBe("Low stakes, 6-max (PLO50 to PLO200): 5%, cap 2 bb = 4 chips");
    for (const [bb, cap] of [["1", 2], ["5", 10]] as const) {
      type("Big blind", bb);
      expect([current().rakeCap, select.value]).toEqual([cap, "low"]);
    }
    type("Rake cap (0 = none)", "3");
    type("Big blind", "2");
    expect([current().rakeCap, select.value]).toEqual([3, "custom"]);
  });

  it("the thread select follows the client's own rule, and asks before closing a solve", () => {
    const chosen: number[] = [];
    render(<Harness start={defaultDraft()} solveOnScreen onThreads={(n) => chosen.push(n)} />);
    const select = screen.getByLabelText("Solver threads") as HTMLSelectElement;
    expect(select.disabled).toBe(false);
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual(["Automatic (7)", "1, no threads", "2", "3", "4", "5", "6", "7", "8"]);
    fireEvent.change(select, { target: { value: "4" } });
    expect(screen.getByText(/The solver restarts, which closes the spot on screen\./)).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel"));
    expect([select.value, chosen]).toEqual(["0", []]);
    fireEvent.change(select, { target: { value: "4" } });
    fireEvent.click(screen.getByText("Restart now"));
    expect(chosen).toEqual([4]);
  });

  it("without engine threads the select is off and says so", () => {
    render(<Harness start={defaultDraft()} threadsPossible={false} />);
    expect((screen.getByLabelText("Solver threads") as HTMLSelectElement).disabled).toBe(true);
    expect(screen.getByText("This page cannot start solver threads, so the solver runs on one.")).toBeTruthy();
  });
});

describe("setup help marks", () => {
  it("every setting the guide explains has its mark beside its label", () => {
    render(<Harness start={{ ...defaultDraft(), board: "Kh9h5c" }} />);
    fireEvent.click(screen.getByText("Advanced"));
    for (const title of ["Size presets", "Texture", "Turn", "Rake", "Threads and memory", "Strength buckets", "Iteration limit", "Bets and raises per street"]) {
      const mark = screen.getByRole("button", { name: `About ${title}` });
      // On the label's line, not a line of its own.
      expect(mark.parentElement?.classList.contains("field-head") || mark.closest(".setup-section-head, .section-head, h3") !== null, title).toBe(true);
    }
  });
});
