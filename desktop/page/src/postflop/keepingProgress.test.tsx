import { act, render, waitFor } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import { defaultDraft, storeDraft } from "../core/spot";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { OP_ANSWER_TO_FILE, OP_FILE_TO_ENGINE } from "../transport/transfers";
import { startTransfer, transferAmount } from "./transferBar";
import { useHeadsUp, type HeadsUp, type TransferView } from "./useHeadsUp";

vi.mock("./transferBar", async (original) => {
  const real = await original<typeof import("./transferBar")>();
  return { ...real, startTransfer: vi.fn(real.startTransfer) };
});

afterEach(() => vi.unstubAllGlobals());

it("keeping the solve as the baseline moves its bytes under a transfer whose progress is on screen", async () => {
  localStorage.clear();
  const spot = { ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"] };
  storeDraft(spot);
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.exploitabilityAt = () => 0;
  const { made, factory } = fakeClients(engine);
  let s = null as unknown as HeadsUp;
  // The page's questions to the desktop program about transfers: operation and transfer id of each.
  const asked: [number, number][] = [];
  vi.stubGlobal("fetch", async (_url: string, init: { body: Uint8Array }) => {
    const v = new DataView(init.body.buffer, init.body.byteOffset, init.body.byteLength);
    asked.push([v.getUint32(0, true), v.getUint32(4, true)]);
    const answer = new Uint8Array(12 + 17);
    new DataView(answer.buffer).setUint32(8, 17, true);
    return new Response(answer);
  });
  function Probe() {
    s = useHeadsUp(factory);
    return null;
  }
  render(<Probe />);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));
  await act(async () => {
    await s.buildAndSolve(spot);
  });
  await waitFor(() => expect(s.settled).toBe(true));
  const before = engine.sent.length;
  await act(async () => {
    expect(await s.keepBaseline()).toBe(true);
  });
  // Out to a kept file and back into the engine, both under one named transfer: without its id the desktop
  // program has nothing to report, and the bar shows no amount for the whole step.
  const moves = engine.sent.slice(before).filter((x) => x.op === OP_ANSWER_TO_FILE || x.op === OP_FILE_TO_ENGINE);
  expect(moves.map((x) => x.op)).toEqual([OP_ANSWER_TO_FILE, OP_FILE_TO_ENGINE]);
  expect(moves[0]!.arg).toBeGreaterThan(0);
  expect(moves[1]!.arg).toBe(moves[0]!.arg);
  expect(asked).toContainEqual([113, moves[0]!.arg]);
  // One bar for both moves, with an amount from its first frame on.
  const bars = vi.mocked(startTransfer).mock.results.map((r) => r.value as TransferView);
  expect(bars.map((b) => [b.label, b.parts])).toEqual([["Keeping this solve", 2]]);
  expect(transferAmount(bars[0]!)).toBe(" 0 %");
  // No report came (the desktop program here answers nothing running): the bar still ends at its end, then goes.
  expect(s.transfer && transferAmount(s.transfer)).toBe(" 100 %");
  await waitFor(() => expect(s.transfer).toBeNull());
});
