// The Preflop workspace's one store: its state and every transition the pane
// and its panels ask for. It owns the preflop endpoint's engine for the page:
// starts it, sets its threads, and drives its one solve in one-second slices.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { compileFilter } from "../core/filter";
import { solveCapBytes, spareForSolve, tooBigFor } from "../core/memoryLine";
import { readRaw, writeRaw } from "../core/storage";
import type { ClassRangeFormat } from "../core/classRange";
import { saveClassRange } from "./classRangeFiles";
import { EngineFailure } from "../transport/postFrame";
import { offerForAutomation } from "../automation";
import { describeAction, type ActionLook } from "./actions";
import { importedSource, type ImportedSource } from "./imported";
import { compareAt, type Comparison } from "./compare";
import { fileSize, folderOf, hostFileBlob, chooseOpenFile } from "../transport/files";
import type { PreflopSolution } from "./monker/solution";
import { readMonkerSave } from "./monker/readSave";
import { folderFile, readSavedSolve } from "./savedSolve";
import { flopTableToChoose, neededBytes, preflopEngine, seatNames, type ClassTable, type LineEnd, type PreflopDecision, type PreflopEngine, type ReachRecord, type SavedSolve, type StatusRecord } from "./engine";
import { buildConfig, DEFAULT_SETTINGS, readSettings, settingsProblem, spotText, type Config, type PreflopSettings } from "./settings";
import type { HandSort } from "./views";
import type { Scene } from "../training/preflop/PreflopTrainer";

export type EngineState = "starting" | "idle" | "building" | "solving" | "stopping";
export type StudyView = "hands" | "grid" | "graphs" | "breakdown";

export interface CellFilter {
  label: string;
  key: string;
  test: (c: number) => boolean;
}

export interface TrailStep {
  player: number;
  label: string;
}

/** The solution the study views read: the engine's solve or a MonkerSolver save read in the page. */
export type DecisionSource = EngineSource | ImportedSource;

export interface EngineSource {
  kind: "engine";
  title: string;
  players: number;
  stack: number;
  ante: number;
  rake: { percent: number; cap: number };
  decision: (line: readonly number[]) => Promise<PreflopDecision>;
  reachAt: (line: readonly number[]) => Promise<ReachRecord>;
  line: (line: readonly number[]) => Promise<LineEnd>;
}

export type CompareChoice = "imported" | { saved: string } | null;

export interface WorkspaceState {
  settings: PreflopSettings;
  installed: number;
  /**
   * What a new solve can have (bytes): the memory the machine had available when last read, and the solve the
   * engine holds, which a new one replaces. Read when the engine starts, when the setup opens and at Solve; 0
   * until known.
   */
  available: number;
  cores: number;
  threadCount: number;
  estimateBytes: number | null;
  decisions: number[] | null;
  /** The configuration (as JSON) the estimate, decisions, shape and fit figures answer for. */
  estimateFor: string | null;
  shape: string | null;
  estimateError: string | null;
  fitList: { cap: number; bytes: number }[];
  compactBytes: number | null;
  fitting: boolean;
  engineState: EngineState;
  solved: Config | null;
  lastStatus: StatusRecord | null;
  warmName: string | null;
  classTable: ClassTable | null;
  /** An opened MonkerSolver save, and whether it is the solution on screen. */
  imported: { name: string; solution: PreflopSolution } | null;
  showImported: boolean;
  reading: boolean;
  /** What the decision on screen is compared with, its record there (or why there is none), and whether its play is shown. */
  /** "imported", or a saved solve of the folder by name. */
  compareWith: CompareChoice;
  compared: Comparison | string | null;
  /** The saved solve compared with, once read. */
  comparedSave: { name: string; solution: PreflopSolution } | null;
  showItsPlay: boolean;
  error: string | null;
  view: StudyView;
  filterText: string;
  sort: HandSort;
  cellFilter: CellFilter | null;
  flopAction: number | null;
  setupOpen: boolean;
  path: number[];
  trail: TrailStep[];
  currentDecision: PreflopDecision | null;
  /** The steps that lead to `currentDecision` (the trail may already name a newer line). */
  decisionTrail: TrailStep[];
  saves: SavedSolve[] | null;
  folder: string;
  dialogError: string | null;
  lastName: string;
  filing: "saving" | "opening" | null;
  savedTo: string | null;
  /** The saved-solves dialog, open to save (name field focused) or to open one. */
  savedDialog: { focusSave: boolean } | null;
  exported: string | null;
  tab: "study" | "train";
  /** The trainer's question, shown on the table beside it. */
  scene: Scene | null;
  /** Counts engine restarts, so the estimate is asked again of a new engine. */
  engineEpoch: number;
}

export const THREADS_KEY = "preflop-threads";
export const ENGINE_ADVICE = " Try lower textures, fewer players to a flop or a smaller stack.";

/** The stored thread count, 0 when absent or unreadable. */
export function storedThreads(): number {
  const text = readRaw(THREADS_KEY);
  const n = text === null || text.trim() === "" ? NaN : Number(text);
  return Number.isInteger(n) && n > 0 ? n : 0;
}

/** The count a thread entry asks for: at least 1, at most the cores. */
export const threadEntry = (value: number, cores: number): number => {
  const n = Math.round(value);
  return Math.max(1, Math.min(cores || 1, Number.isFinite(n) && n !== 0 ? n : 1));
};

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const samePath = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export const INITIAL: WorkspaceState = {
  settings: DEFAULT_SETTINGS,
  installed: 0,
  available: 0,
  cores: 0,
  threadCount: 0,
  estimateBytes: null,
  decisions: null,
  shape: null,
  estimateError: null,
  fitList: [],
  compactBytes: null,
  estimateFor: null,
  fitting: false,
  engineState: "starting",
  solved: null,
  lastStatus: null,
  warmName: null,
  classTable: null,
  imported: null,
  showImported: false,
  reading: false,
  compareWith: null,
  compared: null,
  comparedSave: null,
  showItsPlay: false,
  error: null,
  view: "hands",
  filterText: "",
  sort: "frequency",
  cellFilter: null,
  flopAction: null,
  setupOpen: true,
  path: [],
  trail: [],
  currentDecision: null,
  decisionTrail: [],
  saves: null,
  folder: "",
  dialogError: null,
  lastName: "",
  filing: null,
  savedTo: null,
  savedDialog: null,
  exported: null,
  tab: "study",
  scene: null,
  engineEpoch: 0,
};

/** The engine's solve as a decision source. */
export function engineSource(solved: Config, engine: PreflopEngine): EngineSource {
  const num = (v: unknown, f: number) => (typeof v === "number" && Number.isFinite(v) ? v : f);
  const players = num(solved.players, 2);
  const stack = num(solved.stack, 10_000);
  const ante = num(solved.ante, 0);
  const rake = (solved.rake ?? {}) as { percent?: number; cap?: number };
  return {
    kind: "engine",
    title: spotText(players, stack / 100, ante / 100),
    players,
    stack,
    ante,
    rake: { percent: num(rake.percent, 0), cap: num(rake.cap, 0) },
    decision: (line) => engine.decision(line),
    reachAt: (line) => engine.reach(line),
    line: (line) => engine.line(line),
  };
}

export function usePreflopWorkspace(engine: PreflopEngine = preflopEngine) {
  const [, redraw] = useState(0);
  const state = useRef<WorkspaceState>({ ...INITIAL, threadCount: storedThreads() });
  const set = (patch: Partial<WorkspaceState>) => {
    state.current = { ...state.current, ...patch };
    redraw((n) => n + 1);
  };
  const s = state.current;
  const running = useRef(false);
  const currentPath = useRef<number[]>([]);
  const currentSource = useRef<DecisionSource | null>(null);
  const estimateRun = useRef(0);

  const config = useMemo(() => buildConfig(s.settings), [s.settings]);
  // The checks drive the same game straight over the engine's stdin to weigh the page's share of the loop.
  useEffect(() => offerForAutomation("preflop", { engine, solving: () => ({ config: state.current.solved, threads: state.current.threadCount }) }), [engine]);
  const configText = useMemo(() => JSON.stringify(config), [config]);
  const problem = useMemo(() => settingsProblem(s.settings), [s.settings]);
  const importedOne = useMemo(
    () => (s.imported && s.classTable ? importedSource(s.imported.solution, s.classTable, s.imported.name) : null),
    [s.imported, s.classTable],
  );
  const engineOne = useMemo(() => (s.solved ? engineSource(s.solved, engine) : null), [s.solved, engine]);
  const source: DecisionSource | null = importedOne && s.showImported ? importedOne : engineOne;
  currentSource.current = source;
  const same = s.solved !== null && JSON.stringify(s.solved) === configText;
  const busy = s.engineState !== "idle";
  // Figures answer only for the settings they were asked for: from the first frame after a change until the engine
  // answers for the new ones, the memory is unknown, and a solve could ask for far more than the PC has.
  const fresh = s.estimateFor === configText;
  const estimateBytes = fresh ? s.estimateBytes : null;
  const decisions = fresh ? s.decisions : null;
  const shape = fresh ? s.shape : null;
  const fitList = fresh ? s.fitList : [];
  const compactBytes = fresh ? s.compactBytes : null;
  const estimateError = fresh ? s.estimateError : null;
  const tooBig = estimateBytes !== null && tooBigFor(estimateBytes, s.available);
  const fit = tooBig ? (fitList.find((f) => !tooBigFor(f.bytes, s.available)) ?? null) : null;
  const estimatePending = problem === null && estimateBytes === null && estimateError === null;
  const players = source?.players ?? s.settings.players;
  const stack = source?.stack ?? (config.stack as number);
  const ante = source?.ante ?? ((config.ante as number | undefined) ?? 0);
  const names = seatNames(players);
  const actions: ActionLook[] = (s.currentDecision?.labels ?? []).map((l) => describeAction(l, stack, ante));
  const filter = useMemo(() => compileFilter(s.filterText), [s.filterText]);
  const shown = useMemo(() => {
    const table = s.classTable;
    const cell = s.cellFilter;
    const test = filter.test;
    const board: number[] = [];
    return (c: number) => {
      if (cell && !cell.test(c)) return false;
      if (!test || !table) return true;
      return test(table.cards, 4 * c, 0, 0, board);
    };
  }, [s.classTable, s.cellFilter, filter]);

  // The trainer's filter: the typed one only, never the grid's cell.
  const filterOnly = useMemo(() => {
    const table = s.classTable;
    const test = filter.test;
    const board: number[] = [];
    return (c: number) => !test || !table || test(table.cards, 4 * c, 0, 0, board);
  }, [s.classTable, filter]);
  const actionLook = useMemo(() => (label: string) => describeAction(label, stack, ante), [stack, ante]);

  // ---- failures ----

  const restart = () => {
    void engine
      .start()
      .then(() => engine.threads(state.current.threadCount || 1))
      .then((n) => set({ threadCount: n, engineEpoch: state.current.engineEpoch + 1 }))
      .catch(() => {});
  };

  const failureRule = (e: unknown) => {
    running.current = false;
    const lost = e instanceof EngineFailure;
    set({ engineState: "idle", error: message(e) + (lost ? ENGINE_ADVICE : "") });
    if (lost) {
      set({ solved: null, currentDecision: null });
      restart();
    }
  };

  const failureReport = (e: unknown) => {
    if (e instanceof EngineFailure) failureRule(e);
    else set({ error: message(e) });
  };

  // ---- decisions and navigation ----

  const refresh = async (p: number[], inLoop = false) => {
    const src = currentSource.current;
    if (!src) return;
    const trail = state.current.trail;
    try {
      const d = await src.decision(p);
      if (currentSource.current === src && samePath(currentPath.current, p)) set({ currentDecision: d, decisionTrail: trail });
    } catch (e) {
      if (inLoop) throw e;
      failureReport(e);
    }
  };

  const goTo = (p: number[], trail: TrailStep[], load = true) => {
    currentPath.current = p;
    set({ path: p, trail, flopAction: null });
    if (load) void refresh(p);
  };

  const follow = (i: number) => {
    const d = state.current.currentDecision;
    if (!d || d.children[i] !== "decision") return;
    goTo([...state.current.path, i], [...state.current.trail, { player: d.player, label: d.labels[i] ?? "" }]);
  };

  const back = (k: number) => goTo(state.current.path.slice(0, k), state.current.trail.slice(0, k));

  const toggleFlop = (i: number) => set({ flopAction: state.current.flopAction === i ? null : i });

  // A new source starts from the top of the hand.
  const sourceSeen = useRef<DecisionSource | null>(null);
  useEffect(() => {
    if (sourceSeen.current === source) return;
    sourceSeen.current = source;
    // "Saved to …" told of the solve or range before; it says nothing of this one.
    set({ currentDecision: null, cellFilter: null, savedTo: null, exported: null });
    goTo([], [], source !== null && !(source.kind === "engine" && running.current));
  }, [source]);

  // ---- comparison ----

  // A solution on screen is not compared with itself.
  const compareWith = s.compareWith;
  const savedChoice = compareWith !== null && compareWith !== "imported" ? (s.saves ?? []).find((e) => e.name === compareWith.saved) ?? null : null;
  const compareValid =
    compareWith === "imported" ? s.imported !== null && source?.kind !== "imported" : compareWith !== null && savedChoice !== null;
  useEffect(() => {
    if (compareWith !== null && !compareValid) set({ compareWith: null, compared: null, comparedSave: null, showItsPlay: false });
  }, [compareWith, compareValid]);
  // A saved solve is read in ranges through the engine; an older read that finishes late is ignored.
  const readRun = useRef(0);
  useEffect(() => {
    const run = ++readRun.current;
    if (!savedChoice) return;
    readSavedSolve(folderFile(savedChoice, engine.readPart)).then(
      (solution) => run === readRun.current && set({ comparedSave: { name: savedChoice.name, solution } }),
      (e: unknown) => run === readRun.current && set({ compared: `That solve could not be read: ${message(e)}` }),
    );
  }, [savedChoice?.name, savedChoice?.bytes, savedChoice?.saved]);
  const compareRun = useRef(0);
  const otherSolution = !compareValid
    ? null
    : compareWith === "imported"
      ? (s.imported?.solution ?? null)
      : s.comparedSave !== null && s.comparedSave.name === savedChoice?.name
        ? s.comparedSave.solution
        : null;
  useEffect(() => {
    const run = ++compareRun.current;
    const d = state.current.currentDecision;
    const table = state.current.classTable;
    if (!otherSolution || !d || !table) {
      // A failed read of a saved solve keeps its sentence until the choice changes.
      if (state.current.compared !== null && !(savedChoice && typeof state.current.compared === "string")) set({ compared: null });
      return;
    }
    set({ compared: null });
    const here = { players, seat: names[d.player] ?? `Seat ${d.player + 1}` };
    compareAt(otherSolution, state.current.decisionTrail.map((t) => t.label), d.labels, table, here).then(
      (record) => run === compareRun.current && set({ compared: record }),
      (e: unknown) => run === compareRun.current && set({ compared: `That solve could not be read here: ${message(e)}` }),
    );
  }, [otherSolution, s.currentDecision, s.classTable, players]);

  const setCompare = (choice: CompareChoice) => set({ compareWith: choice, compared: null, comparedSave: null, showItsPlay: false });

  /**
   * The decision the views show: with the compared solve's play while "Show its play" is on, its overall
   * shares too, so every legend names the play its bars draw, as the toolbar's mix does.
   */
  const compared = typeof s.compared === "object" ? s.compared : null;
  const shownDecision =
    s.currentDecision && s.showItsPlay && compared
      ? { ...s.currentDecision, strategy: compared.strategy, overall: compared.overall, current: compared.overall, actionValues: null }
      : s.currentDecision;

  // ---- start ----

  useEffect(() => {
    let live = true;
    (async () => {
      try {
        await engine.start();
        const sys = await engine.system();
        set({ installed: sys.memoryBytes, available: spareForSolve(solveCapBytes(sys.memoryBytes), sys.freeMemoryBytes, 0), cores: sys.logicalCores });
        const stored = state.current.threadCount;
        const n = stored >= 1 && stored <= sys.logicalCores ? stored : sys.logicalCores;
        const threads = await engine.threads(n);
        const classTable = await engine.classes();
        if (!live) return;
        set({ threadCount: threads, classTable, engineState: "idle" });
      } catch (e) {
        if (live) set({ error: message(e) });
        return;
      }
      try {
        const listing = await engine.list();
        set({ saves: listing.solves, folder: listing.folder });
      } catch (e) {
        set({ dialogError: message(e) });
      }
    })();
    return () => {
      live = false;
      running.current = false;
    };
  }, [engine]);

  // ---- estimate and fit search ----

  // A fit search in flight, and the settings the fit figures were found for: each answers for one configuration.
  const fitRun = useRef(0);
  const fitFor = useRef<string | null>(null);
  const started = s.engineState !== "starting";
  useEffect(() => {
    if (!started) return;
    const run = ++estimateRun.current;
    ++fitRun.current;
    fitFor.current = null;
    const current = () => run === estimateRun.current;
    if (problem) {
      set({ estimateBytes: null, decisions: null, shape: null, estimateError: null, fitting: false });
      return;
    }
    // The figures of the settings before are no answer for these: they go until the new ones come.
    set({ estimateBytes: null, decisions: null, shape: null, estimateError: null, fitList: [], compactBytes: null, fitting: false });
    (async () => {
      try {
        const answer = await engine.estimate(config);
        if (!current()) return;
        set({ estimateError: null, estimateBytes: neededBytes(answer), shape: answer.shape ?? null, decisions: answer.decisions, estimateFor: configText });
      } catch (e) {
        if (!current()) return;
        set({ fitting: false, estimateBytes: null, decisions: null, estimateError: message(e), estimateFor: configText });
        // A lost engine is started again, and the estimate is asked again of the new one.
        if (e instanceof EngineFailure) failureRule(e);
      }
    })();
  }, [configText, problem, started, s.engineEpoch]);

  // Once the settings need more than is available (a new estimate, or less memory free at a new reading), the
  // smaller settings that would fit are looked for, once for these settings.
  useEffect(() => {
    if (!tooBig || fitFor.current === configText) return;
    fitFor.current = configText;
    const run = ++fitRun.current;
    const current = () => run === fitRun.current;
    set({ fitting: true });
    (async () => {
      try {
        let compactBytes: number | null = null;
        const players = config.players as number;
        if (players > 2 && config.precision !== "compact") {
          compactBytes = neededBytes(await engine.estimate({ ...config, precision: "compact" }));
          if (!current()) return;
        }
        const post = config.postflop as Record<string, unknown>;
        const fitList: { cap: number; bytes: number }[] = [];
        const top = typeof post.multiwayCap === "number" ? post.multiwayCap : players;
        for (let c = top - 1; c >= 2; c--) {
          const bytes = neededBytes(await engine.estimate({ ...config, postflop: { ...post, multiwayCap: c } }));
          if (!current()) return;
          fitList.push({ cap: c, bytes });
        }
        set({ fitList, compactBytes, fitting: false });
      } catch (e) {
        if (!current()) return;
        fitFor.current = null;
        set({ fitting: false });
        if (e instanceof EngineFailure) failureRule(e);
      }
    })();
  }, [tooBig, configText]);

  // What the machine has available changes as other programs come and go: it is read again when the setup opens,
  // so that its line and Solve answer for now.
  const readAvailable = async (): Promise<number> => {
    const sys = await engine.system();
    const w = state.current;
    const held = w.solved !== null ? (w.lastStatus?.memoryBytes ?? 0) : 0;
    const available = spareForSolve(solveCapBytes(sys.memoryBytes), sys.freeMemoryBytes, held);
    set({ available, installed: sys.memoryBytes });
    return available;
  };
  useEffect(() => {
    if (!s.setupOpen || !started) return;
    readAvailable().catch((e: unknown) => {
      if (e instanceof EngineFailure) failureRule(e);
    });
  }, [s.setupOpen, started]);

  // ---- solving ----

  const solve = async (from?: SavedSolve) => {
    const w = state.current;
    const wanted = buildConfig(w.settings);
    const wantedText = JSON.stringify(wanted);
    const sameNow = w.solved !== null && JSON.stringify(w.solved) === wantedText;
    try {
      if (from || !sameNow) {
        // What is available is read again now: memory freed since the setup opened counts, and a solve that no
        // longer fits is not started; the setup stays open on its line.
        const need = w.estimateFor === wantedText ? w.estimateBytes : null;
        const available = await readAvailable();
        if (need !== null && tooBigFor(need, available)) {
          set({ setupOpen: true });
          return;
        }
      }
      set({ error: null, setupOpen: false, savedDialog: null, showImported: false });
      if (from || !sameNow) {
        set({ engineState: "building", currentDecision: null });
        await engine.create(wanted);
        let warmName: string | null = null;
        if (from) {
          await engine.warm(from.name);
          warmName = from.name;
        }
        set({ warmName, lastStatus: null, lastName: "", solved: wanted, cellFilter: null });
        currentSource.current = engineSource(wanted, engine);
        // The first slice brings the first decision.
        goTo([], [], false);
      }
      running.current = true;
      set({ engineState: "solving" });
      while (running.current) {
        const status = await engine.iterate(1000);
        set({ lastStatus: status });
        if (currentSource.current?.kind === "engine") await refresh(currentPath.current, true);
      }
      set({ engineState: "idle" });
    } catch (e) {
      failureRule(e);
    }
  };

  const stop = () => {
    if (!running.current) return;
    running.current = false;
    set({ engineState: "stopping" });
  };

  const resetAverage = async () => {
    try {
      await engine.resetAverage();
      set({ lastStatus: await engine.status() });
      await refresh(state.current.path);
    } catch (e) {
      failureReport(e);
    }
  };

  const setThreads = async (value: number) => {
    const n = threadEntry(value, state.current.cores);
    try {
      const threads = await engine.threads(n);
      set({ threadCount: threads });
      writeRaw(THREADS_KEY, String(n));
    } catch (e) {
      if (e instanceof EngineFailure) failureRule(e);
    }
  };

  const change = (patch: Partial<PreflopSettings>) => set({ settings: { ...state.current.settings, ...patch } });

  // ---- saved solves ----

  const readList = async () => {
    const listing = await engine.list();
    set({ saves: listing.solves, folder: listing.folder });
  };

  const saveSolve = async (name: string) => {
    set({ dialogError: null, filing: "saving", savedTo: null });
    try {
      const entry = await engine.save(name);
      set({ lastName: name });
      await readList();
      set({ savedTo: entry.file });
    } catch (e) {
      if (e instanceof EngineFailure) failureRule(e);
      set({ dialogError: message(e) });
    } finally {
      set({ filing: null });
    }
  };

  const openSaved = async (entry: SavedSolve) => {
    set({ dialogError: null, error: null, filing: "opening", currentDecision: null });
    try {
      let answer: Awaited<ReturnType<typeof engine.open>>;
      try {
        answer = await engine.open(entry.name);
      } catch (e) {
        // The solve's settings name a flop table: the engine reads it only once
        // the player has chosen that file here.
        const table = e instanceof EngineFailure ? null : flopTableToChoose(message(e));
        if (table === null) throw e;
        const files = globalThis.quorvantaFiles ?? { chooseOpenFile };
        const chosen = await files.chooseOpenFile();
        if (chosen === null) throw e;
        answer = await engine.open(entry.name, chosen);
      }
      const settings = readSettings(answer.spot);
      const solved = buildConfig(settings);
      currentSource.current = engineSource(solved, engine);
      // The new solve becomes the source, which starts the study from the top of the hand.
      set({ settings, showImported: false, lastStatus: answer.status, warmName: null, lastName: entry.name, solved, cellFilter: null, savedDialog: null, setupOpen: false });
    } catch (e) {
      set({ solved: null, dialogError: message(e) });
      if (e instanceof EngineFailure) failureRule(e);
    } finally {
      set({ filing: null });
    }
  };

  const deleteSaved = async (entry: SavedSolve) => {
    try {
      await engine.remove(entry.name);
      if (state.current.savedTo === entry.file) set({ savedTo: null });
      const c = state.current.compareWith;
      if (c !== null && c !== "imported" && c.saved === entry.name) setCompare(null);
      await readList();
    } catch (e) {
      set({ dialogError: message(e) });
      if (e instanceof EngineFailure) failureRule(e);
    }
  };

  const changeFolder = async () => {
    set({ dialogError: null });
    try {
      const chosen = await engine.chooseFolder(state.current.folder);
      if (chosen === null) return;
      const listing = await engine.setFolder(chosen);
      set({ saves: listing.solves, folder: listing.folder, savedTo: null });
    } catch (e) {
      set({ dialogError: message(e) });
      if (e instanceof EngineFailure) failureRule(e);
    }
  };

  // ---- MonkerSolver saves ----

  const openMonker = async () => {
    set({ error: null, reading: true });
    try {
      // The host's file services as the page finds them (a test may stand in for the dialog).
      const files = globalThis.quorvantaFiles ?? { chooseOpenFile };
      const path = await files.chooseOpenFile({ title: "Open a MonkerSolver preflop save", name: "MonkerSolver save", extensions: ["mkr"] });
      if (path === null) return;
      const solution = await readMonkerSave(hostFileBlob(path, await fileSize(path)));
      if (!state.current.classTable) set({ classTable: await engine.classes() });
      set({ imported: { name: path.slice(folderOf(path).length), solution }, showImported: true, setupOpen: false, compareWith: null, compared: null, showItsPlay: false, tab: "study" });
    } catch (e) {
      if (e instanceof EngineFailure) failureRule(e);
      else set({ error: `That save could not be read: ${message(e)}` });
    } finally {
      set({ reading: false });
    }
  };

  // ---- export ----

  const exportRange = async (format: ClassRangeFormat, action: number | null) => {
    const w = state.current;
    const d = w.currentDecision;
    const table = w.classTable;
    if (!d || !table) return;
    const C = table.count;
    const weights = new Float32Array(C);
    for (let c = 0; c < C; c++) weights[c] = (d.reach[c] ?? 0) * (action === null ? 1 : (d.strategy[action * C + c] ?? 0));
    const values = action !== null && d.actionValues ? d.actionValues.subarray(action * C, (action + 1) * C) : d.values;
    const steps = w.decisionTrail.map((t) => `${names[t.player] ?? ""} ${describeAction(t.label, stack, ante).text}`);
    const last = action === null ? `${names[d.player] ?? ""} range` : `${names[d.player] ?? ""} ${actions[action]?.text ?? ""}`;
    const name = [...steps, last].join(", ").replace(/[\\/:*?"<>|]/g, "");
    try {
      const path = await saveClassRange(format, name, weights, format === "csv" ? values : null);
      if (path !== null) set({ exported: `Saved to ${path}` });
    } catch (e) {
      failureReport(e);
    }
  };

  return {
    ...s,
    estimateBytes,
    decisions,
    shape,
    fitList,
    compactBytes,
    estimateError,
    config,
    problem,
    source,
    same,
    busy,
    tooBig,
    estimatePending,
    fit,
    players,
    stack,
    ante,
    names,
    actions,
    actionLook,
    filter,
    shown,
    filterOnly,
    set,
    change,
    solve,
    stop,
    resetAverage,
    setThreads,
    follow,
    back,
    goTo,
    toggleFlop,
    exportRange,
    openMonker,
    setCompare,
    shownDecision,
    saveSolve,
    openSaved,
    deleteSaved,
    changeFolder,
  };
}

export type PreflopWorkspace = ReturnType<typeof usePreflopWorkspace>;
