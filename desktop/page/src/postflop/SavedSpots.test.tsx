import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { IDBFactory } from "fake-indexeddb";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getKeptRanges, keepRanges, saveSpot, useDatabaseFactory } from "../core/library";
import { defaultDraft, type Draft } from "../core/spot";
import { SetupDrawer } from "./SetupDrawer";
import { useLibrary } from "./useLibrary";

function Harness({ start }: { start: Draft }) {
  const [draft, setDraft] = useState(start);
  const library = useLibrary();
  return (
    <>
      <SetupDrawer draft={draft} onDraft={setDraft} onSolve={() => {}} onClose={() => {}} busy={false} error={null}
        rebuildBytes={null} onRebuild={() => {}} info={null} threads={0} onThreads={() => {}} cores={8}
        threadsPossible solveOnScreen={false} threePlayersAllowed={false} presets={[]} onPresets={() => {}} library={library} />
      <output data-testid="draft">{JSON.stringify(draft)}</output>
    </>
  );
}

const current = (): Draft => JSON.parse(screen.getByTestId("draft").textContent ?? "{}");
const type = (label: string, value: string) => fireEvent.input(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const statusLine = () => document.querySelector(".spot-status")?.textContent ?? "";

beforeEach(() => {
  const idb = new IDBFactory();
  useDatabaseFactory(() => idb);
});
afterEach(() => useDatabaseFactory(() => undefined));

describe("saved spots panel", () => {
  it("saves, replaces, opens, undoes, notices changes and removes", async () => {
    await saveSpot("Other", { ...defaultDraft(), board: "2c3c4c" });
    render(<Harness start={{ ...defaultDraft(), names: ["BTN", "BB"], board: "QsJd8h" }} />);
    await waitFor(() => expect((screen.getByRole("button", { name: "Save this spot…" }) as HTMLButtonElement).disabled).toBe(false));
    press("Save this spot…");
    const field = screen.getByLabelText("Name of the saved spot") as HTMLInputElement;
    expect(field.value).toBe("BTN vs BB · QsJd8h");
    type("Name of the saved spot", "  Other ");
    expect(screen.getByRole("button", { name: "Replace" })).toBeTruthy();
    press("Replace");
    await waitFor(() => expect(statusLine()).toContain("This is Other."));
    const select = screen.getByLabelText("Open a saved spot") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["Open a saved spot (1)…", "Other"]);

    // Edit the opened spot, save the changes.
    type("Pot", "60");
    expect(statusLine()).toContain("Changed since you opened Other.");
    press("Save the changes");
    await waitFor(() => expect(statusLine()).toContain("This is Other."));

    // A fresh draft; open the saved one; Undo brings the fresh draft back.
    type("Cards in order dealt", "AsKsQs");
    expect(statusLine()).toBe("Changed since you opened Other. Save the changes ");
    fireEvent.change(screen.getByLabelText("Open a saved spot"), { target: { value: "Other" } });
    expect(current().pot).toBe(60);
    press("Undo");
    expect(current().board).toBe("AsKsQs");
    expect(statusLine()).toBe("");

    fireEvent.change(screen.getByLabelText("Open a saved spot"), { target: { value: "Other" } });
    press("Remove from saved");
    expect(statusLine()).toContain("Remove it?");
    press("Remove");
    await waitFor(() =>
      expect(screen.getByText("Nothing saved yet. Save this spot to open it again with one click, from here or the start screen.")).toBeTruthy());
    expect(current().board).toBe("QsJd8h"); // removing leaves the draft
  });

  it("Escape in the name field closes only the form", async () => {
    render(<Harness start={defaultDraft()} />);
    await waitFor(() => expect((screen.getByRole("button", { name: "Save this spot…" }) as HTMLButtonElement).disabled).toBe(false));
    press("Save this spot…");
    fireEvent.keyDown(screen.getByLabelText("Name of the saved spot"), { key: "Escape" });
    expect(screen.queryByLabelText("Name of the saved spot")).toBeNull();
  });

  it("shows the database's failure and keeps the draft", async () => {
    useDatabaseFactory(() => undefined);
    render(<Harness start={defaultDraft()} />);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("This browser keeps no saved spots here."));
    press("Save this spot…");
    press("Save");
    await waitFor(() => expect(screen.getByLabelText("Name of the saved spot")).toBeTruthy());
    expect(current()).toEqual(defaultDraft());
  });
});

describe("spot section", () => {
  it("a situation fills pot and stacks; kept ranges come back on the next pick", async () => {
    render(<Harness start={{ ...defaultDraft(), ranges: ["AAxx", "KKxx"] }} />);
    press("3-bet");
    expect(current()).toMatchObject({ pot: 22.5, stack: 89, bigBlind: 1, names: ["BB", "BTN"] });
    expect(screen.getByText(/^BTN opens to 3.5, BB 3-bets to 11, BTN calls: pot 22.5 bb, 89 bb behind/)).toBeTruthy();
    await waitFor(() => screen.getByRole("button", { name: "Keep these for this spot" }));
    press("Keep these for this spot");
    await waitFor(() => screen.getByText("These are the ranges kept for 6-max, 3-bet, BTN vs BB, 100 bb."));
    press("Single-raised");
    type("BB range", "");
    await waitFor(() => screen.getByText("No ranges kept for 6-max, single-raised, BTN vs BB, 100 bb yet."));
    press("3-bet");
    await waitFor(() => expect(current().ranges).toEqual(["AAxx", "KKxx"]));
    // A depth where the stacks go in before the flop is refused and changes nothing.
    type("Other stack depth in big blinds", "10");
    expect(screen.getByRole("alert").textContent).toBe("At 10 bb the stacks are all in before the flop.");
    expect(current()).toMatchObject({ stack: 89 });
    press("Custom");
    expect(current()).toMatchObject({ situation: null, pot: 22.5 });
  });

  it("offers the kept ones back when the ranges differ", async () => {
    await keepRanges("6max-srp-BTN-BB-100", ["QQ", "JJ"]);
    render(<Harness start={{ ...defaultDraft(), situation: { table: "6max", pot: "srp", opener: "BTN", other: "BB", depth: 100 } }} />);
    await waitFor(() => screen.getByText(/^Not the ranges kept for 6-max, single-raised, BTN vs BB, 100 bb./));
    press("Put the kept ones back");
    expect(current().ranges).toEqual(["QQ", "JJ"]);
  });

  it("lists every kept range, newest first, and uses, swaps and forgets them", async () => {
    await keepRanges("made-up-key", ["", "AsAhKsKh"]);
    await new Promise((r) => setTimeout(r, 5));
    await keepRanges("6max-3bet-BTN-BB-100", ["AsAhKsKh,AsAhKsKh, AdAcKdKc@50", "QQxx"]);
    render(<Harness start={{ ...defaultDraft(), situation: { table: "6max", pot: "3bet", opener: "BTN", other: "BB", depth: 100 }, ranges: ["x", "y"] }} />);
    const summary = await waitFor(() => screen.getByText("All kept ranges (2)"));
    fireEvent.click(summary);
    (summary.parentElement as HTMLDetailsElement).open = true;
    fireEvent(summary.parentElement as HTMLElement, new Event("toggle"));
    const rows = await waitFor(() => {
      const found = [...document.querySelectorAll(".kept-list li")].map((li) => li.textContent ?? "");
      expect(found).toHaveLength(2);
      return found;
    });
    // A repeated hand counts once; an empty text is every hand; a key naming no situation shows as it is.
    expect(rows[0]).toContain("6-max, 3-bet, BTN vs BB, 100 bb · this spot BB: 2 hands · BTN: 0 hands");
    expect(rows[1]).toContain("made-up-key First to act: every hand · Second to act: 1 hand");
    expect(rows[1]).not.toContain("Use");
    fireEvent.click(screen.getAllByRole("button", { name: "Swap players" })[0] as HTMLElement);
    await waitFor(async () => expect((await getKeptRanges("6max-3bet-BTN-BB-100"))?.ranges).toEqual(["QQxx", "AsAhKsKh,AsAhKsKh, AdAcKdKc@50"]));
    await waitFor(() => screen.getByText(/^Not the ranges kept for 6-max, 3-bet/));
    await waitFor(() => expect(document.querySelector(".kept-list li")?.textContent).toContain("BB: 0 hands · BTN: 2 hands"));
    // Use picks the situation from a custom draft, with its facts and the kept ranges.
    press("Custom");
    press("Use");
    expect(current()).toMatchObject({ pot: 22.5, stack: 89, bigBlind: 1, names: ["BB", "BTN"], ranges: ["QQxx", "AsAhKsKh,AsAhKsKh, AdAcKdKc@50"] });
    await waitFor(() => screen.getByText("These are the ranges kept for 6-max, 3-bet, BTN vs BB, 100 bb."));
    const forget = screen.getAllByRole("button", { name: "Forget…" })[1] as HTMLElement;
    fireEvent.click(forget);
    screen.getByText(/Forget them\?/);
    press("Keep");
    expect(screen.getAllByRole("button", { name: "Forget…" })).toHaveLength(2);
    fireEvent.click(screen.getAllByRole("button", { name: "Forget…" })[1] as HTMLElement);
    press("Forget");
    await waitFor(() => screen.getByText("All kept ranges (1)"));
    expect(await getKeptRanges("made-up-key")).toBeNull();
  });

  it("shows a failed lookup in the Ranges message line and keeps the ranges", async () => {
    useDatabaseFactory(() => undefined);
    render(<Harness start={{ ...defaultDraft(), situation: { table: "6max", pot: "srp", opener: "BTN", other: "BB", depth: 100 }, ranges: ["AAxx", ""] }} />);
    await waitFor(() => expect(document.querySelector(".ranges-message")?.textContent).toBe("This browser keeps no saved spots here."));
    expect(current().ranges).toEqual(["AAxx", ""]);
    const summary = screen.getByText("All kept ranges");
    (summary.parentElement as HTMLDetailsElement).open = true;
    fireEvent(summary.parentElement as HTMLElement, new Event("toggle"));
    await waitFor(() => expect(document.querySelector(".kept-list-error")?.textContent).toBe("This browser keeps no saved spots here."));
  });
});
