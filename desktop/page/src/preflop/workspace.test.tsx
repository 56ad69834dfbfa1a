import { cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { concatBytes, utf8 } from "../transport/frame";
import { EngineFailure } from "../transport/postFrame";
import { makePreflopEngine, u32List } from "./engine";
import { PreflopPane } from "./PreflopPane";
import { headsUp, writeSave } from "./savedSolveFixtures";

/** Three classes: AAKK double-suited, a rundown and a broadway hand. */
const CLASSES = Uint8Array.from([51, 50, 47, 46, 6, 13, 12, 5, 0, 24, 50, 45, 40, 39, 24]);

function decisionAnswer(labels: string[], children: string[]): Uint8Array {
  const C = 3;
  const d = labels.length;
  const strategy = Array.from({ length: d * C }, () => 1 / d);
  const floats = Float32Array.from([...strategy, 1, 1, 1, 0.5, -0.2, NaN]);
  const body = utf8(JSON.stringify({ player: 0, labels, commit: [50, 100], children, combos: 54, overall: labels.map(() => 1 / d), current: labels.map(() => 1 / d), actionValues: false }));
  return concatBytes([u32List([body.length]), body, new Uint8Array(floats.buffer)]);
}

interface Fake {
  sent: number[];
  threads: number[];
  iterations: number;
  fail: Partial<Record<number, Error>>;
  /** Held answers of operation 44, answered by the test. */
  holdDecisions: boolean;
  held: (() => void)[];
  listing: { folder: string; solves: unknown[] } | null;
  savedNames: string[];
  removed: string[];
  chosenFolder: string;
  statusMemory: number;
  /** The memory available now, as operation 22 reads it at each ask. */
  free: number;
  /** The memory installed, as operation 22 reads it. */
  installed: number;
  /** Saved solves' bytes by name, served in ranges. */
  files: Record<string, Uint8Array>;
  equities?: number;
  /** Held estimates (operation 40), answered by the test with the memory they report. */
  holdEstimates: boolean;
  heldEstimates: ((bytes: number) => void)[];
  /** The complete figure the estimate gives beside `memoryBytes`, when set. */
  requiredBytes?: number;
  /** A flop table the saved solves' settings name: opens without it chosen are refused. */
  table?: string;
  /** The payloads of the opens (operation 50). */
  opens: string[];
}

const entry = (name: string, shape: string) => ({
  name, file: `/solves/${name}.qvpf`, bytes: 2e9, saved: 1_700_000_000, iteration: 1234, deals: 1, seconds: 60, spot: { stack: 10000 }, shape, warm: 0,
});

function fakeEngine(): { fake: Fake; engine: ReturnType<typeof makePreflopEngine> } {
  const fake: Fake = { sent: [], threads: [], iterations: 0, fail: {}, holdDecisions: false, held: [], listing: null, savedNames: [], removed: [], chosenFolder: "", statusMemory: 1e9, free: 8e9, installed: 16e9, files: {}, holdEstimates: false, heldEstimates: [], opens: [] };
  let threads = 1;
  const json = (v: unknown) => utf8(JSON.stringify(v));
  const post = async (op: number, payload?: Uint8Array): Promise<Uint8Array> => {
    fake.sent.push(op);
    const failure = fake.fail[op];
    if (failure) throw failure;
    switch (op) {
      case 0:
        return new Uint8Array();
      case 20:
        threads = new DataView(payload!.buffer, payload!.byteOffset).getUint32(0, true);
        fake.threads.push(threads);
        return new Uint8Array();
      case 22:
        return json({ memoryBytes: fake.installed, logicalCores: 8, threads, freeMemoryBytes: fake.free });
      case 45:
        return CLASSES;
      case 48:
        if (!fake.listing) throw new Error("This engine cannot keep saved preflop solves yet.");
        return json(fake.listing);
      case 49: {
        const name = JSON.parse(new TextDecoder().decode(payload)).name as string;
        fake.savedNames.push(name);
        return json({ ...entry(name, "00ff"), file: `/solves/${name}.qvpf` });
      }
      case 50: {
        const body = new TextDecoder().decode(payload);
        fake.opens.push(body);
        if (fake.table !== undefined && JSON.parse(body).flopTable !== fake.table)
          throw new Error(`The saved solve could not be opened: This solve reads the flop table ${fake.table}, which was not chosen here. Choose that file to open the solve.`);
      }
        return json({ spot: { stack: 2000, levelRaises: [[50, 100]], raises: [50, 100], postflop: { grain: "fine" } }, status: { iteration: 500, deals: 1, value: [0, 0], settling: null, seconds: 60, memoryBytes: 1e9, largePageBytes: 0, largePages: null, warm: 0 } });
      case 51:
        fake.removed.push(JSON.parse(new TextDecoder().decode(payload)).name);
        return new Uint8Array();
      case 60:
        return utf8(fake.chosenFolder);
      case 56: {
        const { name, from, to } = JSON.parse(new TextDecoder().decode(payload)) as { name: string; from: number; to: number };
        const bytes = fake.files[name];
        if (!bytes) throw new Error("The saved solve could not be read: No such file or directory");
        return bytes.slice(from, to);
      }
      case 52:
        return json({ folder: "/elsewhere", solves: [] });
      case 40: {
        const bytes = fake.holdEstimates ? await new Promise<number>((r) => fake.heldEstimates.push(r)) : 1e9;
        return json({ decisions: [12, 340, 5_600, 78_000], memoryBytes: bytes, shape: "00ff", ...(fake.requiredBytes ? { requiredBytes: fake.requiredBytes } : {}) });
      }
      case 41:
        return json({ decisions: [12, 340, 5_600, 78_000], memoryBytes: 1e9, classes: 3 });
      case 42:
        fake.iterations += 10;
        await new Promise((r) => setTimeout(r, 5));
        return json({ iteration: fake.iterations, deals: 1000, value: [0.1, -0.1], settling: null, seconds: fake.iterations / 10, memoryBytes: fake.statusMemory, largePageBytes: 0, largePages: false, warm: 0 });
      case 44: {
        const line = payload ? new DataView(payload.buffer, payload.byteOffset).getUint32(0, true) : 0;
        const answer = line === 0 ? decisionAnswer(["Fold", "Call", "Raise 3"], ["fold", "decision", "decision"]) : decisionAnswer(["Fold", "Call", "Raise 9"], ["fold", "flop", "decision"]);
        if (fake.holdDecisions) await new Promise<void>((r) => fake.held.push(r));
        return answer;
      }
      case 57: {
        const body = utf8(JSON.stringify({ player: 0, live: [0, 1], commit: [50, 100] }));
        return concatBytes([u32List([body.length]), body, new Uint8Array(Float32Array.from([1, 1, 1, 1, 0.5, 0]).buffer)]);
      }
      case 58:
        // The first seat asked holds 60% with every class, the other 40%.
        fake.equities = (fake.equities ?? 0) + 1;
        return new Uint8Array(new Float32Array(3).fill(fake.equities === 1 ? 0.6 : 0.4).buffer);
      default:
        return new Uint8Array();
    }
  };
  return { fake, engine: makePreflopEngine(post) };
}

const button = (root: Element, name: string) =>
  [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === name) as HTMLButtonElement | undefined;

/** Solves the setup on screen until the first decision shows, then stops. */
async function solveThenStop(container: Element) {
  fireEvent.click(button(container, "Solve this spot")!);
  await waitFor(() => expect(container.querySelectorAll(".hand-column").length).toBe(3));
  fireEvent.click(button(container, "Stop")!);
  await waitFor(() => expect(container.querySelector(".status-word")?.textContent).toBe("Stopped"));
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("the Preflop workspace", () => {
  it("opens with the setup drawer, starting the engine, then shows the memory line", async () => {
    const { engine } = fakeEngine();
    const { container, getByRole } = render(<PreflopPane engine={engine} />);
    expect(getByRole("complementary", { name: "Spot setup" })).toBeTruthy();
    expect(container.textContent).toContain("Starting the engine…");
    await waitFor(() => expect(container.querySelector(".memory-line")?.textContent).toBe("Needs 1.0 GB of 8.0 GB."));
    expect(container.textContent).toContain("12 decisions before the flop");
  });

  it("shows what the solve really needs when the engine gives the complete figure", async () => {
    const { fake, engine } = fakeEngine();
    fake.requiredBytes = 13.4e9;
    const { container } = render(<PreflopPane engine={engine} />);
    await waitFor(() =>
      expect(container.querySelector(".memory-line")?.textContent).toBe("Needs 13.4 GB of 8.0 GB. More than this PC can spare."),
    );
  });

  it.each([
    ["0", 8],
    ["99", 8],
    ["abc", 8],
    ["3", 3],
  ])("a stored thread count of %s asks for %i threads", async (stored, want) => {
    localStorage.setItem("preflop-threads", stored);
    const { fake, engine } = fakeEngine();
    render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(fake.threads).toEqual([want]));
  });

  it("solves, shows the decision, stops, and tells a changed setup apart", async () => {
    const { fake, engine } = fakeEngine();
    const { container, getByLabelText } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(container.querySelectorAll(".hand-column").length).toBe(3));
    expect([...container.querySelectorAll(".hand-column")].map((c) => c.getAttribute("aria-label"))).toEqual(["Fold", "Call", "Raise to 3"]);
    await waitFor(() => expect(fake.iterations).toBeGreaterThanOrEqual(20));
    fireEvent.click(button(container, "Stop")!);
    await waitFor(() => expect(container.querySelector(".status-word")?.textContent).toBe("Stopped"));
    const keep = () => button(container, "Keep solving")!;
    expect(keep().disabled).toBe(false);
    fireEvent.click(button(container, "Edit spot")!);
    const stack = getByLabelText("Stacks") as HTMLInputElement;
    fireEvent.input(stack, { target: { value: "30" } });
    await waitFor(() => expect(keep().disabled).toBe(true));
    expect(keep().title).toBe("The setup has changed: solve it from the setup panel");
    expect(button(container, "Solve this spot")).toBeTruthy();
    fireEvent.input(stack, { target: { value: "100" } });
    await waitFor(() => expect(keep().disabled).toBe(false));
    expect(fake.sent.filter((op) => op === 41).length).toBe(1);
  });

  it("Graphs and Breakdown load the live seats' equities, which the values panel then shows", async () => {
    const { fake, engine } = fakeEngine();
    const { container, findByText } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    await solveThenStop(container);
    const values = container.querySelector("[aria-label='Values']")!;
    // Not known yet: a link to Graphs, and no equity asked for on the Hands view.
    expect(fake.sent.includes(58)).toBe(false);
    fireEvent.click(button(values, "show")!);
    await waitFor(() => expect(fake.equities).toBe(2));
    await waitFor(() => expect(values.textContent).toContain("SB equity60.0%"));
    await findByText("How SB plays, weakest hand to best");
    expect(container.querySelector("[aria-label^='Equity. SB averages 60.0%, BB averages 40.0%']")).toBeTruthy();
    expect(container.querySelector("[aria-label^='EV by hand, SB. SB averages']")).toBeTruthy();
    fireEvent.click(button(container, "Breakdown")!);
    await findByText("Hand shape");
    await findByText("55% to 63%");
    // A group becomes the filter and Hands shows it.
    fireEvent.click(button(container, "Aces")!);
    await waitFor(() => expect(container.querySelectorAll(".hand-column").length).toBe(3));
    expect(button(container, "Aces ✕")).toBeTruthy();
  });

  it("the first-in table under Grid, with more than two players, opens a seat's first-in line", async () => {
    const { fake, engine } = fakeEngine();
    const { container, getByLabelText, findByRole } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fireEvent.change(getByLabelText("Players"), { target: { value: "3" } });
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    await solveThenStop(container);
    const asked = fake.sent.filter((op) => op === 44).length;
    fireEvent.click(button(container, "Grid")!);
    const table = await findByRole("region", { name: "First in, by seat" });
    // Seats 0 and 1: the root and the line of one fold; each third of the play is a fold, a call and a raise.
    await waitFor(() => expect(table.querySelectorAll("tbody tr").length).toBe(2));
    expect(fake.sent.filter((op) => op === 44).length - asked).toBeGreaterThanOrEqual(2);
    expect([...table.querySelectorAll("tbody tr")].map((r) => r.textContent)).toEqual(["BTN33.3%33.3%33.3%", "SB33.3%33.3%33.3%"]);
    fireEvent.click(button(table, "SB")!);
    await waitFor(() => expect(container.querySelectorAll(".trail .trail-step").length).toBe(1));
    expect(container.querySelector(".trail .trail-step")?.textContent).toBe("BTN Fold");
  });

  it("clamps entries to [0, max] and shows the refusal", async () => {
    const { engine } = fakeEngine();
    const { container, getByLabelText } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(container.querySelector(".memory-line")?.textContent).toContain("Needs"));
    fireEvent.input(getByLabelText("Rake"), { target: { value: "30" } });
    fireEvent.input(getByLabelText("Ante, each player"), { target: { value: "-5" } });
    fireEvent.input(getByLabelText("Stacks"), { target: { value: "1" } });
    await waitFor(() => expect(container.querySelector(".setup-error")?.textContent).toBe("Stacks: at least 2 bb."));
    expect(container.querySelector(".memory-line")?.textContent).toBe("Fix the tree to see the memory.");
    expect(button(container, "Solve this spot")?.disabled).toBe(true);
    expect((getByLabelText("Rake") as HTMLInputElement).value).toBe("25");
    expect((getByLabelText("Ante, each player") as HTMLInputElement).value).toBe("0");
    // Stored as 25 and 0: the summary note says so.
    expect(container.textContent).toContain("25% rake, no cap");
  });

  it("shows the memory as pending and keeps Solve disabled until the new settings' estimate answers", async () => {
    const { fake, engine } = fakeEngine();
    const { container, getByLabelText } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(container.querySelector(".memory-line")?.textContent).toBe("Needs 1.0 GB of 8.0 GB."));
    expect(button(container, "Solve this spot")?.disabled).toBe(false);
    fake.holdEstimates = true;
    fireEvent.input(getByLabelText("Stacks"), { target: { value: "300" } });
    await waitFor(() => expect(fake.heldEstimates.length).toBe(1));
    // The figure of the settings before is gone, and a click cannot start a build of unknown size.
    expect(container.querySelector(".memory-line")?.textContent).toBe("Working out the memory…");
    expect(container.textContent).not.toContain("12 decisions before the flop");
    expect(button(container, "Solve this spot")?.disabled).toBe(true);
    fake.heldEstimates[0]!(80e9);
    await waitFor(() => expect(container.querySelector(".memory-line")?.textContent).toBe("Needs 80.0 GB of 8.0 GB. More than this PC can spare."));
  });

  it("reads the memory available anew when the setup opens and at Solve, and counts it as Postflop does", async () => {
    const { fake, engine } = fakeEngine();
    fake.requiredBytes = 9e9;
    const { container } = render(<PreflopPane engine={engine} />);
    const line = () => container.querySelector(".memory-line")?.textContent;
    await waitFor(() => expect(line()).toBe("Needs 9.0 GB of 8.0 GB. More than this PC can spare."));
    // Solve reads the memory again; still too little, so nothing is built and the setup stays on its line.
    const reads = fake.sent.filter((op) => op === 22).length;
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(fake.sent.filter((op) => op === 22).length).toBe(reads + 1));
    await new Promise((r) => setTimeout(r, 50));
    expect([fake.sent.includes(41), line()]).toEqual([false, "Needs 9.0 GB of 8.0 GB. More than this PC can spare."]);
    // Memory freed meanwhile: the next Solve reads it and builds.
    fake.free = 12e9;
    await solveThenStop(container);
    // Opening the setup reads it again: the solve held counts as freed, since a new one replaces it.
    fake.free = 0.5e9;
    fireEvent.click(button(container, "Edit spot")!);
    await waitFor(() => expect(line()).toBe("Needs 9.0 GB of 1.5 GB. More than this PC can spare."));
  });

  it("says a small need in megabytes against what the machine can spare, as the postflop setup does", async () => {
    const { fake, engine } = fakeEngine();
    fake.requiredBytes = 0.115e9;
    // More is available than a solve may take: the line holds to 80 % of the installed memory, as Postflop's.
    fake.installed = 25.3e9;
    fake.free = 23.4e9;
    const { container } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(container.querySelector(".memory-line")?.textContent).toBe("Needs 115 MB of 20.2 GB."));
  });

  it("follows a raise, and Backspace steps back but not from the filter box", async () => {
    const { engine } = fakeEngine();
    const { container, getByLabelText } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(container.querySelectorAll(".hand-column").length).toBe(3));
    fireEvent.click(button(container, "Stop")!);
    fireEvent.click(container.querySelector("button[title='Follow Raise to 3']")!);
    await waitFor(() => expect(container.querySelector(".hand-column[aria-label='Raise to 9']")).toBeTruthy());
    expect([...container.querySelectorAll(".trail-step")].map((b) => b.textContent)).toEqual(["SB Raise to 3"]);
    fireEvent.keyDown(getByLabelText("Filter hands"), { key: "Backspace" });
    expect(container.querySelectorAll(".trail-step").length).toBe(1);
    fireEvent.keyDown(document.body, { key: "Backspace" });
    await waitFor(() => expect(container.querySelector(".hand-column[aria-label='Raise to 3']")).toBeTruthy());
    expect(container.querySelectorAll(".trail-step").length).toBe(0);
  });

  it("drops a decision that arrives after the user went back", async () => {
    const { fake, engine } = fakeEngine();
    const { container } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(container.querySelectorAll(".hand-column").length).toBe(3));
    fireEvent.click(button(container, "Stop")!);
    await waitFor(() => expect(container.querySelector(".status-word")?.textContent).toBe("Stopped"));
    fake.holdDecisions = true;
    fireEvent.click(container.querySelector("button[title='Follow Raise to 3']")!);
    fireEvent.click(button(container, "Start")!);
    await waitFor(() => expect(fake.held.length).toBe(2));
    // The root's answer comes first, the raise's late.
    fake.held[1]!();
    await waitFor(() => expect(container.querySelector(".hand-column[aria-label='Raise to 3']")).toBeTruthy());
    fake.held[0]!();
    await new Promise((r) => setTimeout(r, 20));
    expect(container.querySelector(".hand-column[aria-label='Raise to 9']")).toBeNull();
  });

  it("after a lost engine shows the text with advice, clears the solve and restarts with the threads in force", async () => {
    localStorage.setItem("preflop-threads", "3");
    const { fake, engine } = fakeEngine();
    const { container } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(fake.iterations).toBeGreaterThanOrEqual(10));
    fake.fail[42] = new EngineFailure("The preflop engine stopped, most likely for want of memory.");
    await waitFor(() =>
      expect(container.querySelector(".banner")?.textContent).toContain(
        "The preflop engine stopped, most likely for want of memory. Try lower textures, fewer players to a flop or a smaller stack.",
      ),
    );
    await waitFor(() => expect(fake.threads).toEqual([3, 3]));
    expect(fake.sent.filter((op) => op === 0).length).toBe(2);
    expect(container.querySelector(".status-word")?.textContent).toBe("No spot solved yet");
    // A new solve then works.
    delete fake.fail[42];
    fireEvent.click(button(container, "Edit spot")!);
    // The new engine is asked the memory again before a solve may start.
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(container.querySelector(".status-word")?.textContent).toBe("Solving"));
    fireEvent.click(button(container, "Stop")!);
  });

  it("shows a refusal in the banner without advice and keeps the solve", async () => {
    const { fake, engine } = fakeEngine();
    const { container } = render(<PreflopPane engine={engine} />);
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fake.fail[41] = new Error("A decision has 9 actions; at most 8 are allowed.");
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(container.querySelector(".banner")?.textContent).toBe("A decision has 9 actions; at most 8 are allowed.✕"));
    expect(fake.sent.filter((op) => op === 0).length).toBe(1);
  });
});

describe("saved solves", () => {
  async function solvedPane(listing: Fake["listing"]) {
    const { fake, engine } = fakeEngine();
    fake.listing = listing;
    const view = render(<PreflopPane engine={engine} />);
    const { container } = view;
    await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
    fireEvent.click(button(container, "Solve this spot")!);
    await waitFor(() => expect(container.querySelectorAll(".hand-column").length).toBe(3));
    fireEvent.click(button(container, "Stop")!);
    await waitFor(() => expect(container.querySelector(".status-word")?.textContent).toBe("Stopped"));
    fireEvent.click(button(container, "File")!);
    fireEvent.click(container.querySelector("[role='menuitem']")!);
    return { fake, ...view };
  }

  it("saves an unnamed solve under the suggested name, and says Replace when that name is listed", async () => {
    const { fake, container, getByLabelText } = await solvedPane({ folder: "/solves", solves: [entry("sb v bb 100 bb perfect small small", "1234")] });
    const save = () => [...container.querySelectorAll("[role='dialog'] button")].find((b) => /^(Save|Replace|Saving…)$/.test(b.textContent ?? "")) as HTMLButtonElement;
    expect(save().textContent).toBe("Replace");
    expect(container.textContent).toContain("A solve of this name is saved already; saving replaces it.");
    fireEvent.input(getByLabelText("Name to save under"), { target: { value: "Deep" } });
    expect(save().textContent).toBe("Save");
    fireEvent.input(getByLabelText("Name to save under"), { target: { value: "  " } });
    fake.listing = { folder: "/solves", solves: [entry("SB v BB 100 bb perfect small small", "1234")] };
    fireEvent.click(save());
    await waitFor(() => expect(container.textContent).toContain("Saved to /solves/SB v BB 100 bb perfect small small.qvpf"));
    expect(fake.savedNames).toEqual(["SB v BB 100 bb perfect small small"]);
    // Listed now because of this save: nothing to warn of.
    expect(container.textContent).not.toContain("A solve of this name is saved already");
    // Deleted, the file it named is gone, and so is the line.
    const del = () => [...container.querySelectorAll(".saved-entry button")].at(-1)! as HTMLButtonElement;
    fake.listing = { folder: "/solves", solves: [] };
    fireEvent.click(del());
    fireEvent.click(del());
    await waitFor(() => expect(fake.removed).toEqual(["SB v BB 100 bb perfect small small"]));
    await waitFor(() => expect(container.textContent).not.toContain("Saved to"));
  });

  it("offers Start from this only for the same shape, and deletes on the second press", async () => {
    const { fake, container } = await solvedPane({ folder: "/solves", solves: [entry("Same", "00ff"), entry("Other", "abcd")] });
    const entries = [...container.querySelectorAll(".saved-entry")];
    expect(entries.map((e) => [...e.querySelectorAll("button")].map((b) => b.textContent))).toEqual([
      ["Open", "Start from this", "Delete"],
      ["Open", "Delete"],
    ]);
    const del = () => [...entries[1]!.querySelectorAll("button")].at(-1)! as HTMLButtonElement;
    fireEvent.click(del());
    expect(del().textContent).toBe("Delete for good?");
    fireEvent.blur(del());
    expect(del().textContent).toBe("Delete");
    fireEvent.click(del());
    fireEvent.click(del());
    await waitFor(() => expect(fake.removed).toEqual(["Other"]));
    expect(fake.sent.filter((op) => op === 48).length).toBe(2);
  });

  it("a cancelled folder choice changes nothing", async () => {
    const { fake, container } = await solvedPane({ folder: "/solves", solves: [] });
    fireEvent.click(button(container, "Change…")!);
    await waitFor(() => expect(fake.sent).toContain(60));
    expect(fake.sent).not.toContain(52);
    expect(container.querySelector("[role='dialog'] .error")).toBeNull();
    expect(container.textContent).toContain("None yet.");
  });

  it("compares the solve on screen with a saved solve read in ranges, and drops the comparison when it is deleted", async () => {
    // Saved play at the root: always raise.
    const bytes = writeSave(headsUp({ values: [(_, a) => (a === 2 ? 65535 : 0), () => 0] }));
    const { fake, container, getByLabelText } = await solvedPane({ folder: "/solves", solves: [{ ...entry("Deep", "00ff"), bytes: bytes.length }, entry("Gone", "00ff")] });
    fake.files.Deep = bytes;
    fireEvent.click(container.querySelector("[role='dialog'] .dialog-close")!);
    const select = getByLabelText("Compare with") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["nothing", "Deep", "Gone"]);
    fireEvent.change(select, { target: { value: "saved:Gone" } });
    await waitFor(() => expect(container.querySelector(".compare-controls")?.textContent).toContain("That solve could not be read: The saved solve could not be read: No such file or directory"));
    fireEvent.change(select, { target: { value: "saved:Deep" } });
    await waitFor(() => expect(container.querySelector(".compare-controls")?.textContent).toMatch(/^Compare with nothingDeepGone Fold 0\.0% · Call 0\.0% · Raise to 3 100\.0% against/));
    expect(fake.sent).toContain(56);
    // Its play on screen: the Breakdown's legend names its shares, as its bars and the toolbar's mix do.
    fireEvent.click(button(container, "Show its play")!);
    fireEvent.click([...container.querySelectorAll("[role='tab']")].find((t) => t.textContent === "Breakdown")!);
    const legend = () => [...container.querySelectorAll(".preflop-breakdown .legend-item")].map((e) => e.textContent?.trim());
    await waitFor(() => expect(legend()).toEqual(["Fold 0.0%", "Call 0.0%", "Raise to 3 100.0%"]));
    expect([...container.querySelectorAll(".frequency-bar .segment")].map((e) => e.getAttribute("title"))).toEqual(["Raise to 3 100.0%"]);
    fireEvent.click(button(container, "Showing its play")!);
    await waitFor(() => expect(legend()).toEqual(["Fold 33.3%", "Call 33.3%", "Raise to 3 33.3%"]));
    fireEvent.click([...container.querySelectorAll("[role='tab']")].find((t) => t.textContent === "Hands")!);
    fireEvent.click(button(container, "File")!);
    fireEvent.click([...container.querySelectorAll("[role='menuitem']")].find((m) => m.textContent?.startsWith("Saved solves"))!);
    const deep = [...container.querySelectorAll(".saved-entry")].find((e) => e.textContent?.startsWith("Deep"))!;
    fireEvent.click(button(deep, "Delete")!);
    fireEvent.click(button(deep, "Delete for good?")!);
    await waitFor(() => expect(fake.removed).toEqual(["Deep"]));
    await waitFor(() => expect((getByLabelText("Compare with") as HTMLSelectElement).value).toBe(""));
    expect(container.querySelector(".compare-controls")?.textContent).not.toContain("%");
  });

  it("opens a saved solve as its settings read back, and Keep solving goes on with it", async () => {
    const { container } = await solvedPane({ folder: "/solves", solves: [entry("Deep", "abcd")] });
    fireEvent.click(button(container.querySelector(".saved-entry")!, "Open")!);
    await waitFor(() => expect(container.querySelector("[role='dialog']")).toBeNull());
    expect(button(container, "Keep solving")?.disabled).toBe(false);
    expect(container.querySelector(".status-detail")?.textContent).toContain("500 iterations");
    // The detail's figures are whole pieces, each with its separator, so a narrow bar drops figures whole.
    const pieces = [...container.querySelectorAll(".status-detail .status-piece")].map((e) => e.textContent ?? "");
    expect([pieces.length, pieces[0], pieces.slice(1).every((t) => /^· \S/.test(t))]).toEqual([4, "500 iterations", true]);
    expect(pieces[3]).toMatch(/^· [\d.]+ GB$/);
    fireEvent.click(button(container, "Edit spot")!);
    expect(((container.querySelector("#pf-stack") as HTMLInputElement).value)).toBe("20");
  });

  it.each([
    ["the table it names", "/tables/flops.qvft", true],
    ["another file", "/tables/other.qvft", false],
    ["nothing (cancelled)", null, false],
  ])("a saved solve whose settings name a flop table asks for it, and opens once given %s: %s", async (_, chosen, opens) => {
    const { fake, container } = await solvedPane({ folder: "/solves", solves: [entry("Deep", "abcd")] });
    fake.table = "/tables/flops.qvft";
    const asked: string[] = [];
    globalThis.quorvantaFiles = {
      chooseOpenFile: async () => (asked.push("open"), chosen),
    } as unknown as typeof globalThis.quorvantaFiles;
    try {
      fireEvent.click(button(container.querySelector(".saved-entry")!, "Open")!);
      if (opens) {
        await waitFor(() => expect(container.querySelector("[role='dialog']")).toBeNull());
        expect(container.querySelector(".status-detail")?.textContent).toContain("500 iterations");
      } else {
        await waitFor(() => expect(container.querySelector("[role='dialog']")?.textContent).toContain("which was not chosen here"));
      }
      expect(asked).toEqual(["open"]);
      expect(fake.opens).toEqual(chosen === null ? ['{"name":"Deep"}'] : ['{"name":"Deep"}', JSON.stringify({ name: "Deep", flopTable: chosen })]);
    } finally {
      globalThis.quorvantaFiles = undefined;
    }
  });
});

it.each([
  [1e9, false],
  [2e9, true],
])("a solve of %d bytes without large pages shows the Linux hint: %s", async (bytes, shown) => {
  const { fake, engine } = fakeEngine();
  fake.statusMemory = bytes;
  const { container } = render(<PreflopPane engine={engine} />);
  await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
  fireEvent.click(button(container, "Solve this spot")!);
  await waitFor(() => expect(fake.iterations).toBeGreaterThanOrEqual(10));
  fireEvent.click(button(container, "Stop")!);
  fireEvent.click(button(container, "Edit spot")!);
  await waitFor(() => expect(container.querySelector(".status-word")?.textContent).toBe("Stopped"));
  const hint = container.querySelector(".drawer-foot")?.textContent ?? "";
  expect(hint.includes("Linux did not give large pages")).toBe(shown);
  if (shown) {
    expect(hint).toContain("/sys/kernel/mm/transparent_hugepage/enabled to madvise or always");
    expect(hint).toContain("QUORVANTA_LARGE_PAGES is not set to 0");
    expect([...container.querySelectorAll(".drawer-foot b")].map((b) => b.textContent)).toEqual(["/sys/kernel/mm/transparent_hugepage/enabled", "vm.nr_hugepages"]);
  }
});

it("an estimate that finds the engine gone restarts it and asks again", async () => {
  const { fake, engine } = fakeEngine();
  fake.fail[40] = new EngineFailure("The preflop engine stopped, most likely for want of memory.");
  const { container } = render(<PreflopPane engine={engine} />);
  await waitFor(() => expect(fake.sent.filter((op) => op === 0).length).toBe(2));
  delete fake.fail[40];
  await waitFor(() => expect(container.querySelector(".memory-line")?.textContent).toBe("Needs 1.0 GB of 8.0 GB."));
  expect(button(container, "Solve this spot")?.disabled).toBe(false);
});

it("trains on the decision on screen: the question on the table, its line as the history, keys that answer", async () => {
  const { engine } = fakeEngine();
  const { container, findByText, getByRole } = render(<PreflopPane engine={engine} />);
  await waitFor(() => expect(button(container, "Solve this spot")?.disabled).toBe(false));
  fireEvent.click(button(container, "Solve this spot")!);
  await waitFor(() => expect(container.querySelectorAll(".hand-column").length).toBe(3));
  fireEvent.click(button(container, "Stop")!);
  await waitFor(() => expect(container.querySelector(".status-word")?.textContent).toBe("Stopped"));
  fireEvent.click(container.querySelector("button[title='Follow Raise to 3']")!);
  await waitFor(() => expect(container.querySelectorAll(".trail .trail-step").length).toBe(1));
  fireEvent.click(getByRole("tab", { name: "Train" }));
  // "This decision" is offered first while a decision is on screen.
  await findByText("SB to act. What do you do?");
  expect(getByRole("navigation", { name: "Action history" }).textContent).toBe("StartSB Raise to 3");
  expect(container.querySelectorAll(".seat-cards.hero .card").length).toBe(4);
  fireEvent.keyDown(document.body, { key: "Backspace" });
  fireEvent.keyDown(document.body, { key: "2" });
  await waitFor(() => expect(container.querySelector(".verdict")).toBeTruthy());
  fireEvent.click(getByRole("tab", { name: "Study" }));
  // Backspace on the Train tab left the line alone.
  await waitFor(() => expect(container.querySelectorAll(".trail .trail-step").length).toBe(1));
  expect(container.querySelector(".seat-cards.hero")).toBeNull();
});
