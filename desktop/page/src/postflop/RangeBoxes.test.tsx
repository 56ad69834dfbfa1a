import { fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import { defaultDraft, type Draft } from "../core/spot";
import { seatNames } from "../threeway/seats";
import { MOST_BROKEN_CHARS, MOST_SHOWN_CHARS, Ranges, shownRange } from "./RangeBoxes";

function Harness({ start }: { start: Draft }) {
  const [draft, setDraft] = useState(start);
  return (
    <>
      <Ranges draft={draft} onDraft={setDraft} names={["BB", "BTN"]} board={parseCards(draft.board) ?? []} three={false} />
      <output data-testid="draft">{JSON.stringify(draft)}</output>
    </>
  );
}
const current = (): Draft => JSON.parse(screen.getByTestId("draft").textContent ?? "{}");
const file = (name: string, text: string) => new File([text], name, { type: "text/plain" });
const broken = (name: string) => {
  const f = file(name, "");
  f.text = () => Promise.reject(new Error("gone"));
  return f;
};
const drop = (seat: number, files: File[]) =>
  fireEvent.drop(screen.getByLabelText(seat === 0 ? "BB range" : "BTN range").closest(".range-box") as Element, { dataTransfer: { files } });
const start = { ...defaultDraft(), board: "QsJd8h", names: ["BB", "BTN"], ranges: ["old0", "old1"] };

describe("range counts", () => {
  // The count beside a box is of the hands the solver takes: a refused hand is none of them, one is "1 hand".
  it.each([
    ["AcKcQcJc", "1 hand"],
    ["AcKcQcJc, 2c3c4c5c", "2 hands"],
    ["AcAcKdQd", "0 hands"],
    ["AcKcQcJc, AcAcKdQd, 2c3c4c5c", "2 hands"],
    ["AcKcQcJc, 2c3c4c5c@x, 6c7c9cTc", "2 hands"],
  ])("%j counts %s", (text, count) => {
    const { container } = render(<Harness start={{ ...start, ranges: [text, ""] }} />);
    expect(container.querySelector(".range-box .range-count")?.textContent).toBe(count);
  });

  it("groups the thousands of the combos a board card takes", () => {
    const hands = Array.from({ length: 1500 }, (_, i) => {
      const c = [0, 1, 2].map((k) => Math.floor(i / 13 ** k) % 13);
      return `Qs${"23456789TJKA"[c[0]! % 12]}c${"23456789TJKA"[c[1]! % 12]}d${"23456789TJKA"[c[2]! % 12]}h`;
    });
    render(<Harness start={{ ...start, ranges: [[...new Set(hands)].join(","), ""] }} />);
    expect(screen.getByText(/hands use a board card \(1,[0-9]{3} combos\)/)).toBeTruthy();
  });
});

describe("range files", () => {
  it("assigns two dropped files by their names and notes how", async () => {
    render(<Harness start={start} />);
    drop(1, [file("BTN.txt", "AcKcQcJc"), file("BB.txt", "2c3c4c5c, 6c7c9cTc")]);
    await waitFor(() => expect(current().ranges).toEqual(["2c3c4c5c, 6c7c9cTc", "AcKcQcJc"]));
    expect(screen.getByText("Loaded from BB.txt, going by its name: 2 hands.")).toBeTruthy();
    expect(screen.getByText("Loaded from BTN.txt, going by its name: 1 hand.")).toBeTruthy();
    // Swap moves the texts and their notes.
    fireEvent.click(screen.getByRole("button", { name: "Swap" }));
    expect(current().ranges).toEqual(["AcKcQcJc", "2c3c4c5c, 6c7c9cTc"]);
    expect(screen.getByText("Loaded from BTN.txt, moved here by Swap: 1 hand.")).toBeTruthy();
  });

  it("reads two of three files and says so; one file dropped on a box goes there", async () => {
    render(<Harness start={start} />);
    drop(0, [file("a.txt", "AcKcQcJc"), file("b.txt", "2c3c4c5c"), file("c.txt", "x")]);
    await waitFor(() => expect(current().ranges).toEqual(["AcKcQcJc", "2c3c4c5c"]));
    expect(document.querySelector(".ranges-message")?.textContent).toBe("Only the first two of the 3 files were read, one for each player.");
    expect(screen.getByText("Loaded from a.txt, the first of the two files: 1 hand.")).toBeTruthy();
    drop(1, [file("BB.txt", "6c7c9cTc")]);
    await waitFor(() => expect(current().ranges).toEqual(["AcKcQcJc", "6c7c9cTc"]));
    expect(screen.getByText("Loaded from BB.txt: 1 hand.")).toBeTruthy();
  });

  it("changes nothing when a file cannot be read", async () => {
    render(<Harness start={start} />);
    drop(0, [file("a.txt", "AcKcQcJc"), broken("b.txt")]);
    await waitFor(() => expect(document.querySelector(".ranges-message")?.textContent).toBe("The file could not be read."));
    expect(current().ranges).toEqual(["old0", "old1"]);
  });
});

describe("a box", () => {
  it("splits two ranges one after the other into the two boxes", () => {
    const hands = Array.from({ length: 25 }, (_, i) => `${"23456"[i % 5]}c${"23456"[i % 5]}d${"789TA"[Math.floor(i / 5)]}h${"789TA"[Math.floor(i / 5)]}s`);
    const one = hands.join(",");
    render(<Harness start={{ ...start, ranges: [`${one}, ${one}`, "AcKcQcJc"] }} />);
    expect(screen.getByText(/^This box seems to hold two ranges one after the other: 25 hands are listed twice\./)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Move the second to BTN, replacing its range" }));
    expect(current().ranges).toEqual([one, one]);
  });

  it("keeps a refused text as typed and says why", () => {
    render(<Harness start={start} />);
    fireEvent.input(screen.getByLabelText("BB range"), { target: { value: "AcAcQcJc" } });
    expect(current().ranges[0]).toBe("AcAcQcJc");
    expect(screen.getByText("The solver will refuse this range: 'AcAcQcJc' uses the same card twice.")).toBeTruthy();
  });

  it("builds hands by shape with board cards dead; a bad pattern changes nothing", () => {
    render(<Harness start={{ ...start, ranges: ["", ""] }} />);
    expect(screen.getAllByText("Every hand")).toHaveLength(2);
    const pattern = screen.getByLabelText("Add hands to the BB range by shape");
    fireEvent.input(pattern, { target: { value: "[[" } });
    fireEvent.click(screen.getAllByRole("button", { name: "Add" })[0] as HTMLElement);
    expect(current().ranges[0]).toBe("");
    expect(document.querySelector(".builder-message.error")).toBeTruthy();
    fireEvent.input(pattern, { target: { value: "QQ" } });
    fireEvent.click(screen.getAllByRole("button", { name: "Add" })[0] as HTMLElement);
    // QsQd… : Qs is on the board, so only Qc, Qd, Qh pairs remain.
    const text = current().ranges[0] ?? "";
    expect(text).not.toMatch(/Qs/);
    expect(screen.getByText(/^Added [\d,]+ hands at 100%\.$/)).toBeTruthy();
  });
});

describe("typing in a long range", () => {
  it("changes the box at once, and the draft and read-back after a pause or on leaving the box", async () => {
    const long = Array.from({ length: 400 }, () => "AcKcQcJc").join(", ");
    render(<Harness start={{ ...start, ranges: [long, ""] }} />);
    const box = screen.getByLabelText("BB range") as HTMLTextAreaElement;
    fireEvent.input(box, { target: { value: `${long}, AdKd` } });
    expect(box.value).toBe(`${long}, AdKd`);
    expect(current().ranges[0]).toBe(long);
    fireEvent.input(box, { target: { value: `${long}, AdKdQd` } });
    await waitFor(() => expect(current().ranges[0]).toBe(`${long}, AdKdQd`));
    fireEvent.input(box, { target: { value: `${long}, AdKdQdJd` } });
    fireEvent.focusOut(box);
    // At once, in the same turn: the pause's timer has no part in it.
    expect(current().ranges[0]).toBe(`${long}, AdKdQdJd`);
    expect(box.value).toBe(`${long}, AdKdQdJd`);
  });
});

describe("a range too long to lay out", () => {
  // A preflop line's whole-deck range: laid out in its box it held the page for minutes on a busy machine.
  const huge = Array.from({ length: Math.ceil(MOST_SHOWN_CHARS / 9) }, (_, i) => `AcKcQcJc@${(i % 99) + 1}`).join(",");

  it("is kept whole but not shown until asked, and a short one replacing it is shown at once", () => {
    render(<Harness start={{ ...start, ranges: [huge, "AsAh2c2d"] }} />);
    const box = (label: string) => screen.getByLabelText(label) as HTMLTextAreaElement;
    expect([box("BB range").hidden, box("BTN range").hidden]).toEqual([true, false]);
    const note = document.querySelector(".range-folded")?.textContent ?? "";
    expect(note).toContain(`This range is ${huge.length.toLocaleString("en-US")} characters long`);
    // What is solved, copied and saved is the whole text; the folded box holds none of it (the web view's copy of a
    // hidden text stayed after the text was replaced), until it is asked to show it.
    expect(current().ranges[0]).toBe(huge);
    expect(box("BB range").value === "").toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Show the text" }));
    expect(box("BB range").hidden).toBe(false);
    expect(box("BB range").value === huge).toBe(true);
    expect(document.querySelector(".range-folded")).toBeNull();
    fireEvent.click(screen.getAllByRole("button", { name: "Clear" })[0]!);
    expect([current().ranges[0], box("BB range").hidden]).toEqual(["", false]);
  });

  it("a folded range replaced by a short one is written without reading the box's caret or scroll", () => {
    // Each such read lays the box out with the text it still holds: the whole-deck range, just unfolded.
    render(<Harness start={{ ...start, ranges: [huge, ""] }} />);
    const box = screen.getByLabelText("BB range") as HTMLTextAreaElement;
    const reads: string[] = [];
    for (const name of ["scrollTop", "selectionStart", "selectionEnd"] as const) {
      const own = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, name)!;
      Object.defineProperty(box, name, {
        configurable: true,
        get() { reads.push(name); return own.get!.call(this); },
        set(v) { own.set!.call(this, v); },
      });
    }
    fireEvent.click(screen.getByRole("button", { name: "Swap" }));
    expect([current().ranges[0], box.hidden, box.value]).toEqual(["", false, ""]);
    expect(reads).toEqual([]);
  });

  it("a shown long range stays shown as the player edits it", async () => {
    render(<Harness start={{ ...start, ranges: [huge, ""] }} />);
    fireEvent.click(screen.getByRole("button", { name: "Show the text" }));
    const box = screen.getByLabelText("BB range") as HTMLTextAreaElement;
    box.focus();
    for (const tail of [",AdKdQdJd@5", ",AdKdQdJd@5,AhKhQhJh@7"]) {
      fireEvent.input(box, { target: { value: `${huge}${tail}` } });
      fireEvent.focusOut(box);
      await waitFor(() => expect(current().ranges[0]).toBe(`${huge}${tail}`));
      expect([box.hidden, document.querySelector(".range-folded")]).toEqual([false, null]);
    }
  });

  it("another long range is hidden again after the player showed one", () => {
    render(<Harness start={{ ...start, ranges: [huge, ""] }} />);
    fireEvent.click(screen.getByRole("button", { name: "Show the text" }));
    fireEvent.click(screen.getByRole("button", { name: "Swap" }));
    expect([(screen.getByLabelText("BB range") as HTMLTextAreaElement).hidden, (screen.getByLabelText("BTN range") as HTMLTextAreaElement).hidden])
      .toEqual([false, true]);
  });
});

describe("a long range written without spaces", () => {
  const tight = Array.from({ length: 400 }, (_, i) => `AcKcQc${i % 2 ? "Jc" : "Tc"}@${(i % 99) + 1}`).join(",");
  const breaks = (s: string) => s.split("\u200b").length - 1;

  it("gets break chances up to a size, and a hand-over's whole-deck range gets none (their layout froze the page)", () => {
    expect(breaks(shownRange(tight))).toBe(399);
    const huge = Array.from({ length: Math.ceil(MOST_BROKEN_CHARS / 10) + 1 }, () => "AcKcQcJc@5").join(",");
    expect(shownRange(huge)).toBe(huge);
    expect(shownRange(huge.replace(",", ",\u200b"))).toBe(huge);
  });

  it("shows a break chance after each comma while the draft, copy and cut keep the player's text", async () => {
    render(<Harness start={{ ...start, ranges: [tight, "AsAh2c2d"] }} />);
    const box = screen.getByLabelText("BB range") as HTMLTextAreaElement;
    expect(breaks(box.value)).toBe(399);
    expect(box.value.replaceAll("\u200b", "")).toBe(tight);
    // Typing at the end, after the break chances, reaches the draft exactly.
    fireEvent.input(box, { target: { value: `${box.value},AdKdQdJd@5` } });
    fireEvent.focusOut(box);
    await waitFor(() => expect(current().ranges[0]).toBe(`${tight},AdKdQdJd@5`));
    // Copying a part that holds break chances puts the plain text on the clipboard.
    box.setSelectionRange(0, 40);
    const data = new Map<string, string>();
    const copy = new Event("copy", { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(copy, "clipboardData", { value: { setData: (k: string, v: string) => data.set(k, v) } });
    box.dispatchEvent(copy);
    expect(copy.defaultPrevented).toBe(true);
    expect(data.get("text/plain")).toBe(box.value.slice(0, 40).replaceAll("\u200b", ""));
    expect(data.get("text/plain")).not.toContain("\u200b");
    // Swap writes the other text into the box; a short one shows as it is.
    fireEvent.click(screen.getByRole("button", { name: "Swap" }));
    expect(box.value).toBe("AsAh2c2d");
    expect(breaks((screen.getByLabelText("BTN range") as HTMLTextAreaElement).value)).toBe(400);
    expect(current().ranges).toEqual(["AsAh2c2d", `${tight},AdKdQdJd@5`]);
  });

  it("gains its break chances after a pause once pasted, the caret staying where it was in the text", async () => {
    render(<Harness start={{ ...start, ranges: ["", ""] }} />);
    const box = screen.getByLabelText("BB range") as HTMLTextAreaElement;
    box.focus();
    fireEvent.input(box, { target: { value: tight } });
    expect(breaks(box.value)).toBe(0);
    const at = tight.indexOf(",", 1000) + 1;
    box.setSelectionRange(at, at);
    await waitFor(() => expect(breaks(box.value)).toBe(399));
    expect(current().ranges[0]).toBe(tight);
    expect(box.value.slice(0, box.selectionStart).replaceAll("\u200b", "")).toBe(tight.slice(0, at));
    // A few commas typed afterwards leave the box alone (no rewrite, which would lose the undo history).
    fireEvent.input(box, { target: { value: `${box.value},AdKdQdJd,AhKhQhJh` } });
    await waitFor(() => expect(current().ranges[0]).toBe(`${tight},AdKdQdJd,AhKhQhJh`));
    expect(breaks(box.value)).toBe(399);
  });
});

describe("a long range box taken away while typed in", () => {
  it("hands on its last keystrokes, read from the box as it goes", () => {
    const long = Array.from({ length: 400 }, () => "AcKcQcJc@50").join(",");
    let kept: Draft = { ...start, ranges: [long, ""] };
    function Closing({ open }: { open: boolean }) {
      const [draft, setDraft] = useState(kept);
      const onDraft = (d: Draft) => {
        kept = d;
        setDraft(d);
      };
      return open ? <Ranges draft={draft} onDraft={onDraft} names={["BB", "BTN"]} board={parseCards(draft.board) ?? []} three={false} /> : null;
    }
    const view = render(<Closing open={true} />);
    const box = screen.getByLabelText("BB range") as HTMLTextAreaElement;
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
    // A keystroke at the caret: the page does not read the box until the pause.
    box.value += ",AdKd";
    fireEvent.input(box, { inputType: "insertText", data: "d" });
    view.rerender(<Closing open={false} />);
    expect(kept.ranges[0]).toBe(`${long},AdKd`);
  });
});

describe("the third seat's box", () => {
  // Setup names the third seat as Study and every other view do.
  it.each([
    { third: { name: "", range: "AA" }, shown: "IP range" },
    { third: { name: "  BTN ", range: "AA" }, shown: "BTN range" },
  ])("is named $shown", ({ third, shown }) => {
    const draft = { ...defaultDraft(), board: "QsJd8h", players: 3, names: ["", ""], third } as Draft;
    render(<Ranges draft={draft} onDraft={() => {}} names={seatNames(draft)} board={parseCards(draft.board) ?? []} three={true} />);
    expect([screen.getByLabelText(shown).getAttribute("aria-label"), seatNames(draft)[2]]).toEqual([shown, shown.replace(" range", "")]);
  });
});
