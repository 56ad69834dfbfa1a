import { act, render, waitFor } from "@testing-library/preact";
import { expect, it, vi } from "vitest";
import { buildSpot, defaultDraft, storeDraft } from "../core/spot";
import { FakeEngine, fakeClients } from "../solver/fakeEngine";
import { ThreeWayClient } from "../threeway/client";
import { makeThreeWayEngine } from "../threeway/engine";
import { fakeEndpoint, json } from "../threeway/testBytes";
import { EngineFailure } from "../transport/postFrame";
import { watchTransfer } from "../transport/transfers";
import { fileTarget } from "./FileMenu";
import { saveSolve } from "./solveFlows";
import { transferAmount } from "./transferBar";
import { useHeadsUp, type HeadsUp } from "./useHeadsUp";

// The desktop program's progress answers, which the page polls by transfer id.
vi.mock("../transport/transfers", async (original) => {
  const real = await original<typeof import("../transport/transfers")>();
  return { ...real, watchTransfer: vi.fn(real.watchTransfer) };
});

// The header's JSON, written aside: a test may hold it, as a megabytes-long three-player header holds a loaded machine.
const heldHeader = vi.hoisted(() => ({ gate: null as Promise<void> | null, asked: 0 }));
vi.mock("./rangeAside", async (original) => {
  const real = await original<typeof import("./rangeAside")>();
  return {
    ...real,
    jsonBytesAside: async (value: unknown) => {
      heldHeader.asked++;
      if (heldHeader.gate) await heldHeader.gate;
      return real.jsonBytesAside(value);
    },
  };
});

/** The workspace's store over both clients; `s` is the latest render's, `renders` how often it was drawn. */
function mountWorkspace(factory: Parameters<typeof useHeadsUp>[0], threeWay: ThreeWayClient): { readonly s: HeadsUp; readonly renders: number } {
  let s = null as unknown as HeadsUp;
  let renders = 0;
  function Probe() {
    s = useHeadsUp(factory, threeWay);
    renders++;
    return null;
  }
  render(<Probe />);
  return {
    get s() {
      return s;
    },
    get renders() {
      return renders;
    },
  };
}

it("a three-player draft goes to the three-way client, a two-player one back to the heads-up client", async () => {
  localStorage.clear();
  const two = { ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"] };
  storeDraft(two);
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.exploitabilityAt = () => 0;
  const { made, factory } = fakeClients(engine);
  const endpoint = fakeEndpoint();
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  await waitFor(() => expect(made[0]?.engineThreads).toBe(7));

  await act(async () => {
    await w.s.buildAndSolve({ ...two, board: "AsKd7c", players: 3, third: { name: "BTN", range: "" } });
  });
  expect(endpoint.ops()).toContain(71);
  expect(engine.ops()).not.toContain(1);
  await waitFor(() => expect(w.s.settled && w.s.node?.reach.length).toBe(3));
  expect(w.s.built?.info.hands).toEqual([1, 1, 1]);
  await waitFor(() => expect(w.s.progress?.iteration ?? 0).toBeGreaterThan(0));
  expect(w.s.iterationTarget).toBeNull();

  // Saving goes to the engine that holds the solve, which writes it itself.
  endpoint.handlers[96] = () => json({ bytes: 3 });
  const heldBefore = engine.ops().length;
  await act(async () => {
    await w.s.saveTo("/s/x.plosolve", new Uint8Array([1]), false);
  });
  expect(endpoint.ops()).toContain(96);
  expect(engine.ops().length).toBe(heldBefore);
  expect(w.s.threePlayers).toBe(true);

  // Breakdown's and Graphs' equities come from the engine that holds the solve, in steps, one array per seat.
  const answer = new DataView(new ArrayBuffer(8 + 24));
  answer.setUint32(0, 1, true);
  answer.setUint32(4, 1, true);
  [0.25, 0.5, 0.75].forEach((e, seat) => {
    answer.setUint32(8 + 8 * seat, 1, true);
    answer.setFloat32(8 + 8 * seat + 4, e, true);
  });
  endpoint.handlers[103] = () => json({ pieces: 1 });
  endpoint.handlers[104] = () => new Uint8Array(answer.buffer);
  const equities = await w.s.equity([]);
  expect(equities.map((e) => [...e])).toEqual([[0.25], [0.5], [0.75]]);
  expect(engine.ops().length).toBe(heldBefore);

  // A three-player spot the engine refuses for what it says is sized beside the solve on screen, which stays and
  // goes on solving: the engine's game is never dropped for it.
  const built = w.s.built;
  const sizes = endpoint.handlers[70];
  endpoint.handlers[70] = () => {
    throw new Error("BTN range: 'AsAsKdQd' uses the same card twice");
  };
  await act(async () => {
    await w.s.buildAndSolve({ ...two, board: "AsKd7c", players: 3, third: { name: "BTN", range: "AsAsKdQd" } });
  });
  expect([w.s.setupError, w.s.built === built, endpoint.ops().filter((o) => o === 71).length]).toEqual([
    "BTN range: 'AsAsKdQd' uses the same card twice", true, 1]);
  const going = w.s.progress?.iteration ?? 0;
  await waitFor(() => expect(w.s.progress?.iteration ?? 0).toBeGreaterThan(going));
  endpoint.handlers[70] = sizes;

  // Back to two players: the three-way loop stops, the heads-up engine builds.
  await act(async () => {
    await w.s.buildAndSolve(two);
  });
  expect(engine.ops()).toContain(1);
  await waitFor(() => expect(threeWay.running).toBe(false));
  await waitFor(() => expect(w.s.settled && w.s.node?.reach.length).toBe(2));
});

it("a lost three-way engine takes the solve off the screen and shows its sentence in the setup", async () => {
  localStorage.clear();
  const engine = new FakeEngine();
  const { factory } = fakeClients(engine);
  const lost = "The three-way engine stopped, most likely for want of memory.";
  const endpoint = fakeEndpoint();
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  await act(async () => {
    await w.s.buildAndSolve({ ...defaultDraft(), board: "AsKd7c", players: 3, third: "" });
  });
  await waitFor(() => expect(w.s.progress?.iteration ?? 0).toBeGreaterThan(0));
  endpoint.handlers[72] = () => {
    throw new EngineFailure(lost);
  };
  await waitFor(() => expect(w.s.setupError).toBe(lost));
  expect([w.s.built, w.s.node, w.s.setupOpen]).toEqual([null, null, true]);
});

it("a three-player solve is written and opened by the three-way engine at its path, its body never sent through the page", async () => {
  localStorage.clear();
  const engine = new FakeEngine();
  const { factory } = fakeClients(engine);
  const endpoint = fakeEndpoint({
    96: () => json({ bytes: 123 }),
    97: () => json({ iteration: 470, seconds: 18, value: [0, 0, 0], memoryBytes: 99 }),
  });
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  const three = { ...defaultDraft(), board: "AsKd7c", players: 3, third: "" };
  await act(async () => {
    await w.s.buildAndSolve(three);
  });
  await waitFor(() => expect(w.s.progress?.iteration ?? 0).toBeGreaterThan(0));
  w.s.stop();

  await act(async () => {
    await w.s.saveTo("/s/three.plosolve", new Uint8Array([1, 2, 3]), true);
  });
  const save = endpoint.sent.find((x) => x.op === 96)!;
  expect([...save.payload]).toEqual([3, 0, 0, 0, 1, 2, 3, ...new TextEncoder().encode("/s/three.plosolve")]);
  expect(endpoint.ops()).not.toContain(84);

  let opened = false;
  await act(async () => {
    opened = await w.s.openSolve(three, w.s.solvedConfig!, { kind: "path", path: "/s/three.plosolve", offset: 200 }, 5000, "three.plosolve");
  });
  expect(opened).toBe(true);
  expect(JSON.parse(new TextDecoder().decode(endpoint.sent.find((x) => x.op === 97)!.payload))).toEqual({ path: "/s/three.plosolve", offset: 200 });
  expect(endpoint.ops()).not.toContain(85);
  expect(engine.ops()).not.toContain(17);
  await waitFor(() => expect(w.s.progress?.iteration).toBe(470));
  expect(w.s.built?.info.hands).toEqual([1, 1, 1]);
});

it("a finished save's note goes once another solve replaces the one it speaks of", async () => {
  localStorage.clear();
  const engine = new FakeEngine();
  engine.hands = [1, 1];
  engine.exploitabilityAt = () => 0;
  const { factory } = fakeClients(engine);
  const endpoint = fakeEndpoint();
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  const two = { ...defaultDraft(), board: "QsJd8h7h4s", ranges: ["AsAdKsKd", "QcQdTcTd"] };
  await act(async () => {
    await w.s.buildAndSolve(two);
  });
  await waitFor(() => expect(w.s.settled && w.s.node?.reach.length).toBe(2));
  await act(async () => {
    await w.s.saveTo("/s/two.plosolve", new Uint8Array([1]), true);
  });
  expect(w.s.fileNote).toBe("Saved two.plosolve.");

  await act(async () => {
    await w.s.buildAndSolve({ ...two, board: "AsKd7c", players: 3, third: { name: "BTN", range: "" } });
  });
  await waitFor(() => expect(w.s.built?.info.hands).toEqual([1, 1, 1]));
  expect(w.s.fileNote).toBeNull();

  // A build that fails takes the solve off the screen too, and its note with it.
  endpoint.handlers[96] = () => json({ bytes: 3 });
  await act(async () => {
    await w.s.saveTo("/s/three.plosolve", new Uint8Array([1]), false);
  });
  expect(w.s.fileNote).toBe("Saved three.plosolve.");
  engine.refuseSpot = () => "first-to-act range: 'AsAs' uses the same card twice";
  await act(async () => {
    await w.s.buildAndSolve(two);
  });
  expect(w.s.built).toBeNull();
  expect(w.s.fileNote).toBeNull();
});

/** A three-player workspace on a small flop whose engine holds a save (operation 96) until `held.finish` is called. */
async function threeWithHeldSave(third: ReturnType<typeof defaultDraft>["third"]) {
  localStorage.clear();
  const engine = new FakeEngine();
  const { factory } = fakeClients(engine);
  const held: { finish: (() => void) | null } = { finish: null };
  const endpoint = fakeEndpoint({
    96: () => new Promise<Uint8Array>((done) => (held.finish = () => done(json({ bytes: 100 })))),
  });
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  await act(async () => {
    await w.s.buildAndSolve({ ...defaultDraft(), board: "AsKd7c", players: 3, third });
  });
  return { w, endpoint, held };
}

it("a three-player save shows the engine's write progress under the transfer id it was asked with", async () => {
  const { w, endpoint, held } = await threeWithHeldSave("");
  await waitFor(() => expect(w.s.progress?.iteration ?? 0).toBeGreaterThan(0));
  w.s.stop();

  // The desktop program answers progress for the id the save was asked with, once the engine has it.
  vi.mocked(watchTransfer).mockImplementation((id, seen) => {
    const tick = setInterval(() => {
      if (endpoint.sent.find((x) => x.op === 96)?.argument === id) seen({ done: 40, total: 100, running: true });
    }, 5);
    return () => clearInterval(tick);
  });
  let saving!: Promise<boolean>;
  act(() => {
    saving = w.s.saveTo("/s/big.plosolve", new Uint8Array([1]), false);
  });
  await waitFor(() => expect(w.s.transfer).toMatchObject({ label: "Saving big.plosolve", done: 40, total: 100 }));
  expect(endpoint.sent.find((x) => x.op === 96)!.argument).toBeGreaterThan(0);
  await act(async () => {
    held.finish!();
    expect(await saving).toBe(true);
  });
  // Its last report said 40 %: the bar shows the end of the save before it goes.
  expect(w.s.transfer).toMatchObject({ label: "Saving big.plosolve", done: 100, total: 100, fraction: 1, cancel: null });
  await waitFor(() => expect(w.s.transfer).toBeNull());
  vi.mocked(watchTransfer).mockReset();
});

it("a three-player open shows the engine's read progress under the transfer id it was asked with", async () => {
  localStorage.clear();
  const engine = new FakeEngine();
  const { factory } = fakeClients(engine);
  let finish: (() => void) | null = null;
  let described: (() => void) | null = null;
  const endpoint = fakeEndpoint({
    97: () => new Promise<Uint8Array>((done) => (finish = () => done(json({ iteration: 9, seconds: 2, value: [0, 0, 0] })))),
  });
  // What the client asks once the engine holds the solve waits until the test lets it go.
  const estimate = endpoint.handlers[70]!;
  endpoint.handlers[70] = (p, a) => new Promise<Uint8Array>((done) => (described = () => void Promise.resolve(estimate(p, a)).then(done)));
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  // The desktop program answers progress for the id the open was asked with, once the engine has it.
  vi.mocked(watchTransfer).mockImplementation((id, seen) => {
    const tick = setInterval(() => {
      if (endpoint.sent.find((x) => x.op === 97)?.argument === id) seen({ done: 40, total: 100, running: true });
    }, 5);
    return () => clearInterval(tick);
  });
  const draft = { ...defaultDraft(), board: "AsKd7c", players: 3, third: { name: "BTN", range: "" } };
  const config = buildSpot(draft);
  let opening!: Promise<boolean>;
  act(() => {
    opening = w.s.openSolve(draft, config, { kind: "path", path: "/s/big.plosolve", offset: 120 }, 0, "big.plosolve");
  });
  await waitFor(() => expect(w.s.transfer).toMatchObject({ label: "Opening big.plosolve in the solver", done: 40, total: 100 }));
  // The request is seen before the stand-in engine takes it up.
  await waitFor(() => expect(finish).not.toBeNull());
  await act(async () => {
    finish!();
  });
  // Its bytes have all moved, though no poll saw the last figure: the rest of the bar is for the requests that
  // describe the solve, and it moves with each of them.
  await waitFor(() => expect(described).not.toBeNull());
  expect(w.s.transfer).toMatchObject({ label: "Opening big.plosolve in the solver", done: 100, total: 100 });
  expect(transferAmount(w.s.transfer!)).toBe(" 93 % (0 of 0 MB)");
  const amounts: string[] = [];
  const stopListening = w.s.transferBar.listen(() => {
    const t = w.s.transferBar.get();
    if (t && amounts.at(-1) !== transferAmount(t)) amounts.push(transferAmount(t));
  });
  await act(async () => {
    described!();
    expect(await opening).toBe(true);
  });
  stopListening();
  expect(amounts.map((a) => Number(/\d+/.exec(a)?.[0]))).toEqual([94, 95, 97, 98, 100]);
  expect(w.s.built?.info.iteration).toBe(9);
  await waitFor(() => expect(w.s.transfer).toBeNull());
  vi.mocked(watchTransfer).mockReset();
});

it("a three-player open is one bar from its header to the solve described: the solver's open goes on from the header's share", async () => {
  localStorage.clear();
  const engine = new FakeEngine();
  const { factory } = fakeClients(engine);
  let finish: (() => void) | null = null;
  const endpoint = fakeEndpoint({
    97: () => new Promise<Uint8Array>((done) => (finish = () => done(json({ iteration: 9, seconds: 2, value: [0, 0, 0] })))),
  });
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  // The engine's first figures of the file: a few bytes of it, then a tenth.
  const reads = [{ done: 1, total: 1000 }, { done: 100, total: 1000 }];
  vi.mocked(watchTransfer).mockImplementation((id, seen) => {
    let k = 0;
    const tick = setInterval(() => {
      const r = reads[Math.min(k, reads.length - 1)]!;
      if (endpoint.sent.find((x) => x.op === 97)?.argument === id) (k++, seen({ ...r, running: true }));
    }, 5);
    return () => clearInterval(tick);
  });
  const shares: { label: string; fraction: number }[] = [];
  const stopListening = w.s.transferBar.listen(() => {
    const t = w.s.transferBar.get();
    if (t && (shares.at(-1)?.fraction !== t.fraction || shares.at(-1)?.label !== t.label)) shares.push({ label: t.label, fraction: t.fraction });
  });
  // The header is read whole first, as the File menu reads it.
  let moved!: ReturnType<HeadsUp["openingFile"]>;
  act(() => {
    moved = w.s.openingFile("big.plosolve");
  });
  act(() => moved!(12, 4012));
  act(() => moved!(4012, 4012));
  const draft = { ...defaultDraft(), board: "AsKd7c", players: 3, third: { name: "BTN", range: "" } };
  let opening!: Promise<boolean>;
  act(() => {
    opening = w.s.openSolve(draft, buildSpot(draft), { kind: "path", path: "/s/big.plosolve", offset: 4012 }, 0, "big.plosolve");
  });
  await waitFor(() => expect(w.s.transfer).toMatchObject({ done: 100, total: 1000 }));
  await waitFor(() => expect(finish).not.toBeNull());
  await act(async () => {
    finish!();
    expect(await opening).toBe(true);
  });
  stopListening();
  vi.mocked(watchTransfer).mockReset();
  const header = shares.filter((x) => x.label.startsWith("Reading the header"));
  const open = shares.filter((x) => x.label.startsWith("Opening big.plosolve"));
  expect(header.length).toBeGreaterThan(0);
  expect(open.length).toBeGreaterThan(0);
  // The header's share is a part of the bar, not all of it, and the open never starts it again.
  expect(header.at(-1)!.fraction).toBeGreaterThan(0);
  expect(header.at(-1)!.fraction).toBeLessThan(0.5);
  for (let k = 1; k < shares.length; k++) expect(shares[k]!.fraction).toBeGreaterThanOrEqual(shares[k - 1]!.fraction);
  expect(open[0]!.fraction).toBeGreaterThanOrEqual(header.at(-1)!.fraction);
  expect(shares.at(-1)!.fraction).toBe(1);
});

it("a three-player open described at once still shows its end before the bar goes", async () => {
  localStorage.clear();
  const engine = new FakeEngine();
  const { factory } = fakeClients(engine);
  const endpoint = fakeEndpoint({ 97: () => json({ iteration: 4, seconds: 1, value: [0, 0, 0] }) });
  const threeWay = new ThreeWayClient(makeThreeWayEngine(endpoint.post));
  const w = mountWorkspace(factory, threeWay);
  const draft = { ...defaultDraft(), board: "AsKd7c", players: 3, third: { name: "BTN", range: "" } };
  await act(async () => {
    expect(await w.s.openSolve(draft, buildSpot(draft), { kind: "path", path: "/s/quick.plosolve", offset: 120 }, 0, "quick.plosolve")).toBe(true);
  });
  expect(w.s.transfer).toMatchObject({ label: "Opening quick.plosolve in the solver", fraction: 1 });
  await waitFor(() => expect(w.s.transfer).toBeNull());
});

it("a large save's bar moves without the workspace being drawn again for each move", async () => {
  const { w, held } = await threeWithHeldSave("");
  await waitFor(() => expect(w.s.progress?.iteration ?? 0).toBeGreaterThan(0));
  w.s.stop();
  await waitFor(() => expect(w.s.progress?.running).toBe(false));
  // The desktop program's figure grows by one at each poll.
  let done = 0;
  vi.mocked(watchTransfer).mockImplementation((_id, seen) => {
    const tick = setInterval(() => seen({ done: Math.min(99, ++done), total: 100, running: true }), 2);
    return () => clearInterval(tick);
  });
  let saving!: Promise<boolean>;
  act(() => {
    saving = w.s.saveTo("/s/big.plosolve", new Uint8Array([1]), false);
  });
  await waitFor(() => expect(w.s.transfer?.done ?? 0).toBeGreaterThanOrEqual(10));
  const before = w.renders;
  await waitFor(() => expect(w.s.transfer?.done ?? 0).toBeGreaterThanOrEqual(60));
  expect(w.renders - before).toBeLessThan(5);
  await waitFor(() => expect(held.finish).not.toBeNull());
  await act(async () => {
    held.finish!();
    expect(await saving).toBe(true);
  });
  vi.mocked(watchTransfer).mockReset();
});

it("a three-player save's bar shows its amount from the moment the file is chosen, before the header is written or the engine asked", async () => {
  const { w, endpoint, held } = await threeWithHeldSave({ name: "BTN", range: "" });
  await waitFor(() => expect(w.s.built?.info.hands).toEqual([1, 1, 1]));
  w.s.stop();
  await waitFor(() => expect(w.s.progress?.running).toBe(false));
  const seen: string[] = [];
  const shown = () => {
    const t = w.s.transfer;
    return t ? `${t.label}…${transferAmount(t)}` : "";
  };
  const stopWatching = setInterval(() => {
    if (seen.at(-1) !== shown()) seen.push(shown());
  }, 1);
  // The engine's counts, from its first (nothing written yet, the size known) on, once it has the request.
  let engineCounts = false;
  vi.mocked(watchTransfer).mockImplementation((id, report) => {
    let done = -10;
    const tick = setInterval(() => {
      if (engineCounts && endpoint.sent.find((x) => x.op === 96)?.argument === id)
        report({ done: (done = Math.min(100, done + 10)), total: 100, running: true });
    }, 5);
    return () => clearInterval(tick);
  });
  let letHeaderGo = () => {};
  heldHeader.gate = new Promise<void>((go) => (letHeaderGo = go));
  heldHeader.asked = 0;
  const files = { chooseSaveFile: async () => "/s/big.plosolve", chooseOpenFile: async () => null, readFile: async () => new Uint8Array(0) };
  let saving!: Promise<boolean>;
  act(() => {
    saving = saveSolve(fileTarget(w.s), files, false);
  });
  // The header is being written: the bar is up with its amount, and nothing has gone to the engine yet.
  await waitFor(() => expect(heldHeader.asked).toBe(1));
  await waitFor(() => expect(shown()).toBe("Saving big.plosolve… 0 %"));
  expect(endpoint.sent.some((x) => x.op === 96)).toBe(false);
  heldHeader.gate = null;
  letHeaderGo();
  // Written, on its way to the engine, which has not counted a byte: the bar has moved all the same.
  await waitFor(() => expect(endpoint.sent.some((x) => x.op === 96)).toBe(true));
  expect(shown()).toBe("Saving big.plosolve… 1 %");
  engineCounts = true;
  await waitFor(() => expect(w.s.transfer?.done).toBeGreaterThan(0));
  await act(async () => {
    held.finish!();
    expect(await saving).toBe(true);
  });
  await waitFor(() => expect(w.s.transfer).toBeNull());
  clearInterval(stopWatching);
  vi.mocked(watchTransfer).mockReset();
  // One bar from the click to its end: its per cent never went back, and it never went away in between.
  const texts = seen.filter((t, k) => !(t === "" && (k === 0 || k === seen.length - 1)));
  expect(texts.every((t) => t.startsWith("Saving big.plosolve…"))).toBe(true);
  const percents = texts.map((t) => Number(/ (\d+) %/.exec(t)?.[1]));
  expect(percents.every((p, k) => k === 0 || p >= percents[k - 1]!)).toBe(true);
  // The header's share, half at its writing and whole with the engine's first count, then the bytes after it.
  expect(texts.slice(0, 3)).toEqual(["Saving big.plosolve… 0 %", "Saving big.plosolve… 1 %", "Saving big.plosolve… 2 % (0 of 0 MB)"]);
  expect(percents.at(-1)).toBe(100);
  expect(w.s.fileNote).toBe("Saved big.plosolve.");
});
