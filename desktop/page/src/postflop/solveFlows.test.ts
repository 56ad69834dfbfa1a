import { describe, expect, it, vi } from "vitest";
import { buildSpot, defaultDraft } from "../core/spot";
import { blankProgress } from "../solver/protocol";
import { readSolve, solveHeaderBytes } from "./files";
import { runRangeJob, type RangeAnswer, type RangeJob } from "./rangeAside";
import { MONKER_NOTE, openMonkerSave, openSavedBaseline, openSavedSolve, saveSolve, THREE_PLAYERS_LATER, type FileServices, type SolveTarget } from "./solveFlows";

const draft = { ...defaultDraft(), board: "QsJd8h7h", pot: 54, stack: 108, names: ["BB", "BTN"] };
const config = buildSpot(draft);

/** Files the stand-in desktop program wrote. */
const written = new Map<string, Uint8Array>();

function target(over: Partial<SolveTarget> = {}) {
  const t = {
    solvedDraft: draft,
    solvedConfig: config,
    hasSolve: true,
    progress: blankProgress({ iteration: 300, elapsedMs: 1234 }),
    stop: vi.fn(),
    // The desktop program writes the header and then the engine's snapshot to the path.
    saveTo: vi.fn(async (path: string, header: Uint8Array, compact: boolean) => {
      written.set(path, new Uint8Array([...header, ...new TextEncoder().encode(compact ? "PLOS-compact" : "PLOS-full")]));
      return true;
    }),
    readAhead: vi.fn(async (_path: string, _offset: number, _name: string) => true),
    readMonker: vi.fn(async () => ({ config, iterations: 10, snapshot: new Uint8Array([1]) })),
    openSolve: vi.fn(async () => true),
    setStepError: vi.fn(),
    setNote: vi.fn(),
    ...over,
  };
  return t;
}

/** Files kept in a map; the dialogs answer from a list. */
function disk(answers: (string | null)[], files = new Map<string, Uint8Array>()) {
  const services: FileServices = {
    chooseSaveFile: vi.fn(async () => answers.shift() ?? null),
    chooseOpenFile: vi.fn(async () => answers.shift() ?? null),
    readFile: vi.fn(async (path: string, offset: number, length: number) => {
      const f = files.get(path);
      if (!f) throw new Error("That file was not chosen here.");
      return f.slice(offset, offset + length);
    }),
  };
  return { services, files };
}

describe("saving", () => {
  it("writes the header, then the snapshot, under the offered name", async () => {
    const { services } = disk(["/s/QsJd8h7h_pot54_stack108.plosolve"]);
    expect(await saveSolve(target(), services, true, new Date("2026-12-14T05:00:00Z"))).toBe(true);
    expect(services.chooseSaveFile).toHaveBeenCalledWith("QsJd8h7h_pot54_stack108.plosolve");
    const read = readSolve(written.get("/s/QsJd8h7h_pot54_stack108.plosolve") as Uint8Array);
    expect(read.header).toMatchObject({ app: "Quorvanta", compact: true, iteration: 300, elapsedMs: 1234, savedAt: "2026-12-14T05:00:00.000Z" });
    expect(new TextDecoder().decode(read.body)).toBe("PLOS-compact");
  });
  it("a three-player solve saved for study is written by the engine, and described, as the full solve", async () => {
    const three = { ...draft, players: 3, third: { name: "BTN", range: "AA" } };
    const t = target({ solvedDraft: three, solvedConfig: { ...config, third: { range: "AA" } } });
    const { services } = disk(["/s/three.plosolve"]);
    expect(await saveSolve(t, services, true)).toBe(true);
    // The body never passes through the page: the page gives the path and the header only.
    expect(t.saveTo).toHaveBeenCalledTimes(1);
    const [path, header, compact] = vi.mocked(t.saveTo).mock.calls[0]!;
    expect(compact).toBe(false);
    expect(path).toBe("/s/three.plosolve");
    const read = readSolve(header);
    expect(read.header).toMatchObject({ compact: false, iteration: 300, config: { third: { range: "AA" } }, draft: { players: 3 } });
    expect(read.body.length).toBe(0);
  });
  it("says why the engine could not write a three-player solve", async () => {
    const t = target({
      solvedConfig: { ...config, third: { range: "AA" } },
      saveTo: vi.fn(async () => { throw new Error("The solve could not be saved: No space left on device"); }),
    });
    expect(await saveSolve(t, disk(["/s/three.plosolve"]).services, false)).toBe(false);
    // The engine's sentence is shown once, not behind the same words again.
    expect(t.setStepError).toHaveBeenCalledWith("The solve could not be saved: No space left on device");
  });
  it("does nothing on a cancelled dialog and says why a save failed", async () => {
    const t = target();
    expect(await saveSolve(t, disk([null]).services, false)).toBe(false);
    expect(t.saveTo).not.toHaveBeenCalled();
    const failing = target({ saveTo: async () => { throw new Error("The engine has no solve."); } });
    expect(await saveSolve(failing, disk(["/x"]).services, false)).toBe(false);
    expect(failing.setStepError).toHaveBeenCalledWith("The solve could not be saved: The engine has no solve.");
  });
  it("takes down an earlier save's line and puts up the save's bar once a path is chosen, moves it once the header is written, and not on a cancelled dialog", async () => {
    const order: string[] = [];
    const t = target({
      clearFileNote: vi.fn(() => order.push("clear")),
      savingFile: vi.fn((name: string | null) => {
        order.push(name === null ? "bar down" : `bar ${name}`);
        return name === null ? undefined : () => order.push("header written");
      }),
      saveTo: vi.fn(async () => (order.push("save"), true)),
    });
    expect(await saveSolve(t, disk([null]).services, false)).toBe(false);
    expect(t.clearFileNote).not.toHaveBeenCalled();
    expect(t.savingFile).not.toHaveBeenCalled();
    expect(await saveSolve(t, disk(["/s/x.plosolve"]).services, false)).toBe(true);
    expect(order).toEqual(["clear", "bar x.plosolve", "header written", "save"]);
    // A save that fails before its own step takes the bar over takes it down with the reason shown.
    order.length = 0;
    const failing = target({ savingFile: t.savingFile, saveTo: vi.fn(async () => { throw new Error("The solver is not running."); }) });
    expect(await saveSolve(failing, disk(["/s/x.plosolve"]).services, false)).toBe(false);
    expect(order).toEqual(["bar x.plosolve", "header written", "bar down"]);
  });
  it("a cancelled save is no failure", async () => {
    const t = target({ saveTo: async () => false });
    expect(await saveSolve(t, disk(["/x"]).services, false)).toBe(false);
    expect(t.setStepError).not.toHaveBeenCalled();
  });
});

describe("opening", () => {
  const saved = (extra: Record<string, unknown> = {}, body = [0x50, 0x4c, 0x4f, 0x53]) => {
    const header = solveHeaderBytes({ config: { ...config, ...extra }, draft, compact: false, iteration: 7, elapsedMs: 99, savedAt: "x" });
    return new Uint8Array([...header, ...body]);
  };

  it("opens a saved solve with its draft and solving time, its body read ahead and handed over where it lies", async () => {
    const t = target();
    const bytes = saved();
    const { services } = disk(["/s/a.plosolve"], new Map([["/s/a.plosolve", bytes]]));
    expect(await openSavedSolve(t, services)).toBe(true);
    const offset = bytes.length - 4;
    expect(t.readAhead).toHaveBeenCalledWith("/s/a.plosolve", offset, "a.plosolve");
    expect(t.openSolve).toHaveBeenCalledWith(draft, config, { kind: "path", path: "/s/a.plosolve", offset }, 99, "a.plosolve");
    expect(t.stop).toHaveBeenCalled();
    // The page read the header only.
    expect((services.readFile as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[2])).toEqual([12, offset - 12]);
  });

  it("a cancelled or failed read leaves the solve on screen", async () => {
    const cancelled = target({ readAhead: async () => false });
    const { services } = disk(["/s/a.plosolve", "/s/a.plosolve"], new Map([["/s/a.plosolve", saved()]]));
    expect(await openSavedSolve(cancelled, services)).toBe(false);
    expect(cancelled.stop).not.toHaveBeenCalled();
    expect(cancelled.openSolve).not.toHaveBeenCalled();
    const failing = target({ readAhead: async () => { throw new Error("Input/output error (os error 5)"); } });
    expect(await openSavedSolve(failing, services)).toBe(false);
    expect(failing.setStepError).toHaveBeenLastCalledWith("a.plosolve could not be read: Input/output error (os error 5)");
    expect(failing.stop).not.toHaveBeenCalled();
  });

  it.each([
    ["a damaged header", new Uint8Array([...new TextEncoder().encode("PLOSAVE1"), 0, 0, 0, 0]), "a.plosolve: the saved solve is damaged."],
    ["a cut header", new Uint8Array([...new TextEncoder().encode("PLOSAVE1"), 200, 0, 0, 0, 123]), "a.plosolve: the saved solve is cut short."],
    ["another file", new TextEncoder().encode("hello, this is text"), "a.plosolve is not a saved solve."],
    ["three players", saved({ third: { range: "" } }), THREE_PLAYERS_LATER],
  ])("refuses %s and keeps the solve on screen", async (_, bytes, message) => {
    const t = target();
    const { services } = disk(["/s/a.plosolve"], new Map([["/s/a.plosolve", bytes]]));
    expect(await openSavedSolve(t, services)).toBe(false);
    expect(t.setStepError).toHaveBeenLastCalledWith(message);
    expect(t.openSolve).not.toHaveBeenCalled();
    expect(t.stop).not.toHaveBeenCalled();
  });

  it("puts the open's bar up under the file's name before its header is read, moves it to the header's end, and takes it down when the open goes no further", async () => {
    const order: string[] = [];
    const run = async (answers: (string | null)[], bytes: Uint8Array, over: Partial<SolveTarget> = {}) => {
      order.length = 0;
      const t = target(over);
      const openingFile = vi.fn((name: string | null) => {
        order.push(`bar ${name}`);
        return name === null ? undefined : (done: number, of: number) => { order.push(`${done} of ${of}`); };
      });
      const { services } = disk(answers, new Map([["/s/a.plosolve", bytes]]));
      const read = services.readFile;
      services.readFile = vi.fn(async (p: string, o: number, n: number) => { order.push("read"); return read(p, o, n); });
      const opened = await openSavedSolve({ ...t, openingFile }, services);
      return { opened, order: [...order] };
    };
    // Opened: the bar first, then the header's reads, each moving it, and its end once the header is understood;
    // the open's own steps take the bar over.
    const bytes = saved();
    const header = bytes.length - 4;
    const whole = header + Math.ceil((header - 12) / 4);
    expect(await run(["/s/a.plosolve"], bytes)).toEqual({
      opened: true, order: ["bar a.plosolve", "read", `12 of ${whole}`, "read", `${header} of ${whole}`, `${whole} of ${whole}`],
    });
    // A cancelled dialog puts nothing up.
    expect(await run([null], bytes)).toEqual({ opened: false, order: [] });
    // Refused at its header, or as three players without the three-way client: the bar goes with the refusal.
    const refused = await run(["/s/a.plosolve"], new TextEncoder().encode("hello, this is text"));
    expect(refused).toEqual({ opened: false, order: ["bar a.plosolve", "read", "bar null"] });
    const three = await run(["/s/a.plosolve"], saved({ third: { range: "" } }));
    expect(three.order.at(-1)).toBe("bar null");
    expect(three.opened).toBe(false);
  });

  it("reads a header of megabytes in pieces, the bytes read growing to its end, and a header longer than its file as cut short", async () => {
    const ranges = Array.from({ length: 250_000 }, (_, i) => `AsKd${i}`).join(",");
    const bytes = saved({ third: { range: ranges } }, Array(100).fill(7));
    const offset = bytes.length - 100;
    expect(offset).toBeGreaterThan(2 << 20);
    const t = target({ threePlayers: true });
    const moves: number[] = [];
    const { services } = disk(["/s/a.plosolve"], new Map([["/s/a.plosolve", bytes]]));
    await openSavedSolve({ ...t, openingFile: (name) => (name === null ? undefined : (done) => { moves.push(done); }) }, services);
    expect(t.openSolve).toHaveBeenCalledWith(expect.anything(), expect.objectContaining({ third: { range: ranges } }),
      { kind: "path", path: "/s/a.plosolve", offset }, 99, "a.plosolve");
    expect(moves.length).toBeGreaterThan(3);
    expect(moves.every((m, k) => k === 0 || m > moves[k - 1]!)).toBe(true);
    expect(moves.at(-2)).toBe(offset);
    expect(moves.at(-1)).toBe(offset + Math.ceil((offset - 12) / 4));
    // The length says four gigabytes; the file holds a few bytes after it.
    const claimed = new Uint8Array([...bytes.subarray(0, 8), 0xff, 0xff, 0xff, 0xff, 1, 2, 3]);
    const cut = target();
    const short = disk(["/s/b.plosolve"], new Map([["/s/b.plosolve", claimed]]));
    expect(await openSavedSolve(cut, short.services)).toBe(false);
    expect(cut.setStepError).toHaveBeenLastCalledWith("b.plosolve: the saved solve is cut short.");
  });

  it("reads a three-player header only, never its body", async () => {
    const t = target();
    const { services } = disk(["/s/a.plosolve"], new Map([["/s/a.plosolve", saved({ third: { range: "" } }, Array(1000).fill(7))]]));
    await openSavedSolve(t, services);
    expect((services.readFile as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[2])).toEqual([12, expect.any(Number)]);
  });

  it("hands a three-player solve to the engine where it lies, reading only its header, where the three-way client is there", async () => {
    const t = target({ threePlayers: true });
    const three = { ...draft, players: 3, third: { name: "BTN", range: "AA" } };
    const header = solveHeaderBytes({ config: { ...config, third: { range: "AA" } }, draft: three, compact: false, iteration: 7, elapsedMs: 99, savedAt: "x" });
    const { services } = disk(["/s/a.plosolve"], new Map([["/s/a.plosolve", new Uint8Array([...header, ...Array(1000).fill(7)])]]));
    expect(await openSavedSolve(t, services)).toBe(true);
    expect(t.openSolve).toHaveBeenCalledWith(expect.objectContaining({ players: 3, third: { name: "BTN", range: "AA" } }), expect.objectContaining({ third: { range: "AA" } }),
      { kind: "path", path: "/s/a.plosolve", offset: header.length }, 99, "a.plosolve");
    expect((services.readFile as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[2])).toEqual([12, header.length - 12]);
    expect(t.stop).toHaveBeenCalled();
  });

  it("opens a MonkerSolver save with its note", async () => {
    const t = target();
    expect(await openMonkerSave(t, { name: "turn.mkr", bytes: async () => new Uint8Array([1, 2]) })).toBe(true);
    expect(t.setNote).toHaveBeenLastCalledWith(MONKER_NOTE);
    const failing = target({ readMonker: async () => { throw new Error("Not a MonkerSolver save."); } });
    expect(await openMonkerSave(failing, { name: "turn.mkr", bytes: async () => new Uint8Array() })).toBe(false);
    expect(failing.setStepError).toHaveBeenLastCalledWith("turn.mkr could not be opened. Not a MonkerSolver save.");
    expect(failing.openSolve).not.toHaveBeenCalled();
  });
});

describe("a saved solve as the baseline", () => {
  const header = (extra: Record<string, unknown> = {}) =>
    solveHeaderBytes({ config: { ...config, ...extra }, draft, compact: true, iteration: 250, elapsedMs: 9, savedAt: "x" });
  const baselineTarget = () => ({ setStepError: vi.fn(), baselineFromFile: vi.fn(async () => true), readAhead: vi.fn(async () => true) });

  it("hands a two-player file over where it lies, read ahead, under its name and iteration count", async () => {
    const t = baselineTarget();
    const head = header();
    const { services } = disk(["/s/b.plosolve"], new Map([["/s/b.plosolve", new Uint8Array([...head, 1, 2])]]));
    expect(await openSavedBaseline(t, services)).toBe(true);
    expect(t.readAhead).toHaveBeenCalledWith("/s/b.plosolve", head.length, "b.plosolve");
    expect(t.baselineFromFile).toHaveBeenCalledWith("b.plosolve", expect.objectContaining({ board: "QsJd8h7h" }), 250,
      { kind: "location", path: "/s/b.plosolve", offset: head.length });
  });

  it("hands a three-player file over where it lies, never reading its body, and takes the header's bar down", async () => {
    const bars: (string | null)[] = [];
    const t = { ...baselineTarget(), openingFile: (name: string | null) => { bars.push(name); return undefined; } };
    const head = header({ third: { range: "AA" } });
    const { services } = disk(["/s/c.plosolve"], new Map([["/s/c.plosolve", new Uint8Array([...head, ...Array(1000).fill(7)])]]));
    await openSavedBaseline(t, services);
    expect(bars).toEqual(["c.plosolve", null]);
    expect(t.baselineFromFile).toHaveBeenCalledWith("c.plosolve", expect.objectContaining({ third: { range: "AA" } }), 250, { kind: "location", path: "/s/c.plosolve", offset: head.length });
    expect((services.readFile as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[2])).toEqual([12, expect.any(Number)]);
  });

  it("shows an unreadable file in the step error and keeps nothing", async () => {
    const t = baselineTarget();
    const { services } = disk(["/s/d.plosolve"], new Map([["/s/d.plosolve", new TextEncoder().encode("hello, this is text")]]));
    expect(await openSavedBaseline(t, services)).toBe(false);
    expect(t.setStepError).toHaveBeenLastCalledWith("d.plosolve is not a saved solve.");
    expect(t.baselineFromFile).not.toHaveBeenCalled();
    expect(await openSavedBaseline(t, disk([null]).services)).toBe(false);
  });
});

describe("a saved solve's header is written and read off the page's thread", () => {
  it("its JSON goes to the range worker both ways, with the same bytes and header as written in the page", async () => {
    const jobs: string[] = [];
    // A worker that runs each job as the real one does, after a turn of the queue, noting its kind.
    class StandIn {
      onmessage: ((event: { data: RangeAnswer }) => void) | null = null;
      onerror: ((event: unknown) => void) | null = null;
      postMessage(job: RangeJob) {
        jobs.push(job.kind);
        setTimeout(() => this.onmessage?.({ data: runRangeJob(job) }), 0);
      }
      terminate() {}
    }
    vi.stubGlobal("Worker", StandIn);
    try {
      const three = { ...draft, players: 3, third: { name: "BTN", range: "AA, KK" } };
      const solvedConfig = { ...config, third: { range: "AA, KK" } };
      const t = target({ solvedDraft: three, solvedConfig, threePlayers: true });
      const { services, files } = disk(["/s/three.plosolve", "/s/three.plosolve"]);
      expect(await saveSolve(t, services, false, new Date("2026-12-16T21:00:00Z"))).toBe(true);
      const header = (t.saveTo as ReturnType<typeof vi.fn>).mock.calls[0]![1] as Uint8Array;
      expect(header).toEqual(solveHeaderBytes({ config: solvedConfig, draft: three, compact: false, iteration: 300, elapsedMs: 1234, savedAt: "2026-12-16T21:00:00.000Z" }));
      files.set("/s/three.plosolve", written.get("/s/three.plosolve")!);
      expect(await openSavedSolve(t, services)).toBe(true);
      expect(t.openSolve).toHaveBeenCalledWith(expect.objectContaining({ players: 3 }), expect.objectContaining({ third: { range: "AA, KK" } }),
        { kind: "path", path: "/s/three.plosolve", offset: header.length }, 1234, "three.plosolve");
      expect(jobs).toEqual(["json", "parse"]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
