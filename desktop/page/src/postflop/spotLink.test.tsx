import { act, configure, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { saveSpot, useDatabaseFactory } from "../core/library";
import { buildSpot, defaultDraft, storeDraft } from "../core/spot";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { SetupDrawer } from "./SetupDrawer";
import { useHeadsUp, type HeadsUp } from "./useHeadsUp";
import { useLibrary, useLinkEndsOnReplace, type Library } from "./useLibrary";

configure({ asyncUtilTimeout: 5000 });

const K95 = "SRP BTN v BB K95";
const saved = { ...defaultDraft(), names: ["BB", "BTN"], board: "Kd9s5c", pot: 11, stack: 194, ranges: ["AcKcQcJc", "2d3d4d5d"] };

beforeEach(() => {
  localStorage.clear();
  const idb = new IDBFactory();
  useDatabaseFactory(() => idb);
  vi.stubGlobal("fetch", async (path: string) => new Response(path.includes("oop") ? "AsKsQsJs" : "2h3h4h5h"));
});
afterEach(() => {
  useDatabaseFactory(() => undefined);
  vi.unstubAllGlobals();
});

async function mount() {
  storeDraft(saved);
  await saveSpot(K95, saved);
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  const { factory } = fakeClients(engine);
  const w = { s: null as unknown as HeadsUp, library: null as unknown as Library };
  function Probe() {
    w.s = useHeadsUp(factory);
    w.library = useLibrary();
    useLinkEndsOnReplace(w.library, w.s.draftsReplaced);
    return w.s.draft ? (
      <SetupDrawer draft={w.s.draft} onDraft={w.s.editDraft} onSolve={() => {}} onClose={() => {}} busy={false} error={null}
        rebuildBytes={null} onRebuild={() => {}} info={null} threads={0} onThreads={() => {}} cores={8} threadsPossible
        solveOnScreen={false} threePlayersAllowed={false} presets={[]} onPresets={() => {}} library={w.library} />
    ) : null;
  }
  render(<Probe />);
  await waitFor(() => expect(w.library.spots.map((x) => x.name)).toEqual([K95]));
  // The player opens the saved spot and edits it: that is what "Save the changes" is for.
  act(() => w.library.setOpened(K95));
  fireEvent.input(screen.getByLabelText("Pot"), { target: { value: "12" } });
  expect(statusLine()).toBe(`Changed since you opened ${K95}. Save the changes `);
  return w;
}

const statusLine = () => document.querySelector(".spot-status")?.textContent ?? "";

it.each<[string, (w: { s: HeadsUp }) => Promise<unknown>]>([
  ["solving the example", (w) => w.s.solveExample()],
  ["loading the example spot in the ranges", async () => fireEvent.click(screen.getByRole("button", { name: "Load example spot" }))],
  ["opening a solve", (w) => {
    const other = { ...defaultDraft(), board: "2c7d8h" };
    return w.s.openSolve(other, buildSpot(other), new Uint8Array(16), 0, "other.plosolve");
  }],
  ["any other draft that takes the setup's place (a batch flop, an exact turn)", async (w) => w.s.replaceDraft({ ...defaultDraft(), board: "AsKd7c" })],
])("%s ends the link to the opened spot: nothing offers to save over it", async (_, replace) => {
  const w = await mount();
  await act(async () => {
    await replace(w);
  });
  await waitFor(() => expect(w.s.draft?.board).not.toBe("Kd9s5c"));
  expect([w.library.opened, statusLine().includes("Changed since"), screen.queryByRole("button", { name: "Save the changes" })])
    .toEqual([null, false, null]);
});

it("a build of the opened spot's edits keeps the link", async () => {
  const w = await mount();
  await act(async () => {
    await w.s.solveSetup();
  });
  expect([w.library.opened, statusLine()]).toEqual([K95, `Changed since you opened ${K95}. Save the changes `]);
});
