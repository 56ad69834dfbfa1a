import { act, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, expect, it } from "vitest";
import { defaultDraft, loadDraft, storeDraft } from "../core/spot";
import { statusWord } from "../postflop/status";
import { useHeadsUp, type HeadsUp } from "../postflop/useHeadsUp";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { utf8 } from "../transport/frame";
import { BatchView, progressLine, sortRows } from "./BatchView";
import { report, row, summary } from "./fixtures";
import { useKeptFactory } from "./kept";
import { decisions } from "./report";
import { ThreeWayClient } from "../threeway/client";
import { makeThreeWayEngine } from "../threeway/engine";
import { fakeEndpoint } from "../threeway/testBytes";
import { useBatch, type Batch } from "./useBatch";

beforeEach(() => {
  localStorage.clear();
  const idb = new IDBFactory();
  useKeptFactory(() => idb);
});
afterEach(() => useKeptFactory(() => undefined));

function workspace(threeWay: ThreeWayClient | null = null) {
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  const send = engine.send;
  // The summary of whatever is solved: the fake engine has none of its own.
  engine.send = (op, arg, payload) => {
    if (op !== 19 || engine.lose.has(op)) return send(op, arg, payload);
    engine.sent.push({ op, arg, payload: new Uint8Array() });
    return { code: 0, bytes: utf8(JSON.stringify(summary(0.5, 0.5))) };
  };
  const { factory, made } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  let b = null as unknown as Batch;
  let studied = 0;
  function Probe() {
    s = useHeadsUp(factory, threeWay);
    b = useBatch(s, () => studied++);
    return null;
  }
  render(<Probe />);
  return { engine, made, get s() { return s; }, get b() { return b; }, get studied() { return studied; } };
}

it("runs a batch on the heads-up client, keeps the solves and opens a kept one in Study", async () => {
  storeDraft({ ...defaultDraft(), board: "QsJd8h7h4s", turnExact: true, maxIterations: 300 });
  const w = workspace();
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  await act(async () => {
    await w.s.buildAndSolve(w.s.draft!);
  });
  await waitFor(() => expect(w.s.node).not.toBeNull());

  await act(async () => {
    await w.b.run(["QsJd8h", "AhKd2c"], 5);
  });
  expect(w.b.error).toBeNull();
  expect(w.b.status).toBeNull();
  expect(w.b.report?.rows.map((r) => [r.board, r.iterations])).toEqual([["QsJd8h", 5], ["AhKd2c", 5]]);
  expect([...w.b.kept].sort()).toEqual(["AhKd2c", "QsJd8h"]);
  // The solve on screen went, and the draft was stored with the turn in buckets.
  expect([w.s.built, w.s.progress]).toEqual([null, null]);
  expect(loadDraft()?.turnExact).toBe(false);
  // Each flop's solve went to its iteration limit, then was summarised and saved whole.
  const ops = w.engine.ops();
  expect(ops.filter((o) => o === 19)).toHaveLength(2);
  expect(ops.filter((o) => o === 16)).toHaveLength(2);

  await act(async () => {
    await w.b.study("AhKd2c");
  });
  expect(w.studied).toBe(1);
  expect(w.engine.ops()).toContain(17);
  expect([w.s.solvedDraft?.board, w.s.setupError, w.s.built !== null]).toEqual(["AhKd2c", null, true]);
  // The kept flop ran every iteration the batch asked for: the Guide's word for that is "Finished", not "Stopped".
  await waitFor(() => expect(w.s.progress).not.toBeNull());
  const ran = { ...w.s.progress!, running: false, iteration: 5 };
  const facts = { progress: ran, pot: w.s.solvedDraft?.pot ?? 0, targetPct: 0, iterationTarget: w.s.iterationTarget, abstracted: false };
  expect([w.s.iterationTarget, statusWord(facts)]).toEqual([5, "Finished"]);
});

it.each([
  { button: "Save report", picked: "/home/u/keep/flops.ploreport.json", fails: false, line: "Saved flops.ploreport.json.", said: ["flops.ploreport.json"] },
  { button: "Export CSV", picked: "/home/u/keep/flops.csv", fails: false, line: "Saved flops.csv.", said: ["flops.csv"] },
  { button: "Save report", picked: null, fails: false, line: null, said: [] },
  { button: "Save report", picked: "/full/disk.json", fails: true, line: "The file could not be saved: No space left on the disk.", said: [] },
])("$button says what it wrote: $line", async ({ button, picked, fails, line, said }) => {
  const written: string[] = [];
  globalThis.quorvantaFiles = {
    chooseSaveFile: async () => picked,
    writeFile: async () => {
      if (fails) throw new Error("No space left on the disk.");
    },
  } as unknown as typeof globalThis.quorvantaFiles;
  try {
    render(
      <BatchView draft={defaultDraft()} names={["OOP", "IP"]} report={report([row("QsJd8h", summary(0.6, 0.25))])} status={null} error={null}
        kept={new Set()} onRun={() => {}} onStop={() => {}} onOpen={() => {}} onStudy={() => {}} onEditSpot={() => {}} onSaved={(n) => written.push(n)} />,
    );
    fireEvent.click(screen.getByRole("button", { name: button }));
    await new Promise((r) => setTimeout(r, 10));
    expect([document.querySelector(".batch-report [role=status]")?.textContent ?? null, written]).toEqual([line, said]);
  } finally {
    globalThis.quorvantaFiles = undefined;
  }
});

it("a build of another spot stops a running batch; the flops solved so far stay", async () => {
  storeDraft({ ...defaultDraft(), board: "QsJd8h" });
  const w = workspace();
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  w.engine.iterationMs = 1;
  let running: Promise<void> = Promise.resolve();
  act(() => {
    running = w.b.run(["QsJd8h", "AhKd2c", "7s7d3c"], 100_000);
  });
  await waitFor(() => expect(w.b.status?.iteration ?? 0).toBeGreaterThan(0));
  await act(async () => {
    await w.s.buildAndSolve({ ...w.s.draft!, board: "KsQd8h" });
    await running;
  });
  expect([w.b.status, w.b.report, w.s.solvedDraft?.board]).toEqual([null, null, "KsQd8h"]);
});

it("a crash ends the batch with its message", async () => {
  storeDraft({ ...defaultDraft(), board: "QsJd8h" });
  const w = workspace();
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  w.engine.lose.add(19);
  await act(async () => {
    await w.b.run(["QsJd8h", "AhKd2c"], 5);
  });
  expect(w.b.error).toMatch(/^The batch stopped: The solver stopped/);
  expect(w.b.status).toBeNull();
});

it("opens a report file, or says why not", async () => {
  storeDraft(defaultDraft());
  const w = workspace();
  const file = (name: string, text: string) => ({ name, size: text.length, text: async () => text });
  await act(async () => {
    await w.b.open(file("flops.ploreport.json", JSON.stringify(report([row("QsJd8h", summary(0.5, 0.5))]))));
  });
  expect([w.b.report?.rows.length, w.b.error, w.b.kept.size]).toEqual([1, null, 0]);
  await act(async () => {
    await w.b.open(file("notes.json", "{}"));
  });
  expect(w.b.error).toBe("notes.json could not be opened. That file is not a batch report.");
  expect(w.b.report?.rows.length).toBe(1);
});

it("a report of every flop draws only the rows in view, the rest kept as spacers' height", () => {
  const ranks = "AKQJT98765432";
  const boards: string[] = [];
  for (let a = 0; a < 13 && boards.length < 1_755; a++)
    for (let b = a; b < 13; b++) for (let c = b; c < 13; c++) for (const suits of ["shd", "ssh", "sss", "shh", "hsd"]) boards.push(`${ranks[a]}${suits[0]}${ranks[b]}${suits[1]}${ranks[c]}${suits[2]}`);
  const r = report(boards.slice(0, 1_755).map((b) => row(b, summary(0.6, 0.25))));
  const { container } = render(
    <BatchView draft={defaultDraft()} names={["OOP", "IP"]} report={r} status={null} error={null} kept={new Set()}
      onRun={() => {}} onStop={() => {}} onOpen={() => {}} onStudy={() => {}} onEditSpot={() => {}} />,
  );
  const drawn = container.querySelectorAll(".batch-flops tbody tr[data-row]");
  expect(drawn.length).toBeGreaterThan(5);
  expect(drawn.length).toBeLessThan(40);
  const spacer = container.querySelector(".batch-flops tbody tr:last-child") as HTMLElement;
  expect(spacer.style.height).toBe(`${(1_755 - drawn.length) * 38}px`);
});

it("shows the report: averages, sorting, groups, and Open only for kept flops", () => {
  const r = report([row("7s7d3c", summary(0.8, 0.5)), row("QsJd8h", summary(0.6, 0.25)), row("AsKs5s", summary(0.6, 0.1))]);
  const opened: string[] = [];
  render(
    <BatchView draft={defaultDraft()} names={["OOP", "IP"]} report={r} status={null} error={null} kept={new Set(["QsJd8h"])}
      onRun={() => {}} onStop={() => {}} onOpen={() => {}} onStudy={(f) => opened.push(f)} onEditSpot={() => {}} />,
  );
  const boards = () => [...document.querySelectorAll(".batch-flops tbody tr td:first-child")].map((td) => td.textContent);
  expect(boards()).toEqual(["Average", "7s7d3c", "QsJd8h", "AsKs5s"]);
  expect(document.querySelector(".batch-average")?.textContent).toContain("3 flops");
  expect(screen.getByText("3 flops · pot 10 · stack 95")).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Check" }));
  expect(boards()).toEqual(["Average", "7s7d3c", "QsJd8h", "AsKs5s"]);
  fireEvent.click(screen.getByRole("button", { name: "Check" }));
  // Ascending: ties keep report order.
  expect(boards()).toEqual(["Average", "QsJd8h", "AsKs5s", "7s7d3c"]);
  fireEvent.click(screen.getByRole("button", { name: "Flop" }));
  expect(boards()).toEqual(["Average", "AsKs5s", "QsJd8h", "7s7d3c"]);
  fireEvent.click(screen.getByRole("button", { name: "Open" }));
  fireEvent.click(screen.getAllByRole("button", { name: "Study" })[0]!);
  expect(opened).toEqual(["QsJd8h", "AsKs5s"]);
  fireEvent.change(document.getElementById("batch-group")!, { target: { value: "pairing" } });
  const groups = [...document.querySelectorAll(".batch-groups tbody tr")].map((tr) => [...tr.children].slice(0, 2).map((td) => td.textContent));
  expect(groups).toEqual([["Unpaired", "2"], ["Paired", "1"]]);
});

it("sorts classes with the first of the order first when descending, and missing values lowest", () => {
  const r = report([row("AsKs5s", summary(0.5, 0.5, [null, 1])), row("9h8d6c", summary(0.5, 0.5, [2, 1])), row("Ks9s5d", summary(0.5, 0.5, [1, 1]))]);
  const d = decisions(r)[0];
  expect(sortRows(r.rows, { column: "suits", descending: true }, d).map((x) => x.board)).toEqual(["9h8d6c", "Ks9s5d", "AsKs5s"]);
  expect(sortRows(r.rows, { column: "ev0", descending: false }, d).map((x) => x.board)).toEqual(["AsKs5s", "Ks9s5d", "9h8d6c"]);
});

it.each([
  [{ done: 0, total: 3, board: "QsJd8h", iteration: 12, iterations: 70, seconds: 0 }, "Flop 1 of 3 · QsJd8h · 12 of 70 iterations"],
  [{ done: 1, total: 3, board: "AhKd2c", iteration: 80, iterations: 70, seconds: 30 }, "Flop 2 of 3 · AhKd2c · 70 of 70 iterations · about 60 s left"],
  [{ done: 2, total: 9, board: "AhKd2c", iteration: 0, iterations: 70, seconds: 60 }, "Flop 3 of 9 · AhKd2c · 0 of 70 iterations · about 4 min left"],
  [{ done: 3, total: 3, board: "AhKd2c", iteration: 70, iterations: 70, seconds: 9 }, "Flop 3 of 3 · AhKd2c · 70 of 70 iterations · about 0 s left"],
])("progress %#", (s, text) => {
  expect(progressLine({ ...s, skipped: [], unkept: null })).toBe(text);
});

it("keeps the flop list and reports a bad flop as typed", () => {
  render(
    <BatchView draft={defaultDraft()} names={["OOP", "IP"]} report={null} status={null} error={null} kept={new Set()}
      onRun={() => {}} onStop={() => {}} onOpen={() => {}} onStudy={() => {}} onEditSpot={() => {}} />,
  );
  const box = document.getElementById("batch-flops") as HTMLTextAreaElement;
  fireEvent.input(box, { target: { value: "qsjd8h QsJd" } });
  expect(screen.getByRole("alert").textContent).toBe('"QsJd" is not a flop. Write three cards, such as QsJd8h.');
  expect(box.value).toBe("qsjd8h QsJd");
  expect((screen.getByRole("button", { name: "Solve the flops" }) as HTMLButtonElement).disabled).toBe(true);
  fireEvent.input(box, { target: { value: "qsjd8h 8hJdQs AhKd2c" } });
  expect((screen.getByRole("button", { name: "Solve 2 flops" }) as HTMLButtonElement).disabled).toBe(false);
  expect(JSON.parse(localStorage.getItem("quorvanta.batch.v1")!)).toEqual({ flops: "qsjd8h 8hJdQs AhKd2c", iterations: 70 });
  fireEvent.click(screen.getByRole("button", { name: "Add random flops" }));
  expect(box.value.split(", ")).toHaveLength(23);
});

it("a run whose every build fails leaves no report, and says why after it ends", async () => {
  storeDraft({ ...defaultDraft(), board: "QsJd8h" });
  const w = workspace();
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  w.engine.refuseSpot = () => "The spot is refused.";
  await act(async () => {
    await w.b.run(["QsJd8h", "AhKd2c"], 5);
  });
  expect([w.b.report, w.b.status, w.b.error]).toEqual([null, null, null]);
  expect(w.b.leftOver).toEqual(["Left out: QsJd8h (The spot is refused.); AhKd2c (The spot is refused.)"]);
});

it("a new thread setting ends a running batch: the client it ran on answers no more", async () => {
  storeDraft({ ...defaultDraft(), board: "QsJd8h" });
  const w = workspace();
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  let running: Promise<void> = Promise.resolve();
  act(() => {
    running = w.b.run(["QsJd8h", "AhKd2c"], 100_000);
  });
  await waitFor(() => expect(w.b.status?.iteration ?? 0).toBeGreaterThan(0));
  act(() => w.s.setThreads(3));
  await act(async () => {
    await running;
  });
  expect([w.b.status, w.b.error]).toEqual([null, "The batch stopped: The solver was started again with the new thread setting."]);
});

it("refuses a three-player spot with a sentence instead of solving it without its third player", async () => {
  const three = { ...defaultDraft(), board: "QsJd8h", players: 3, names: ["SB", "BB"], third: { name: "BTN", range: "" } };
  storeDraft(three);
  const endpoint = fakeEndpoint();
  const w = workspace(new ThreeWayClient(makeThreeWayEngine(endpoint.post)));
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  await act(async () => {
    await w.b.run(["QsJd8h", "AhKd2c"], 5);
  });
  const refusal = "Batches solve heads-up spots, and the spot in setup has three players (SB, BB, BTN). Set it to two players under Edit spot to solve these flops, or solve this spot on one flop in Study.";
  expect([w.b.error, w.b.report, w.b.status]).toEqual([refusal, null, null]);
  expect(w.engine.ops()).not.toContain(1);
  expect(endpoint.ops()).toEqual([]);

  render(
    <BatchView draft={three} names={["SB", "BB", "BTN"]} report={null} status={null} error={null} kept={new Set()} refusal={refusal}
      onRun={() => {}} onStop={() => {}} onOpen={() => {}} onStudy={() => {}} onEditSpot={() => {}} />,
  );
  fireEvent.input(document.getElementById("batch-flops")!, { target: { value: "QsJd8h" } });
  expect(screen.getByRole("alert").textContent).toBe(refusal);
  expect((screen.getByRole("button", { name: "Solve 1 flop" }) as HTMLButtonElement).disabled).toBe(true);
});

it("a two-player spot runs even when three-player spots are allowed", async () => {
  storeDraft({ ...defaultDraft(), board: "QsJd8h", players: 2 });
  const w = workspace(new ThreeWayClient(makeThreeWayEngine(fakeEndpoint().post)));
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  await act(async () => {
    await w.b.run(["QsJd8h"], 3);
  });
  expect([w.b.error, w.b.report?.rows.length]).toEqual([null, 1]);
});

it("the solve on screen holds unsaved work once built or solved further, and none as opened", async () => {
  storeDraft({ ...defaultDraft(), board: "QsJd8h7h4s", maxIterations: 20 });
  const w = workspace();
  await waitFor(() => expect(w.made[0]?.engineThreads).toBe(7));
  expect(w.s.unsavedWork).toBe(false);
  await act(async () => {
    await w.s.buildAndSolve(w.s.draft!);
  });
  await waitFor(() => expect(w.s.progress?.running).toBe(false));
  expect(w.s.unsavedWork).toBe(true);
  // A batch's kept solve opened in Study is in a file already, until it is solved further.
  await act(async () => {
    await w.b.run(["QsJd8h"], 5);
  });
  await act(async () => {
    await w.b.study("QsJd8h");
  });
  await waitFor(() => expect(w.s.progress).not.toBeNull());
  const opened = w.s.progress!.iteration;
  expect([w.s.built !== null, w.s.unsavedWork]).toEqual([true, false]);
  act(() => w.s.keepSolving());
  await waitFor(() => expect(w.s.progress?.iteration).toBeGreaterThan(opened));
  await waitFor(() => expect(w.s.progress?.running).toBe(false));
  expect(w.s.unsavedWork).toBe(true);
});

it.each([
  ["asks first when the solve on screen holds unsaved work, and runs on a yes", true, "Solve them", 1],
  ["asks first, and keeps the solve on screen on a no", true, "Keep the solve on screen", 0],
  ["runs at once when nothing unsaved is on screen", false, null, 1],
] as [string, boolean, string | null, number][])("a batch run %s", (_what, unsavedWork, answer, runs) => {
  localStorage.setItem("quorvanta.batch.v1", JSON.stringify({ flops: "AhKd2c, 7s7d3c", iterations: 70 }));
  const ran: string[][] = [];
  render(
    <BatchView draft={defaultDraft()} names={["OOP", "IP"]} report={null} status={null} error={null} kept={new Set()}
      onRun={(flops) => ran.push(flops)} onStop={() => {}} onOpen={() => {}} onStudy={() => {}} onEditSpot={() => {}}
      unsavedWork={unsavedWork} />,
  );
  fireEvent.click(screen.getByRole("button", { name: "Solve 2 flops" }));
  if (unsavedWork) {
    expect(ran).toEqual([]);
    const ask = screen.getByRole("alertdialog", { name: "Replace the solve on screen" });
    expect(ask.textContent).toContain("Solving 2 flops closes the solve on screen; save it first under File to keep it.");
    fireEvent.click(screen.getByRole("button", { name: answer! }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
  }
  expect(ran).toEqual(runs ? [["AhKd2c", "7s7d3c"]] : []);
});
