// The Postflop workspace's one store: the draft, the solve on screen, its
// progress and node, the path through the tree, and the heads-up client. The
// client is made on mount, on every thread change and after every crash (the
// one it replaces disposed); on the page's first start with no stored spot
// it builds and solves the example.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { noteView, offerForAutomation } from "../automation";
import { exampleSpot } from "../core/example";
import type { EvUnit } from "../core/formats";
import { handOnEdits } from "../core/pendingEdits";
import {
  buildSpot, defaultDraft, draftInDatabase, loadDatabaseDraft, loadDraft, storeDraft, type Draft, type SpotDescription,
} from "../core/spot";
import { readStored, removeStored, writeStored } from "../core/storage";
import { SolverClient, SolverError } from "../solver/client";
import type { ThreeWayClient } from "../threeway/client";
import { blankProgress, type BaselineLink, type BaselineView, type Built, type NodeRecord, type Path, type Profile, type Progress } from "../solver/protocol";
import { LOCK_FAILED } from "./locks/lockRules";
import { readProfiles, type LockClient } from "./locks/locking";
import { readPresets, withSeatNames, writePresets, type SizePreset } from "./setup";
import { seatNames } from "../threeway/seats";
import { actionInfos, dealtText, readMeta, samePath, type TrailStep } from "./node";
import { boardKey, firstDealt, isTurnOf, turnDraft, turnLine } from "./exactTurn";
import { iterationsText, type StopSeen, type Working } from "./status";
import { watchedValue, watchNotes, type WatchedValue } from "./stopping";
import { useSpotEstimate, type SetupEstimate } from "./spotEstimate";
import { fileNameOf } from "./files";
import type { BaselineFile } from "./solveFlows";
import { advanceTransfer, describeTransfer, FINISHED_BAR_MS, finishTransfer, startTransfer, transferStore, type TransferStore, type TransferView } from "./transferBar";
import { cancelTransfer, dropKept, isCancelled, newTransferId, readAhead, watchTransfer, type SolveSource } from "../transport/transfers";
import { keptLabel, roundingGroups, type Baseline, type Units } from "./compare/compare";
import { playerNames } from "../core/cards";

/** The stored thread setting: a whole number, at least 0; unreadable or absent is 0 (automatic). */
export function threadSetting(): number {
  const n = Math.round(Number(readStored("threads.v1") ?? 0));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export function writeThreadSetting(n: number): void {
  if (n > 0) writeStored("threads.v1", String(n));
  else removeStored("threads.v1");
}

export const readEvUnit = (): EvUnit => (readStored("evunit.v1") === "pot" ? "pot" : "mchip");

/** A three-player save beside a two-player spot: the two cannot be matched. */
export const THREE_PLAYER_BASELINE = "It is a solve for three players; a two-player spot can only be set beside another two-player one.";

/** What the workspace asks of whichever client serves the spot. */
type Served = Pick<SolverClient, "view" | "stop" | "measure" | "resetAverage" | "onProgress" | "onCrash"> & {
  build(config: SpotDescription): Promise<Built>;
  /**
   * `moved`: the engine holds the solve (the three-way client then still asks what it needs to show it, and tells
   * `moved` again after each of those `of` steps).
   */
  load(config: SpotDescription, bytes: Uint8Array | SolveSource, elapsedMs: number, transfer?: number, moved?: (done: number, of: number) => void): Promise<Built>;
  solve(options: { maxIterations: number; targetPct: number; pot: number }): void;
  /** `transfer` names the desktop program's moves of the bytes (heads-up only), for their progress. */
  keepBaseline(link?: BaselineLink | null, transfer?: number): Promise<Built>;
  baselineFromSave(config: SpotDescription, bytes: Uint8Array | SolveSource, link?: BaselineLink | null, transfer?: number): Promise<Built>;
  baselineView(path: Path): Promise<BaselineView>;
  clearBaseline(): void;
  equity(path: Path, onStep?: (done: number, of: number) => void): Promise<Float32Array[]>;
  /** Only a client that works equity out in steps can end one under way. */
  stopEquity?: () => void;
} & LockClient;

let firstClientMade = false;

/** Marks on the page's timeline for the cold-start figures. */
const mark = (name: string) => performance.mark?.(`quorvanta:${name}`);
// A three-player open's bar: the file's bytes fill this much of it, the requests that describe the solve the rest
// (each a fraction of a second, a second or more on a loaded machine, where a bar at its end would stand still):
// five of them, each more than a whole per cent of the bar after an open's header share, so each moves its figure.
const DESCRIBED_AFTER_BYTES = 0.93;
// The share of an open's bar that reading the file's header fills; the step that follows fills the rest. By time,
// not bytes: a three-player header of megabytes of ranges took 3 of the 16 s an open of 1.8 GB took.
const HEADER_SHARE = 0.2;
// The share of a save's bar that the page's own steps fill before the engine or the desktop program counts the
// file's bytes: the header written aside (half of it), then handed over with the request. A three-player header of
// megabytes of ranges took 0.2 s and 0.4 s on a loaded machine, and the bar stood at 0 % through both.
const SAVE_HEADER_SHARE = 0.02;
// Before a running solve's first record: any record then starts the clock.
const NO_CLOCK = { elapsedMs: -1, at: 0, iteration: -1, shownMs: 0 };

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export type Tab = "study" | "guide";

export interface Nav {
  path: Path;
  trail: TrailStep[];
}
const ROOT: Nav = { path: [], trail: [] };

/** A flop solve kept while one of its turns is solved by itself. */
export interface TurnPair {
  flopDraft: Draft;
  flopConfig: SpotDescription;
  /** The flop solve's snapshot, in a file the desktop program keeps (never in the page). */
  flopKept: number;
  elapsedMs: number;
  nav: Nav;
  /** The trail up to and including the turn card, in words. */
  line: string;
  turnPath: Path;
  /** The board the turn was solved on: a build on another board forgets the pair. */
  turnBoard: string;
  turnPot: number;
  turnStack: number;
}

/** A solve on its way between the engine and a file: what it is, how far, and its cancel while it can be. */
export type { TransferView } from "./transferBar";

export interface HeadsUp {
  draft: Draft | null;
  /** The draft is the example spot, loaded at first start. */
  fromExample: boolean;
  solvedDraft: Draft | null;
  solvedConfig: SpotDescription | null;
  built: Built | null;
  building: boolean;
  progress: Progress | null;
  /** Between Stop and the solve's word that it stopped: what the engine is finishing, and how far it is. */
  stopping: StopSeen | null;
  /** While a solve runs: the request the engine is on, from its notes, with the solving time at that note. */
  readonly working: Working | null;
  /** The same, for the status bar to listen to: it changes several times a second, and only the bar redraws. */
  workingStore: WatchedValue<Working | null>;
  iterationTarget: number | null;
  setupError: string | null;
  stepError: string | null;
  viewError: string | null;
  turnBuckets: { message: string; size: number } | null;
  setupOpen: boolean;
  /** The heads-up spot's memory need while the setup is open; null for three players. */
  estimate: SetupEstimate | null;
  /** Sizes the spot again with the machine's free memory read anew (Solve on a spot that did not fit). */
  recheckEstimate: () => Promise<SetupEstimate | null>;
  threads: number;
  /** Logical cores as the client counts them. */
  cores: number;
  nav: Nav;
  node: NodeRecord | null;
  /** The node on screen is the one of the current path. */
  settled: boolean;
  evUnit: EvUnit;
  presets: SizePreset[];
  tab: Tab;
  filter: string;
  stop(): void;
  buildAndSolve(draft: Draft): Promise<boolean>;
  /**
   * Counts the drafts that replaced the setup as a whole (the example, an opened solve, a batch flop, an exact
   * turn): none of them is an edit of a saved spot the player opened.
   */
  draftsReplaced: number;
  replaceDraft(draft: Draft): void;
  /**
   * The solve on screen holds work that no file holds: it was built here, or solved, locked or profiled since it
   * was last saved or opened. A step that replaces it asks first.
   */
  unsavedWork: boolean;
  /** Solves the setup as its fields show it, with the edits a range box still holds back. */
  solveSetup(): Promise<boolean>;
  solveExample(): Promise<boolean>;
  rebuildInBuckets(): Promise<boolean>;
  keepSolving(targetPct?: number): void;
  measure(): void;
  resetAverage(): void;
  /** Opens a solve from bytes in the page (a batch's, an import's) or where it lies in its file. */
  /** `iterationTarget`: the iteration count the solve was run to, when known (a batch's flops), so that it reads "Finished". */
  openSolve(draft: Draft, config: SpotDescription, body: Uint8Array | SolveSource, elapsedMs: number, name: string, iterationTarget?: number | null): Promise<boolean>;
  /**
   * The header bytes, then the solve on screen (study-only when compact), written to the path by the
   * desktop program or the three-way engine; false when the user cancelled it (the file as it was).
   */
  saveTo(path: string, header: Uint8Array, compact: boolean): Promise<boolean>;
  /** Reads a saved solve's body through once, with progress; false when the user cancelled it. */
  readAhead(path: string, offset: number, name: string): Promise<boolean>;
  /** A save or open on its way, and the line a finished or cancelled one leaves. */
  /** The bar's view now; `transferBar` says when it changes (the workspace is not drawn again for it). */
  transfer: TransferView | null;
  transferBar: TransferStore;
  fileNote: string | null;
  /** Takes down `fileNote`: a new save is under way, though its bar waits for the file's header. */
  clearFileNote(): void;
  /** Says a file was written (an export, a report): it takes the place of any earlier file's note. */
  noteFile(text: string): void;
  /** Says that the draft could not be kept for the next start (the browser's storage is full). */
  draftNote: string | null;
  /** Keeps the draft for the next start ("Solve my last spot"); a failure shows as `draftNote`. */
  keepDraft(draft: Draft): void;
  /** A three-player solve can be built, saved and opened. */
  threePlayers: boolean;
  /** A MonkerSolver turn save read by the engine: its spot, iteration count and snapshot. */
  /**
   * The open's bar from the moment a file is chosen, while the page reads its header; null takes it down. What it
   * returns moves the bar with the header's bytes read.
   */
  openingFile(name: string | null): ((done: number, of: number) => void) | undefined;
  /**
   * The save's bar from the moment a path is chosen, while the page writes the header; null takes it down. What it
   * returns moves the bar once the header is written.
   */
  savingFile(name: string | null): (() => void) | undefined;
  readMonker(file: Uint8Array): Promise<{ config: SpotDescription; iterations: number; snapshot: Uint8Array }>;
  /** A line under the study area about where the solve on screen came from. */
  note: string | null;
  setNote(text: string | null): void;
  setStepError(text: string | null): void;
  turnPair: TurnPair | null;
  /** What the exact-turn round trip is doing, while it runs. */
  pairBusy: string | null;
  solveTurnExactly(): Promise<void>;
  /** Back to the flop solve, with the exact turn as the baseline when comparing. */
  backToFlop(compare?: boolean): Promise<void>;
  /** The flop solve the turn on screen came from, set beside it as the baseline. */
  compareWithFlop(): Promise<void>;
  /** The solve kept for comparing, what keeping it is doing and why it failed. */
  baseline: Baseline | null;
  baselineBusy: string | null;
  baselineError: string | null;
  /** Counts up whenever a step asks for the Compare view to be shown. */
  compareAsked: number;
  keepBaseline(): Promise<boolean>;
  /** A saved solve as the baseline; the loader hands the file's body to the client. */
  baselineFromFile(name: string, config: SpotDescription, iteration: number, file: BaselineFile): Promise<boolean>;
  clearBaseline(): void;
  baselineView(path: Path): Promise<BaselineView>;
  /** Rounds every hand's play at the node on screen, locks it and solves on, after keeping the baseline. */
  roundHere(units: Units): Promise<void>;
  editDraft(draft: Draft): void;
  setSetupOpen(open: boolean): void;
  setThreads(n: number): void;
  play(index: number): void;
  deal(card: number): void;
  jump(steps: number): void;
  /** Moves to a line whose trail is already known: a saved drill, a step of a followed hand. */
  goTo(nav: Nav): void;
  setEvUnit(unit: EvUnit): void;
  setPresets(list: SizePreset[]): void;
  setTab(tab: Tab): void;
  setFilter(text: string): void;
  /** Every player's equity per hand at the path's node, against the other range over every run-out. */
  equity(path: Path, onStep?: (done: number, of: number) => void): Promise<Float32Array[]>;
  /** Ends the equity under way when the solve on screen works it out in steps (three players); else null. */
  stopEquity: (() => void) | null;
  /** The number of locked decisions of the solve on screen. */
  locks: number;
  /** One play profile or none per seat. */
  profiles: (Profile | null)[];
  /** A change of locks or profiles sent to the solve's client; `after` runs once it is taken. */
  changeLocks(send: (c: LockClient) => Promise<number>, after?: () => void): Promise<void>;
  setProfiles(profiles: (Profile | null)[]): void;
  /** The run-out report at a chance node, as the client answers it (read by the Run-outs view). */
  runouts(path: Path): Promise<unknown>;
  /** The node at a path of the solve on screen, read without going there. */
  view(path: Path): Promise<NodeRecord>;
  /**
   * A batch takes the heads-up client: the solve on screen goes, the draft is
   * stored, and until `endBatch` the client's progress and crash go to `tap`.
   */
  beginBatch(tap: BatchTap, draft: Draft): SolverClient | null;
  endBatch(tap: BatchTap): void;
}

/** What a running batch hears from the workspace. */
export interface BatchTap {
  progress(p: Progress): void;
  crashed(message: string): void;
  stop(): void;
}

/** How long after an edit the setup is kept for the next start. */
export const DRAFT_KEEP_MS = 400;

export function useHeadsUp(
  createClient: (threads: number) => SolverClient = (t) => new SolverClient(t),
  threeWay: ThreeWayClient | null = null,
): HeadsUp {
  const [draft, setDraft] = useState<Draft | null>(() => loadDraft());
  const [draftNote, setDraftNote] = useState<string | null>(null);
  // The newest draft, also between an edit and its render: the page may be closed in that moment.
  const latestDraft = useRef(draft);
  latestDraft.current = draft;
  const keptDraft = useRef(draft);
  const editDraft = (next: Draft) => {
    latestDraft.current = next;
    setDraft(next);
  };
  const [draftsReplaced, setDraftsReplaced] = useState(0);
  // A build's refusal speaks of the spot it was asked for: a spot that takes the setup's place starts without it.
  const replaceDraft = (next: Draft) => {
    editDraft(next);
    setDraftsReplaced((n) => n + 1);
    setSetupError(null);
  };
  const keepDraft = (next: Draft) => {
    keptDraft.current = next;
    storeDraft(next).then(
      () => setDraftNote(null),
      (e: unknown) => setDraftNote(messageOf(e)),
    );
  };
  // A draft too large for local storage is read from the database after the first render; anything the
  // player chose meanwhile stands.
  useEffect(() => {
    if (!draftInDatabase()) return;
    loadDatabaseDraft().then(
      (stored) => {
        if (latestDraft.current !== null) return;
        keptDraft.current = stored;
        editDraft(stored);
      },
      (e: unknown) => {
        // The default spot stands in without replacing what is stored: the database may answer next time.
        if (latestDraft.current === null) {
          const standIn = defaultDraft();
          keptDraft.current = standIn;
          editDraft(standIn);
        }
        setDraftNote(messageOf(e));
      },
    );
  }, []);
  // The setup as edited is kept for the next start a moment after each change, so a handed-over spot or a
  // long range survives a restart before it is solved. A large draft's database write needs that moment: one
  // started while the page is going does not land (measured in the window).
  useEffect(() => {
    if (!draft || draft === keptDraft.current) return;
    const timer = setTimeout(() => {
      if (latestDraft.current === draft) keepDraft(draft);
    }, DRAFT_KEEP_MS);
    return () => clearTimeout(timer);
  }, [draft]);
  // Hidden or closed, the page keeps the setup as it stands at once, with a range box's last keystrokes.
  useEffect(() => {
    const keepNow = () => {
      handOnEdits();
      const now = latestDraft.current;
      if (now && now !== keptDraft.current) keepDraft(now);
    };
    const hidden = () => {
      if (document.visibilityState === "hidden") keepNow();
    };
    window.addEventListener("pagehide", keepNow);
    document.addEventListener("visibilitychange", hidden);
    return () => {
      window.removeEventListener("pagehide", keepNow);
      document.removeEventListener("visibilitychange", hidden);
    };
  }, []);
  const [fromExample, setFromExample] = useState(false);
  const [solvedDraft, setSolvedDraft] = useState<Draft | null>(null);
  const [solvedConfig, setSolvedConfig] = useState<SpotDescription | null>(null);
  const [built, setBuilt] = useState<Built | null>(null);
  const [building, setBuilding] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [stopping, setStopping] = useState<StopSeen | null>(null);
  const workingStore = useMemo(() => watchedValue<Working | null>(null), []);
  const setWorking = workingStore.set;
  // What the notes said last of the running request; a check is taken to run once the iteration's request is over
  // with no record yet (the worker checks right after it), and until its first note its own time is shown.
  const seenNow = useRef<{ on: "iteration" | "check"; done: number; total: number; quietAt: number } | null>(null);
  // One watch of the engine's notes while a solve runs: the bar reads it, and after Stop the stopping text does.
  const notesWatch = useRef<{ id: number; end: () => void } | null>(null);
  const stopAsked = useRef(false);
  // The solving time of the last progress record of the running solve and when it came: the worker sends none
  // while an iteration runs, which begins as the record comes, so a noted iteration's time runs on from there.
  // `shownMs` keeps what the bar showed, so a later figure never reads less.
  const clock = useRef({ ...NO_CLOCK });
  const publishWorking = () => {
    const s = seenNow.current;
    if (!s || stopAsked.current) return;
    const c = clock.current;
    const now = performance.now();
    // A check is not solving time: it stands at the last figure while the check's own figure moves. Between two
    // looks the iteration is taken to run on, as the last look said.
    if (s.on === "iteration") c.shownMs = Math.max(c.shownMs, c.elapsedMs + now - c.at);
    setWorking({ on: s.on, done: s.done, total: s.total, iteration: c.iteration, solvingMs: Math.max(c.shownMs, c.elapsedMs),
      checkMs: s.on === "check" && s.quietAt > 0 ? now - s.quietAt : null });
  };
  const watchRunning = (id: number) => {
    if (notesWatch.current?.id === id) return;
    notesWatch.current?.end();
    const end = watchNotes(id, (seen) => {
      if (notesWatch.current?.id !== id) return;
      if (stopAsked.current) {
        setStopping(seen);
        return;
      }
      if (seen.on === null) return;
      // A check keeps the moment it was seen to begin.
      const began = seen.on === "check" && seenNow.current?.on === "check" ? seenNow.current.quietAt : 0;
      seenNow.current = { on: seen.on, done: seen.done, total: seen.total, quietAt: began };
      publishWorking();
    }, undefined, undefined, () => {
      if (notesWatch.current?.id !== id || stopAsked.current || seenNow.current?.on !== "iteration") return;
      seenNow.current = { on: "check", done: 0, total: 0, quietAt: performance.now() };
      publishWorking();
    });
    // The time moves between the looks too, which a loaded machine answers seconds apart.
    const ticker = setInterval(publishWorking, 250);
    notesWatch.current = {
      id,
      end: () => {
        end();
        clearInterval(ticker);
      },
    };
  };
  const endStopping = () => {
    notesWatch.current?.end();
    notesWatch.current = null;
    stopAsked.current = false;
    clock.current = { ...NO_CLOCK };
    seenNow.current = null;
    setWorking(null);
    setStopping(null);
  };
  useEffect(() => () => notesWatch.current?.end(), []);
  const [iterationTarget, setIterationTarget] = useState<number | null>(null);
  const [setupError, setSetupError] = useState<string | null>(null);
  const [stepError, setStepError] = useState<string | null>(null);
  const [viewError, setViewError] = useState<string | null>(null);
  const [turnBuckets, setTurnBuckets] = useState<{ message: string; size: number } | null>(null);
  const [setupOpen, setSetupOpen] = useState(false);
  const [threads, setThreadsState] = useState(threadSetting);
  const [restarts, setRestarts] = useState(0);
  const [nav, setNav] = useState<Nav>(ROOT);
  const [node, setNode] = useState<NodeRecord | null>(null);
  const [evUnit, setEvUnitState] = useState<EvUnit>(readEvUnit);
  const [presets, setPresetsState] = useState<SizePreset[]>(readPresets);
  const [tab, setTab] = useState<Tab>("study");
  const [filter, setFilter] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const [turnPair, setTurnPairState] = useState<TurnPair | null>(null);
  const [pairBusy, setPairBusy] = useState<string | null>(null);
  const [locks, setLocks] = useState(0);
  // The solve on screen as it was last saved or opened: its build, iteration count and lock count.
  const [savedMark, setSavedMark] = useState<{ built: Built; iteration: number; locks: number } | null>(null);
  const [profiles, setProfiles] = useState<(Profile | null)[]>([]);
  const pairRef = useRef<TurnPair | null>(null);
  const [baseline, setBaseline] = useState<Baseline | null>(null);
  const [baselineBusy, setBaselineBusy] = useState<string | null>(null);
  const [baselineError, setBaselineError] = useState<string | null>(null);
  const [compareAsked, setCompareAsked] = useState(0);
  const forgetBaseline = () => {
    setBaseline(null);
    setBaselineError(null);
  };
  // The kept flop solve that "Back to the flop solve" is opening: not dropped with its pair until that is done.
  const openingKept = useRef(0);
  const setTurnPair = (pair: TurnPair | null) => {
    const old = pairRef.current;
    if (old && old !== pair && old.flopKept !== openingKept.current) void dropKept(old.flopKept).catch(() => {});
    pairRef.current = pair;
    setTurnPairState(pair);
  };
  const bar = useMemo(transferStore, []);
  const setTransfer = bar.set;
  // The id of the step whose bar is on screen: a finished bar goes only if no later step has put up its own.
  const barStep = useRef(0);
  const [fileNote, setFileNote] = useState<string | null>(null);
  const openingBar = useRef(0);
  const openingFile = (name: string | null) => {
    if (name === null) {
      if (barStep.current === openingBar.current) setTransfer(null);
      return undefined;
    }
    // A page-only step: no engine or desktop program reports under this id, and the open's own step replaces it.
    const id = newTransferId();
    openingBar.current = id;
    barStep.current = id;
    setFileNote(null);
    // Its own step, the header's share read: no megabytes, which would read as the file's. It is the first share of
    // the open's one bar, which the next step (the body read, or the solver's open) takes on from where it stands.
    setTransfer(startTransfer(`Reading the header of ${name}`, 1, null));
    return (done: number, of: number) => {
      const fraction = HEADER_SHARE * (of > 0 ? Math.min(1, done / of) : 0);
      if (barStep.current === id) setTransfer((t) => t && { ...t, fraction: Math.max(t.fraction, fraction) });
    };
  };
  const savingBar = useRef(0);
  const savingFile = (name: string | null) => {
    if (name === null) {
      if (barStep.current === savingBar.current) setTransfer(null);
      return undefined;
    }
    // A page-only step, as the open's header read: the save's own step puts up the same label and goes on from
    // where this one stands, its bytes filling the bar after the header's share.
    const id = newTransferId();
    savingBar.current = id;
    barStep.current = id;
    setFileNote(null);
    setTransfer(startTransfer(`Saving ${name}`, 1, null));
    return () => {
      if (barStep.current === id) setTransfer((t) => t && { ...t, fraction: Math.max(t.fraction, SAVE_HEADER_SHARE / 2) });
    };
  };
  /** Where the open's bar stands when its header step is on screen, for the next step to go on from; else 0. */
  const openBarShare = () => (barStep.current === openingBar.current ? (bar.get()?.fraction ?? 0) : 0);
  /** The save's header share and where its bar stands, when its header step is on screen; else nothing of either. */
  const saveBarShare = (): [number, number] =>
    barStep.current === savingBar.current ? [SAVE_HEADER_SHARE, bar.get()?.fraction ?? 0] : [0, 0];
  /**
   * Runs a transfer with its progress on screen from the first moment; `cancellable` offers a Cancel, `parts` is
   * how many moves `run` makes under its id (one bar for them all).
   */
  const withProgress = async <T,>(label: string, cancellable: boolean, run: (id: number, moved: (done?: number, of?: number) => void) => Promise<T>,
    parts = 1, headBytes = 0, bytesShare = 1, from = 0, at = from): Promise<T> => {
    const id = newTransferId();
    setFileNote(null);
    const cancel = () => {
      void cancelTransfer(id).catch(() => {});
      setTransfer((t) => t && { ...t, label: "Cancelling…", cancel: null });
    };
    barStep.current = id;
    setTransfer(startTransfer(label, parts, cancellable ? cancel : null, headBytes, bytesShare, from, at));
    const stop = watchTransfer(id, (p) => setTransfer((t) => t && advanceTransfer(t, p)));
    // A step whose bytes have all moved while it goes on asking (an open's description of the solve) shows its end
    // then: the desktop program forgets the move with its answer, often before a poll has seen its last figure.
    // With the steps that follow (`of` of them, `done` done), the rest of the bar moves with each.
    const moved = (done = 0, of = 0) => {
      stop();
      if (done === 0) mark("solve-moved");
      if (barStep.current === id) setTransfer((t) => t && (of > 0 ? describeTransfer(t, done, of) : finishTransfer(t)));
    };
    let ended = false;
    try {
      const result = await run(id, moved);
      ended = true;
      return result;
    } finally {
      stop();
      if (!ended) {
        if (barStep.current === id) setTransfer(null);
      } else {
        // The polls see the step every 120 ms or so, so its last figure may be well short of its end: the bar
        // shows the end before it goes.
        setTransfer((t) => t && finishTransfer(t));
        setTimeout(() => {
          if (barStep.current === id) setTransfer(null);
        }, FINISHED_BAR_MS);
      }
    }
  };
  const client = useRef<SolverClient | null>(null);
  const batchTap = useRef<BatchTap | null>(null);
  // The client of the solve on screen: the heads-up one, or the three-way one for three players.
  const served = useRef<Served | null>(null);
  const clientFor = (d: Draft): Served | null => (d.players === 3 && threeWay ? threeWay : client.current);
  // Without a three-way client a three-player draft is kept as it is but built as the two players'.
  const asServed = (d: Draft): Draft => (threeWay || d.players !== 3 ? d : { ...d, players: 2 });

  const servedDraft = useMemo(() => (draft ? asServed(draft) : null), [draft, threeWay]);
  const servedNames = useMemo(() => seatNames(servedDraft), [servedDraft]);
  const { estimate, recheck: recheckEstimate } = useSpotEstimate(client, servedDraft, setupOpen, `${restarts}/${threads}`, threeWay, servedNames);

  // What the progress handler and the view answers read without re-rendering.
  const live = useRef({ nav: ROOT, built: null as Built | null, lastGood: ROOT, running: false });
  live.current.nav = nav;
  live.current.built = built;
  const views = useRef({ seq: 0, pending: false, endedAt: 0, lastMs: 0 });

  /** Asks for a node to show; the answer is also handed back to a step that reads it (it rejects as the view fails). */
  const askView = (c: Served, want: Nav): Promise<NodeRecord> => {
    const v = views.current;
    const seq = ++v.seq;
    v.pending = true;
    const started = performance.now();
    const asked = c.view(want.path);
    asked.then(
      (record) => {
        if (seq !== v.seq || served.current !== c) return;
        live.current.lastGood = want;
        setNode(record);
        setViewError(null);
      },
      (e: unknown) => {
        if (seq !== v.seq || served.current !== c) return;
        setViewError(`That step could not be shown: ${messageOf(e)}`);
        const back = live.current.lastGood;
        if (!samePath(back.path, want.path)) setNav(back);
      },
    ).finally(() => {
      if (seq !== v.seq) return;
      v.pending = false;
      v.endedAt = performance.now();
      v.lastMs = v.endedAt - started;
      noteView(started, v.lastMs);
    });
    return asked;
  };

  // Ask for the node whenever a solve is built or the path changes: right after the render, not after the
  // next paint, so a click's request is not held back a frame (or Preact's 100 ms fallback) behind drawing.
  // A step that asks for the node itself (the exact turn's set-up) names its place here, so it is not asked twice.
  const navAskedBy = useRef<Nav | null>(null);
  useLayoutEffect(() => {
    const c = served.current;
    if (navAskedBy.current === nav) {
      navAskedBy.current = null;
      return;
    }
    if (c && built) askView(c, nav);
  }, [built, nav]);

  // Every step that takes a solve off the screen comes here: a file's note ("Saved X.") spoke of that solve.
  const clearSolve = () => {
    setFileNote(null);
    // A Stop of that solve is over with it: its word and its watch must not pass to the next one.
    endStopping();
    views.current.seq++;
    views.current.pending = false;
    live.current.lastGood = ROOT;
    setNav(ROOT);
    setNode(null);
    setViewError(null);
  };

  // A range pasted or typed a moment before the click is still held by its
  // box: without it the solve would be of the ranges before, not of those on
  // screen.
  const solveSetup = (): Promise<boolean> => {
    handOnEdits();
    const now = latestDraft.current;
    return now ? buildAndSolve(now) : Promise.resolve(false);
  };

  /** `refused` hears the refusal shown as the setup error, for a caller that words it in its own sentence too. */
  const buildAndSolve = async (next: Draft, refused?: (message: string) => void): Promise<boolean> => {
    batchTap.current?.stop();
    const c = clientFor(asServed(next));
    if (!c) return false;
    let config;
    try {
      config = buildSpot(asServed(next));
    } catch (e) {
      setSetupError(messageOf(e));
      setSetupOpen(true);
      refused?.(messageOf(e));
      return false;
    }
    setSetupError(null);
    setBuilding(true);
    keepDraft(next);
    setDraft(next);
    const sameClient = served.current === c;
    switchTo(c);
    try {
      const answer = await c.build(config);
      if (served.current !== c) return false;
      mark("built");
      // The kept flop solve stays only while the spot is still one of its turns.
      const pair = pairRef.current;
      if (pair && !isTurnOf(next.board, pair.turnBoard)) setTurnPair(null);
      clearSolve();
      setBuilt(answer);
      setSolvedDraft(next);
      setSolvedConfig(config);
      setStepError(null);
      setNote(null);
      setSetupOpen(false);
      setLocks(0);
      setProfiles([]);
      // The three-way loop runs until stopped: it has no iteration limit.
      setIterationTarget(c === threeWay ? null : next.maxIterations);
      c.solve({ maxIterations: next.maxIterations, targetPct: next.targetPct, pot: next.pot });
      // The worker's first record says the same; until it arrives the bar must not read "Stopped".
      setProgress(blankProgress({ running: true }));
      return true;
    } catch (e) {
      if (served.current !== c) return false;
      const message = withSeatNames(messageOf(e), seatNames(next));
      // A refusal the client built beside the solve on screen leaves that solve, its locks and count, in place.
      if (!(sameClient && e instanceof SolverError && e.solveKept)) {
        clearSolve();
        setBuilt(null);
        setSolvedDraft(null);
        setProgress(null);
        const pair = pairRef.current;
        if (pair && !isTurnOf(next.board, pair.turnBoard)) setTurnPair(null);
      }
      setSetupError(message);
      setTurnBuckets(e instanceof SolverError && e.turnBucketsBytes !== undefined ? { message, size: e.turnBucketsBytes } : null);
      setSetupOpen(true);
      refused?.(message);
      return false;
    } finally {
      setBuilding(false);
    }
  };

  const solveExample = async (): Promise<boolean> => {
    let example: Draft;
    try {
      example = await exampleSpot();
    } catch (e) {
      setSetupError(messageOf(e));
      return false;
    }
    replaceDraft(example);
    return buildAndSolve(example);
  };

  /** The solve on screen moves to another client: the one it leaves stops and forgets its spot on screen. */
  const switchTo = (c: Served) => {
    const before = served.current;
    if (before === c) return;
    before?.stop();
    before?.clearBaseline();
    forgetBaseline();
    endStopping();
    served.current = c;
  };

  const listen = (c: Served) => {
    let figures = false;
    c.onProgress = (p) => {
      if (served.current !== c) return;
      // A running batch follows the progress by itself: the screen holds no solve meanwhile.
      if (batchTap.current && c === client.current) {
        batchTap.current.progress(p);
        return;
      }
      if (!figures && p.iteration >= 1 && p.exploitability !== null) {
        figures = true;
        mark("first-figures");
      }
      setProgress(p);
      if (!p.running) endStopping();
      else {
        const c = clock.current;
        if (p.iteration !== c.iteration || p.elapsedMs !== c.elapsedMs) {
          // A new solve starts its time again; the same one's record is at least what the bar showed.
          if (p.elapsedMs < c.elapsedMs) c.shownMs = 0;
          clock.current = { elapsedMs: p.elapsedMs, at: performance.now(), iteration: p.iteration, shownMs: Math.max(c.shownMs, p.elapsedMs) };
          // What the notes said was of the request this record ends.
          seenNow.current = null;
          setWorking(null);
        }
        if (p.notes) watchRunning(p.notes);
      }
      if (p.failure) setStepError(`Something went wrong in the solver: ${p.failure}`);
      // The node follows the solve: once when a run ends, else at most every
      // max(900 ms, 8 × the last view's time) while no view is on its way.
      const l = live.current;
      const v = views.current;
      const ended = l.running && !p.running;
      l.running = p.running;
      if (!l.built) return;
      if (ended || (p.running && !v.pending && performance.now() - v.endedAt > Math.max(900, 8 * v.lastMs))) askView(c, l.nav);
    };
  };

  // The three-way client lives as long as the page: its engine is started again by its next request.
  useEffect(() => {
    if (!threeWay) return;
    listen(threeWay);
    threeWay.onCrash = (message) => {
      if (served.current !== threeWay) return;
      // The engine took the solve with it: nothing on screen can be stepped through or solved further,
      // and the loop's last record must not ask for a view of it.
      live.current.built = null;
      clearSolve();
      setBuilt(null);
      setSolvedDraft(null);
      setProgress(null);
      setSetupError(message);
      setSetupOpen(true);
    };
  }, [threeWay]);

  useEffect(() => {
    const c = createClient(threads);
    const wasServing = served.current === null || served.current === client.current;
    client.current = c;
    if (wasServing) {
      served.current = c;
      forgetBaseline();
      clearSolve();
      setBuilt(null);
      setSolvedDraft(null);
      setProgress(null);
    }
    c.onStarted = () => mark("engine-started");
    listen(c);
    c.onCrash = (message) => {
      if (client.current === c) batchTap.current?.crashed(message);
      setRestarts((n) => n + 1);
      if (served.current !== c) return;
      setSetupError(message);
      setSetupOpen(true);
    };
    if (!firstClientMade) {
      firstClientMade = true;
      if (!loadDraft() && !draftInDatabase())
        exampleSpot().then(
          (example) => {
            mark("ranges");
            setDraft(example);
            setFromExample(true);
            void buildAndSolve(example);
          },
          (e: unknown) => {
            setDraft(defaultDraft());
            setSetupError(messageOf(e));
            setSetupOpen(true);
          },
        );
    }
    return () => {
      // A disposed client answers nothing more: a batch on it ends here.
      if (client.current === c) batchTap.current?.crashed("The solver was started again with the new thread setting.");
      c.dispose();
      if (client.current === c) client.current = null;
      if (served.current === c) served.current = null;
    };
  }, [restarts, threads]);

  const keepSolving = (targetPct = 0) => {
    const c = served.current;
    if (!c || !solvedDraft || !progress) return;
    const limit = progress.iteration + solvedDraft.maxIterations;
    setIterationTarget(c === threeWay ? null : limit);
    if (targetPct > 0) setSolvedDraft({ ...solvedDraft, targetPct });
    endStopping();
    c.solve({ maxIterations: limit, targetPct, pot: solvedDraft.pot });
    setProgress({ ...progress, running: true });
  };

  const openSolve = async (next: Draft, config: SpotDescription, body: Uint8Array | SolveSource, elapsedMs: number, name: string,
    iterationTarget: number | null = null) => {
    batchTap.current?.stop();
    const c = config.third !== undefined ? threeWay : clientFor(next);
    if (!c) return false;
    switchTo(c);
    setTurnPair(null);
    setSetupError(null);
    setStepError(null);
    setBuilding(true);
    setIterationTarget(null);
    try {
      // A file's bytes go from the disk to the engine in the desktop program (or the three-way engine reads them).
      // The desktop program counts the body after the header; the three-way engine counts the whole file.
      const head = body instanceof Uint8Array || body.kind !== "path" || c === threeWay ? 0 : body.offset;
      const answer = body instanceof Uint8Array
        ? await c.load(config, body, elapsedMs)
        : await withProgress(`Opening ${name} in the solver`, false, (id, moved) => c.load(config, body, elapsedMs, id, moved), 1,
          head, c === threeWay ? DESCRIBED_AFTER_BYTES : 1, openBarShare());
      if (served.current !== c) return false;
      clearSolve();
      // The heads-up worker reports the opened solve right after its answer,
      // so what stands now is the last solve's record (an exact turn's, going
      // back to its flop), which must not stand beside this one. The
      // three-way client reports before it answers.
      if (c !== threeWay) setProgress(null);
      setBuilt(answer);
      setSolvedDraft(next);
      replaceDraft(next);
      setSolvedConfig(config);
      keepDraft(next);
      setSetupOpen(false);
      const opened = Math.max(0, Math.floor(Number(answer.info.locks ?? 0))) || 0;
      setLocks(opened);
      setProfiles(readProfiles(answer.info.profiles));
      setSavedMark({ built: answer, iteration: Number(answer.info.iteration ?? 0), locks: opened });
      if (c !== threeWay) setIterationTarget(iterationTarget);
      mark("solve-opened");
      return true;
    } catch (e) {
      if (served.current !== c) return false;
      clearSolve();
      setBuilt(null);
      setSolvedDraft(null);
      setSetupError(`${name} could not be opened. ${messageOf(e)}`);
      return false;
    } finally {
      setBuilding(false);
    }
  };

  const solveTurnExactly = async () => {
    const c = client.current;
    if (!c || !built || built.hands.length !== 2 || !node || !solvedDraft || !solvedConfig) return;
    const k = firstDealt(node.path);
    if (k < 0) return;
    const full: Nav = { path: [...nav.path], trail: [...nav.trail] };
    setStepError(null);
    setPairBusy("Setting up the turn…");
    try {
      c.stop();
      const turnPath = node.path.slice(0, k + 1);
      const turnNav: Nav = { path: turnPath, trail: nav.trail.slice(0, k + 1) };
      // The turn's node is asked once, for the screen and the turn's ranges alike: the engine answers one request
      // at a time, so a second view of it would hold the keep below back for as long again, its bar at 0 %.
      navAskedBy.current = turnNav;
      setNav(turnNav);
      const record = await askView(c, turnNav);
      const meta = readMeta(record.meta);
      // Only a two-player flop solve offers its turns.
      const turn = turnDraft(solvedDraft, meta, built.hands as [Uint8Array, Uint8Array], record.reach as [Float32Array, Float32Array]);
      setPairBusy("Keeping the flop solve…");
      // Kept by the desktop program in a file of its own, straight from the engine.
      const kept = await withProgress("Keeping the flop solve", false, (id) => c.saveTo(built.info.resumable === false, { kind: "kept" }, id));
      setTurnPair({
        flopDraft: solvedDraft,
        flopConfig: solvedConfig,
        flopKept: kept,
        elapsedMs: progress?.elapsedMs ?? 0,
        nav: full,
        line: turnLine(full.trail, k, playerNames(solvedDraft.names)),
        turnPath,
        turnBoard: turn.draft.board,
        turnPot: turn.pot,
        turnStack: turn.stack,
      });
      clearBaseline();
      setPairBusy("Building the turn…");
      replaceDraft(turn.draft);
      const refusal = { message: null as string | null };
      if (await buildAndSolve(turn.draft, (m) => (refusal.message = m)))
        setNav({ path: full.path.slice(k + 1), trail: full.trail.slice(k + 1) });
      else if (refusal.message !== null) setStepError(`The turn could not be solved exactly: ${refusal.message}`);
    } catch (e) {
      setStepError(`The turn could not be solved exactly: ${messageOf(e)}`);
    } finally {
      setPairBusy(null);
    }
  };

  const clearBaseline = () => {
    served.current?.clearBaseline();
    forgetBaseline();
  };

  /** Sets a baseline through `load`; the label is made from the answer. False when it failed. */
  const takeBaseline = async (busy: string, load: (c: Served) => Promise<Built>, make: (answer: Built) => Baseline, failure: string): Promise<boolean> => {
    const c = served.current;
    if (!c) return false;
    setBaselineBusy(busy);
    setBaselineError(null);
    try {
      const answer = await load(c);
      if (served.current !== c) return false;
      setBaseline(make(answer));
      return true;
    } catch (e) {
      if (served.current !== c) return false;
      setBaseline(null);
      setBaselineError(`${failure}${messageOf(e)}`);
      return false;
    } finally {
      setBaselineBusy(null);
    }
  };

  const keepBaseline = (): Promise<boolean> => {
    const config = solvedConfig;
    if (!config) return Promise.resolve(false);
    const iteration = progress?.iteration ?? 0;
    const key = boardKey(config.board);
    // The heads-up solve goes to a kept file and back into the engine, in the desktop program: its bytes are shown.
    const keep = (c: Served) => (c === threeWay ? c.keepBaseline() : withProgress("Keeping this solve", false, (id) => c.keepBaseline(null, id), 2));
    return takeBaseline("Keeping this solve…", keep, (answer) => ({
      label: keptLabel(iteration, locks, new Date()),
      hands: answer.hands,
      board: key,
      against: key,
    }), "The baseline could not be kept. ");
  };

  const baselineFromFile = (name: string, config: SpotDescription, iteration: number, file: BaselineFile): Promise<boolean> => {
    setCompareAsked((n) => n + 1);
    const key = boardKey(config.board);
    const load = async (c: Served): Promise<Built> => {
      // A three-player block is opened by the engine where it lies in the file.
      if (config.third !== undefined && (!threeWay || c !== threeWay)) throw new Error(THREE_PLAYER_BASELINE);
      // A two-player body goes from the file to the engine in the desktop program.
      const from = { kind: "path" as const, path: file.path, offset: file.offset };
      return c === threeWay ? c.baselineFromSave(config, from) : withProgress(`Opening ${name}`, false, (id) => c.baselineFromSave(config, from, null, id), 1, file.offset);
    };
    return takeBaseline(`Opening ${name}…`, load, (answer) => ({
      label: `${name} (${iterationsText(iteration)})`,
      hands: answer.hands,
      board: key,
      against: key,
    }), `${name} could not be kept as the baseline. `);
  };

  const compareWithFlop = async () => {
    const pair = pairRef.current;
    const turnConfig = solvedConfig;
    if (!pair || !turnConfig) return;
    const link: BaselineLink = { from: [], to: pair.turnPath, outside: "" };
    await takeBaseline("Opening the flop solve beside this turn…", (c) =>
      withProgress("Opening the flop solve", false, (id) => c.baselineFromSave(pair.flopConfig, { kind: "kept", id: pair.flopKept }, link, id)), (answer) => ({
      label: `the flop solve of ${pair.flopDraft.board} at ${iterationsText(Number(answer.info.iteration ?? 0))}, after ${pair.line}`,
      hands: answer.hands,
      board: boardKey(pair.flopConfig.board),
      against: boardKey(turnConfig.board),
    }), "The flop solve could not be set beside this turn. ");
  };

  const backToFlop = async (compare = false) => {
    const pair = pairRef.current;
    const c = client.current;
    if (!pair || !c) return;
    const turnConfig = solvedConfig;
    const iterations = progress?.iteration ?? 0;
    let turnKept = 0;
    try {
      c.stop();
      clearBaseline();
      if (compare) {
        setPairBusy("Keeping this turn…");
        turnKept = await withProgress("Keeping this turn", false, (id) => c.saveTo(true, { kind: "kept" }, id));
      }
      setPairBusy("Opening the flop solve…");
      openingKept.current = pair.flopKept;
      try {
        if (!(await openSolve(pair.flopDraft, pair.flopConfig, { kind: "kept", id: pair.flopKept }, pair.elapsedMs, "The flop solve"))) {
          if (turnKept > 0) void dropKept(turnKept).catch(() => {});
          return;
        }
      } finally {
        openingKept.current = 0;
        void dropKept(pair.flopKept).catch(() => {});
      }
      setNav(pair.nav);
    } catch (e) {
      if (turnKept > 0) void dropKept(turnKept).catch(() => {});
      setStepError(`The flop solve could not be opened: ${messageOf(e)}`);
      return;
    } finally {
      setPairBusy(null);
    }
    if (!compare || turnKept === 0 || !turnConfig) return;
    setCompareAsked((n) => n + 1);
    const snapshot: SolveSource = { kind: "kept", id: turnKept };
    const link: BaselineLink = {
      from: pair.turnPath,
      to: [],
      outside: `The exact solve covers only the turn after ${pair.line}. Go to that turn, or a point after it, to compare.`,
    };
    await takeBaseline("Setting this turn beside the flop solve…", (h) =>
      withProgress("Setting this turn beside the flop solve", false, (id) => h.baselineFromSave(turnConfig, snapshot, link, id)), (answer) => ({
      label: `the exact solve of ${turnConfig.board} at ${iterationsText(iterations)}, after ${pair.line}`,
      hands: answer.hands,
      board: boardKey(turnConfig.board),
      against: boardKey(pair.flopConfig.board),
    }), "The exact turn could not be set beside the flop solve. ");
    void dropKept(turnKept).catch(() => {});
  };

  /** After a lock: the node again, and the solve goes on when it had stopped. */
  const afterLock = (c: Served, count: number) => {
    setLocks(count);
    askView(c, live.current.nav);
    if (!live.current.running) keepSolving();
  };

  const roundHere = async (units: Units) => {
    const c = served.current;
    const here = node;
    if (!c || !here || !samePath(here.path, nav.path)) return;
    const groups = roundingGroups(here, readMeta(here.meta), units);
    if (groups.length === 0 || !(await keepBaseline()) || served.current !== c) return;
    setBaselineBusy("Rounding the play here…");
    try {
      let count = locks;
      for (const g of groups) count = await c.lockHands(here.path, g.hands, g.frequencies, true);
      if (served.current === c) afterLock(c, count);
    } catch (e) {
      setBaselineError(`The play here could not be rounded: ${messageOf(e)}`);
    } finally {
      setBaselineBusy(null);
    }
  };

  // The lock control is not on this page yet: the window checks lock a whole decision through this.
  const lockLive = useRef<(frequencies: number[] | null) => Promise<number>>(() => Promise.resolve(0));
  lockLive.current = async (frequencies) => {
    const c = served.current;
    if (!c || !node) return 0;
    const count = await c.lock(node.path, frequencies);
    afterLock(c, count);
    return count;
  };
  useEffect(() => offerForAutomation("lockDecision", (frequencies: number[] | null) => lockLive.current(frequencies)), []);

  const settled = node !== null && samePath(node.path, nav.path);
  const meta = node ? readMeta(node.meta) : null;

  return {
    draft,
    fromExample,
    solvedDraft,
    solvedConfig,
    built,
    building,
    progress,
    stopping,
    get working() {
      return workingStore.get();
    },
    workingStore,
    iterationTarget,
    setupError,
    stepError,
    viewError,
    turnBuckets,
    setupOpen,
    threads,
    cores: client.current?.processors ?? (navigator.hardwareConcurrency || 1),
    nav,
    node,
    settled,
    evUnit,
    presets,
    tab,
    filter,
    stop: () => {
      const c = served.current;
      if (!c) return;
      c.stop();
      // A solve's request in flight runs to its end (an iteration can take a minute on a full-range spot): the bar
      // says so at once, with how far it is.
      if (!progress?.running || progress.measuring || stopAsked.current) return;
      stopAsked.current = true;
      // What the running watch saw last of this iteration stands until its next look.
      const working = workingStore.get();
      const seen = working && working.iteration === progress.iteration ? working : null;
      setStopping(seen ? { on: seen.on, done: seen.done, total: seen.total } : { on: null, done: 0, total: 0 });
      if (progress.notes) watchRunning(progress.notes);
    },
    estimate,
    recheckEstimate,
    buildAndSolve,
    draftsReplaced,
    replaceDraft,
    unsavedWork:
      built !== null &&
      !(savedMark !== null && savedMark.built === built && savedMark.locks === locks &&
        savedMark.iteration === (progress?.iteration ?? savedMark.iteration)),
    solveSetup,
    solveExample,
    rebuildInBuckets: () => (draft ? buildAndSolve({ ...draft, turnExact: false }) : Promise.resolve(false)),
    keepSolving,
    measure: () => {
      served.current?.measure();
    },
    resetAverage: () => {
      served.current?.resetAverage();
      if (!progress?.running) keepSolving();
    },
    openSolve,
    threePlayers: threeWay !== null,
    saveTo: async (path, header, compact) => {
      const name = fileNameOf(path);
      // The solve on screen is saved from the client that holds it: a three-player one lives in the three-way engine.
      const [share, standing] = saveBarShare();
      if (threeWay && served.current === threeWay) {
        await withProgress(`Saving ${name}`, false, (id) => threeWay.saveTo(path, header, id), 1, 0, 1, share, standing);
      } else {
        const c = client.current;
        if (!c) throw new Error("The solver is not running.");
        try {
          await withProgress(`Saving ${name}`, true, (id) => c.saveTo(compact, { kind: "path", path, header }, id), 1, header.length, 1,
            share, standing);
        } catch (e) {
          if (!isCancelled(e)) throw e;
          setFileNote(`The save was cancelled. ${name} is as it was.`);
          return false;
        }
      }
      setFileNote(`Saved ${name}.`);
      if (built) setSavedMark({ built, iteration: progress?.iteration ?? 0, locks });
      return true;
    },
    readAhead: async (path, offset, name) => {
      try {
        await withProgress(`Reading ${name}`, true, (id) => readAhead(path, offset, id), 1, offset, 1, openBarShare());
        return true;
      } catch (e) {
        if (!isCancelled(e)) throw e;
        setFileNote(`Opening ${name} was cancelled.`);
        return false;
      }
    },
    get transfer() {
      return bar.get();
    },
    transferBar: bar,
    fileNote,
    clearFileNote: () => setFileNote(null),
    noteFile: setFileNote,
    openingFile,
    savingFile,
    readMonker: (file) => {
      const c = client.current;
      return c ? c.openMonker(file) : Promise.reject(new Error("The solver is not running."));
    },
    note,
    setNote,
    setStepError,
    turnPair,
    pairBusy,
    solveTurnExactly,
    backToFlop,
    compareWithFlop,
    baseline,
    baselineBusy,
    baselineError,
    compareAsked,
    keepBaseline,
    baselineFromFile,
    clearBaseline,
    baselineView: (path) => {
      const c = served.current;
      return c ? c.baselineView(path) : Promise.reject(new Error("The solver is not running."));
    },
    roundHere,
    editDraft,
    keepDraft,
    draftNote,
    setSetupOpen,
    setThreads: (n) => {
      if (n === threads) return;
      writeThreadSetting(n);
      setThreadsState(n);
    },
    play: (index) => {
      if (!settled || !meta || meta.kind !== "decision") return;
      const info = actionInfos(meta)[index];
      if (!info) return;
      setNav({
        path: [...nav.path, index],
        trail: [...nav.trail.slice(0, nav.path.length), { text: info.label, player: meta.player, color: info.color }],
      });
    },
    deal: (card) => {
      if (!settled || !meta || meta.kind !== "chance" || !meta.dealable.includes(card)) return;
      setNav({ path: [...nav.path, -(card + 1)], trail: [...nav.trail.slice(0, nav.path.length), { text: dealtText(card, meta.board.length) }] });
    },
    jump: (steps) => {
      if (steps >= nav.path.length) return;
      setNav({ path: nav.path.slice(0, steps), trail: nav.trail.slice(0, steps) });
    },
    goTo: (next) => setNav({ path: [...next.path], trail: next.trail.slice(0, next.path.length) }),
    setEvUnit: (unit) => {
      setEvUnitState(unit);
      writeStored("evunit.v1", unit);
    },
    setPresets: (list) => {
      setPresetsState(list);
      writePresets(list);
    },
    setTab,
    setFilter,
    equity: (path, onStep) => {
      // The client holding the solve on screen: a three-player solve's equities come from the three-way engine.
      const c = served.current;
      return c ? c.equity(path, onStep) : Promise.reject(new Error("The solver is not running."));
    },
    stopEquity: served.current?.stopEquity ? () => served.current?.stopEquity?.() : null,
    locks,
    profiles,
    setProfiles,
    changeLocks: async (send, after) => {
      const c = served.current;
      if (!c || !built) return;
      try {
        const count = await send(c);
        if (served.current !== c) return;
        setLocks(count);
        after?.();
        setStepError(null);
        askView(c, live.current.nav);
        // The change cleared the average: solve on for another run of the spot's limit.
        if (!live.current.running) keepSolving();
      } catch (e) {
        if (served.current === c) setStepError(LOCK_FAILED + messageOf(e));
      }
    },
    runouts: (path) => {
      const c = served.current;
      return c ? c.runouts(path) : Promise.reject(new Error("The solver is not running."));
    },
    view: (path) => {
      const c = served.current;
      return c ? c.view(path) : Promise.reject(new Error("The solver is not running."));
    },
    beginBatch: (tap, base) => {
      const c = client.current;
      if (!c) return null;
      batchTap.current?.stop();
      switchTo(c);
      setTurnPair(null);
      c.stop();
      live.current.built = null;
      clearSolve();
      setBuilt(null);
      setSolvedDraft(null);
      setProgress(null);
      keepDraft(base);
      setDraft(base);
      batchTap.current = tap;
      return c;
    },
    endBatch: (tap) => {
      if (batchTap.current === tap) batchTap.current = null;
    },
  };
}
