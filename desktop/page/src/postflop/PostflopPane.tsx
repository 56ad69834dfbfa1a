import type { ComponentChildren, ComponentType } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { noteStatus, offerForAutomation } from "../automation";
import { CardRow } from "../core/CardFace";
import { countText, parseCards } from "../core/cards";
import { compileFilter, type FilterTest } from "../core/filter";
import { chipsText, evFormatter, fixedText, winRateText, type EvUnit } from "../core/formats";
import { GuidePage } from "../guide/GuidePage";
import { HelpMark } from "../guide/HelpMark";
import { useGuideTab } from "../guide/useGuideTab";
import { EquityTab } from "../equity/EquityTab";
import { CHANGE_LOG_ADDRESS } from "../services/config";
import { Busy } from "../shell/Busy";
import type { IncomingSpot } from "../shell/DesktopRoot";
import { sharedMemoryAvailable, type Progress } from "../solver/protocol";
import { ActionPanel } from "./ActionPanel";
import { actionInfos, handMask, rangeFrequencies, readMeta } from "./node";
import { memoryText } from "./setup";
import { isTurnOf } from "./exactTurn";
import { FileMenu } from "./FileMenu";
import { FilterSyntax } from "./FilterSyntax";
import { defaultDraft } from "../core/spot";
import { SetupDrawer } from "./SetupDrawer";
import { StartScreen } from "./StartScreen";
import { detailText, deviationText, deviationTitle, evAtText, exploitabilityPct, flopMovedTitle, groupingText, isSolved, keepSolvingItems, measuredAtText, pctText, statusWord, stoppingParts, stoppingText, unknownFigureText, workingParts, type SolveFacts, type Working } from "./status";
import { TablePicture } from "./TablePicture";
import { seatNames, thirdOf } from "../threeway/seats";
import type { PreflopImportProps } from "../preflop/import/PreflopImport";
import type { ThreePlayerSpot, TwoPlayerSpot } from "../preflop/monker/solution";
import type { SaveInput } from "../preflop/monker/readSave";
import { chooseOpenFile, fileSize, hostFileBlob } from "../transport/files";
import { handOverThree, handOverTwo, type ThreePlayerHandOver, type TwoPlayerHandOver } from "./handOver";
import { readLongRangesAside } from "./rangeBoxes";
import type { ThreeWayClient } from "../threeway/client";
import { transferAmount, type TransferStore } from "./transferBar";
import { useHeadsUp, type HeadsUp, type TransferView } from "./useHeadsUp";
import { NarrowingNotice, useStudy, type StudyPicks } from "./useStudy";
import { useLibrary, useLinkEndsOnReplace } from "./useLibrary";
import { STUDY_VIEWS, type StudyView } from "./views";
import { LockFacts, LockTools } from "./locks/LockTools";
import { useCompare, type CompareData } from "./compare/useCompare";
import { draftFromHandSpot } from "../handHistory/apply";
import { HandHistoryDialog } from "../handHistory/HandHistoryDialog";
import { HandLinePanel } from "../handHistory/HandLinePanel";
import { useFollowedHand } from "../handHistory/useFollowedHand";
import { TrainContent, TrainHead } from "../training/TrainTab";
import { useTraining } from "../training/useTraining";
import { BatchView } from "../batch/BatchView";
import { batchRefusal } from "../batch/run";
import { useBatch, type Batch } from "../batch/useBatch";

export interface PostflopPaneProps {
  incoming: IncomingSpot | null;
  /** Called with a hand-off's id once it is read, so its sender lets go of it. */
  taken?: (id: number) => void;
  /** The page's one three-way client, made by the main module; without it three-player drafts are built for two. */
  threeWay?: ThreeWayClient | null;
}

/** The maker's website: where its change log lives. */
const SITE = new URL(CHANGE_LOG_ADDRESS).origin;

/** The tabs the guide can be entered from, by the name its back button gives them. */
const TAB_LABELS = { study: "Study", train: "Train", batch: "Batch", equity: "Equity" } as const;

const FILTER_CHIPS = ["nuts", "fl", "str", "set", "2p", "pair", "air", "AA", "KK", "ds", "ss"];

/** Toggles a word in the filter text: removed when present, else appended. */
export function toggleWord(text: string, word: string): string {
  const words = text.split(/\s+/).filter((w) => w !== "");
  return (words.includes(word) ? words.filter((w) => w !== word) : [...words, word]).join(" ");
}

const inTextBox = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement ||
    target.isContentEditable || target.getAttribute("role") === "listbox");

/** The Postflop workspace: top bar, side panel, study area, footer and the setup drawer. */
export function PostflopPane(props: PostflopPaneProps) {
  const s = useHeadsUp(undefined, props.threeWay ?? null);
  const library = useLibrary();
  useLinkEndsOnReplace(library, s.draftsReplaced);
  const filterBox = useRef<HTMLInputElement>(null);
  const pane = useRef<HTMLDivElement>(null);
  const tabs = useGuideTab<"study" | "train" | "batch" | "equity">("study");
  const training = useTraining();
  // Training is for two players: a three-player solve on screen hides the tab.
  const trainable = !(s.solvedDraft?.players === 3 && props.threeWay);
  const onTrain = tabs.tab === "train" && trainable;
  const trainingMode = useRef<string | null>(null);
  trainingMode.current = onTrain ? training.mode : null;
  useEffect(() => {
    if (!trainable && tabs.tab === "train") tabs.show("study");
  }, [trainable, tabs.tab]);
  const names = seatNames(s.solvedDraft ?? s.draft);
  const meta = useMemo(() => (s.node ? readMeta(s.node.meta) : null), [s.node]);
  const compiled = useMemo(() => compileFilter(s.filter), [s.filter]);
  // The chosen view, else the first one registered.
  const [viewKey, setStudyView] = useState("hands");
  const studyView = STUDY_VIEWS.find((v) => v.key === viewKey) ?? STUDY_VIEWS[0] ?? null;
  const picks = useStudy(s, studyView?.key ?? "", setStudyView, compiled.test, tabs.tab === "study");
  const compare = useCompare(s, tabs.tab === "study" && studyView?.key === "compare");
  // Steps that set a baseline (a saved solve, the turn pair) show it in Compare.
  useEffect(() => {
    if (s.compareAsked === 0) return;
    setStudyView("compare");
    tabs.show("study");
  }, [s.compareAsked]);
  const batch = useBatch(s, () => tabs.show("study"));

  const live = useRef(s);
  live.current = s;
  const followed = useFollowedHand(s);
  const [handDialog, setHandDialog] = useState(false);

  // Spots handed over from a preflop line, by the Preflop workspace or the dialog below: they fill the setup only.
  const [importing, setImporting] = useState<{ name: string; input: SaveInput } | null>(null);
  const [ImportDialog, setImportDialog] = useState<ComponentType<PreflopImportProps> | null>(null);
  const [importError, setImportError] = useState<string | null>(null);
  const handOvers = useRef(0);
  const handOver = async (spot: { kind: "two"; record: TwoPlayerHandOver } | { kind: "three"; record: ThreePlayerHandOver }, board: string) => {
    const turn = ++handOvers.current;
    const base = live.current.draft ?? defaultDraft();
    const next = spot.kind === "two" || !props.threeWay ? handOverTwo(base, spot.record, board) : handOverThree(base, spot.record, board);
    setImporting(null);
    tabs.show("study");
    // A line's ranges run to megabytes: their counts are read away from the page before the boxes show them.
    await readLongRangesAside(next.players === 3 ? [...next.ranges, thirdOf(next).range] : next.ranges, parseCards(next.board) ?? []);
    // A later hand-over wins.
    if (turn !== handOvers.current) return;
    // The setup opens with the line's spot in it, in one drawing: opened first, it was laid out once more with
    // the spot it replaces, whose ranges (the example's are 180,000 characters each) held the page for half a second.
    live.current.setSetupOpen(true);
    live.current.replaceDraft(next);
    library.setOpened(null);
    followed.follow(null);
  };
  const handled = useRef(0);
  useEffect(() => {
    const incoming = props.incoming;
    if (!incoming || incoming.id === handled.current) return;
    handled.current = incoming.id;
    props.taken?.(incoming.id);
    if ("multiway" in incoming) void handOver({ kind: "three", record: incoming.multiway as ThreePlayerHandOver }, incoming.board);
    else void handOver({ kind: "two", record: incoming.spot as TwoPlayerHandOver }, incoming.board);
  }, [props.incoming]);
  const fromPreflop = async () => {
    setImportError(null);
    try {
      const path = await chooseOpenFile({ title: "Spot from a preflop solution", name: "Preflop solutions", extensions: ["qvpf", "mkr"] });
      if (path !== null) await openImportAt(path);
    } catch (e) {
      setImportError(`The file could not be opened: ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  const openImportAt = async (path: string) => {
    setImportError(null);
    try {
      const size = await fileSize(path);
      // The dialog and its readers come in a chunk of their own, loaded on first use.
      const { PreflopImport } = await import("../preflop/import/PreflopImport");
      setImportDialog(() => PreflopImport);
      setImporting({ name: path.split(/[\\/]/).pop() ?? path, input: hostFileBlob(path, size) });
    } catch (e) {
      setImportError(`The file could not be opened: ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  useEffect(() => offerForAutomation("openPreflopImport", (path: string) => void openImportAt(path)), []);
  const liveTabs = useRef(tabs);
  liveTabs.current = tabs;
  // The drawer covers the guide: a help mark's "Learn more" inside it leaves the drawer (the draft is kept).
  useEffect(() => {
    if (tabs.tab === "guide") live.current.setSetupOpen(false);
  }, [tabs.tab, tabs.target]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const w = live.current;
      const t = liveTabs.current;
      // Only while the Postflop pane is shown.
      if (!pane.current || pane.current.offsetParent === null) return;
      const boxed = inTextBox(e.target);
      if (e.key === "?" && !boxed) {
        e.preventDefault();
        t.show("guide");
      } else if (e.key === "/" && !boxed) {
        e.preventDefault();
        filterBox.current?.focus();
        filterBox.current?.select();
      } else if (e.key === "Escape") {
        if (e.target === filterBox.current) {
          w.setFilter("");
          filterBox.current?.blur();
        } else if (w.setupOpen) w.setSetupOpen(false);
      } else if (e.key === "Backspace" && !boxed && w.nav.path.length > 0 &&
        (t.tab === "study" || (trainingMode.current !== null && trainingMode.current !== "play"))) {
        e.preventDefault();
        w.jump(w.nav.path.length - 1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div class="postflop" ref={pane}>
      <div class="solve-bar">
        <nav class="tabs" aria-label="Postflop tabs">
          <button type="button" class={tabs.tab === "study" ? "tab active" : "tab"} aria-pressed={tabs.tab === "study"}
            onClick={() => tabs.show("study")}>
            Study
          </button>
          {trainable && (
            <button type="button" class={tabs.tab === "train" ? "tab active" : "tab"} aria-pressed={tabs.tab === "train"}
              onClick={() => tabs.show("train")}>
              Train
            </button>
          )}
          <button type="button" class={tabs.tab === "batch" ? "tab active" : "tab"} aria-pressed={tabs.tab === "batch"}
            onClick={() => tabs.show("batch")}>
            Batch
          </button>
          <button type="button" class={tabs.tab === "equity" ? "tab active" : "tab"} aria-pressed={tabs.tab === "equity"}
            onClick={() => tabs.show("equity")}>
            Equity
          </button>
          <button type="button" class={tabs.tab === "guide" ? "tab active" : "tab"} aria-pressed={tabs.tab === "guide"}
            title="How to use the app (?)" onClick={() => tabs.show("guide")}>
            Guide
          </button>
        </nav>
        <FileMenu solve={s} onFromHandHistory={() => setHandDialog(true)} onFromPreflop={() => void fromPreflop()} />
        <SolveStatus solve={s} names={names} batch={batch} />
        <Controls solve={s} />
        <span class="legal">
          <a href={`${SITE}/impressum/`} target="_blank" rel="noopener">Legal notice</a>
          <a href={`${SITE}/privacy/`} target="_blank" rel="noopener">Privacy</a>
        </span>
      </div>
      {tabs.tab === "equity" ? (
        <div class="equity-area"><EquityTab spotBoard={meta?.board ?? null} /></div>
      ) : tabs.tab === "guide" ? (
        <div class="guide-area">
          <GuidePage target={tabs.target} back={tabs.from ? { label: `Back to ${TAB_LABELS[tabs.from]}`, onBack: tabs.back } : undefined} />
        </div>
      ) : tabs.tab === "batch" ? (
        <div class="batch-area">
          <BatchView draft={s.draft} names={seatNames(s.draft ?? defaultDraft())} report={batch.report} status={batch.status}
            error={batch.error} leftOver={batch.leftOver} kept={batch.kept} onRun={(flops, n) => void batch.run(flops, n)} onStop={batch.stop}
            onOpen={(file) => void batch.open(file)} onChooseReport={globalThis.quorvantaFiles ? () => void batch.choose() : undefined} onStudy={(flop) => void batch.study(flop)} onEditSpot={() => s.setSetupOpen(true)}
            refusal={s.draft ? batchRefusal(s.draft, s.threePlayers) : null} unsavedWork={s.unsavedWork}
            onSaved={(name) => s.noteFile(`Saved ${name}.`)} />
        </div>
      ) : (
        <div class="workspace">
          <aside class="side-panel" aria-label="Spot">
            <TablePicture meta={meta} names={names} hero={onTrain ? training.hand : null}
              fallback={{ board: parseCards(s.draft?.board ?? "") ?? [], pot: s.draft?.pot ?? 0, stack: s.draft?.stack ?? 0, players: s.draft?.players === 3 && props.threeWay ? 3 : 2 }} />
            {s.built ? <Panel solve={s} names={names} concealed={onTrain} /> : <p class="hint muted">Solve a spot to step through the action here.</p>}
            {tabs.tab === "study" && followed.spot && followed.trace && (
              <HandLinePanel spot={followed.spot} trace={followed.trace} path={s.nav.path} outside={followed.outside}
                onStep={s.goTo} onFilter={s.setFilter} onForget={() => followed.follow(null)} />
            )}
            {s.built && <Facts solve={s} names={names} />}
            {s.built && <LockFacts solve={s} names={names} />}
          </aside>
          <div class="study">
            {onTrain && <TrainHead solve={s} training={training} names={names} />}
            {!(onTrain && training.mode === "progress") && <div class="toolbar">
              <div class="filter-box">
                <input id="hand-filter" ref={filterBox} class="mono" value={s.filter} spellcheck={false} aria-label="Filter hands"
                  placeholder="Filter hands: AA, A:hh, ds, tp, fd, set+ …" aria-invalid={compiled.error !== null}
                  onInput={(e) => s.setFilter((e.currentTarget as HTMLInputElement).value)} />
                {s.filter !== "" ? (
                  <button type="button" class="icon" aria-label="Clear filter" onClick={() => s.setFilter("")}>✕</button>
                ) : (
                  <kbd class="key-hint">/</kbd>
                )}
              </div>
              <FilterSyntax />
              <div class="chips" role="group" aria-label="Filter words">
                {FILTER_CHIPS.map((w) => {
                  const on = s.filter.split(/\s+/).includes(w);
                  return (
                    <button key={w} type="button" class={on ? "chip on" : "chip"} aria-pressed={on} onClick={() => s.setFilter(toggleWord(s.filter, w))}>
                      {w}
                    </button>
                  );
                })}
              </div>
              {!onTrain && STUDY_VIEWS.length > 0 && (
                <>
                  <div class="segmented view-switch" role="group" aria-label="Study view">
                    {STUDY_VIEWS.map((v) => (
                      <button key={v.key} type="button" title={v.title} aria-pressed={studyView?.key === v.key}
                        class={studyView?.key === v.key ? "on" : ""} onClick={() => setStudyView(v.key)}>
                        {v.label}
                      </button>
                    ))}
                  </div>
                  {studyView && <HelpMark id={`view-${studyView.key}`} />}
                </>
              )}
              {s.built && s.node && <LockTools solve={s} names={names} test={picks.handsTest} picks={picks.labels} filter={s.filter} seat={picks.props.seat ?? null} />}
            </div>}
            {compiled.error && <p class="error filter-error" role="status">{compiled.error}</p>}
            {studyView?.key === "hands" && <NarrowingNotice picks={picks} onBack={() => setStudyView(picks.from)} />}
            {s.viewError && <p class="error view-error">{s.viewError}</p>}
            <TransferSlot store={s.transferBar}>{(transfer) => transfer && <TransferBar transfer={transfer} />}</TransferSlot>
            {s.stepError && <p class="error step-error">{s.stepError}</p>}
            {s.fileNote && <TransferSlot store={s.transferBar}>{(transfer) => !transfer && <p class="hint file-note" role="status">{s.fileNote}</p>}</TransferSlot>}
            {s.note && <p class="hint solve-note">{s.note}</p>}
            {s.draftNote && <p class="error draft-note" role="status">{s.draftNote}</p>}
            <TurnPanel solve={s} />
            {importError && <p class="error" role="alert">{importError}</p>}
            <div class={s.node && !s.settled ? "content unsettled" : "content"}>
              {onTrain && training.mode === "progress" ? (
                <TrainContent solve={s} training={training} names={names} test={compiled.test} exploitabilityPct={null} />
              ) : !s.built || !s.node ? (
                <StartScreen solve={s} library={library} />
              ) : onTrain ? (
                <TrainContent solve={s} training={training} names={names} test={compiled.test} exploitabilityPct={exploitabilityPct(factsOf(s))} />
              ) : (
                studyView && <StudyArea solve={s} names={names} view={studyView} picks={picks}
                  test={studyView.key === "hands" ? picks.handsTest : compiled.test} compare={compare} />
              )}
            </div>
          </div>
        </div>
      )}
      {s.built && s.solvedDraft && <Footer solve={s} />}
      {importing && ImportDialog && (
        <ImportDialog name={importing.name} input={importing.input} onClose={() => setImporting(null)}
          onOpenFlop={(spot: TwoPlayerSpot) => void handOver({ kind: "two", record: spot }, "")}
          onOpenThreeWay={props.threeWay ? (spot: ThreePlayerSpot) => void handOver({ kind: "three", record: spot }, "") : undefined} />
      )}
      {handDialog && (
        <HandHistoryDialog chipsPerBigBlind={s.draft?.bigBlind ?? 1} onClose={() => setHandDialog(false)}
          onUse={(spot, ranges) => {
            s.editDraft(draftFromHandSpot(s.draft ?? defaultDraft(), spot, ranges));
            library.setOpened(null);
            followed.follow(spot);
            setHandDialog(false);
            tabs.show("study");
            s.setSetupOpen(true);
          }} />
      )}
      {s.setupOpen && s.draft && (
        <SetupDrawer draft={s.draft} onDraft={s.editDraft} onSolve={() => void s.solveSetup()}
          onClose={() => s.setSetupOpen(false)} busy={s.building} error={s.setupError} estimate={s.estimate} onRecheck={s.recheckEstimate}
          rebuildBytes={s.turnBuckets && s.turnBuckets.message === s.setupError && s.draft.turnExact ? s.turnBuckets.size : null}
          onRebuild={() => void s.rebuildInBuckets()} info={s.built && !s.setupError ? s.built.info : null}
          threads={s.threads} onThreads={s.setThreads} cores={s.cores} threadsPossible={sharedMemoryAvailable()}
          solveOnScreen={s.built !== null} threePlayersAllowed={!!props.threeWay}
          presets={s.presets} onPresets={s.setPresets} library={library} />
      )}
    </div>
  );
}

/** Solving one turn of an abstracted flop solve by itself, and going back. */
function TurnPanel({ solve }: { solve: HeadsUp }) {
  const pair = solve.turnPair;
  const d = solve.solvedDraft;
  const built = solve.built;
  if (!built || !d) return null;
  if (pair && isTurnOf(d.board, pair.turnBoard)) {
    return (
      <div class="turn-panel">
        <p class="hint">
          Solved exactly from the flop solve of {pair.flopDraft.board}, after {pair.line}. <HelpMark id="turn-exactly" />
        </p>
        <button type="button" disabled={solve.pairBusy !== null || solve.building} onClick={() => void solve.backToFlop()}>
          {solve.pairBusy ?? "Back to the flop solve"}
        </button>
      </div>
    );
  }
  const meta = solve.node ? readMeta(solve.node.meta) : null;
  // The exact turn is a heads-up spot: a three-player solve has no heads-up turn to hand over.
  if (built.info.abstracted !== true || built.hands.length !== 2 || !meta || meta.board.length < 4) return null;
  const measuring = solve.progress?.measuring === true;
  return (
    <div class="turn-panel">
      <p class="hint">
        {d.turnExact
          ? "This flop solve keeps every hand apart on the turn, but groups hands into buckets on the river and samples the boards."
          : "This flop solve groups hands into buckets on the turn and river."}{" "}
        Solve the turn by itself, every hand apart, from the ranges the flop play brings here. <HelpMark id="turn-exactly" />
      </p>
      <button type="button" disabled={solve.pairBusy !== null || measuring || solve.building || !solve.settled}
        onClick={() => void solve.solveTurnExactly()}>
        {solve.pairBusy ?? "Solve this turn exactly"}
      </button>
    </div>
  );
}

function StudyArea({ solve, names, view, test, picks, compare }: {
  solve: HeadsUp; names: string[]; view: StudyView; test: FilterTest | null; picks: StudyPicks; compare: CompareData;
}) {
  const node = solve.node;
  if (!node || !solve.built) return null;
  const View = view.component;
  return (
    <View node={node} meta={readMeta(node.meta)} built={solve.built} path={solve.nav.path} names={names} test={test}
      ev={evFormatter(solve.evUnit, solve.solvedDraft?.pot ?? 0)} trail={solve.nav.trail} filter={solve.filter} onPlay={solve.play} {...picks.props}
      compare={compare} />
  );
}

function Panel({ solve, names, concealed }: { solve: HeadsUp; names: string[]; concealed: boolean }) {
  const node = solve.node;
  const meta = useMemo(() => (node ? readMeta(node.meta) : null), [node]);
  const infos = useMemo(() => (meta ? actionInfos(meta) : []), [meta]);
  const frequencies = useMemo(() => {
    if (!node || !meta || meta.kind !== "decision" || !solve.built) return null;
    const actor = meta.player;
    return rangeFrequencies(node, actor, meta.actions.length, handMask(node, actor, solve.built.hands[actor], null, meta));
  }, [node, meta, solve.built]);
  return (
    <ActionPanel meta={meta} infos={infos} frequencies={frequencies} trail={solve.nav.trail} names={names} concealed={concealed}
      busy={!solve.settled} onPlay={solve.play} onDeal={solve.deal} onJump={solve.jump} />
  );
}

function evText(ev: number | undefined, progress: Progress | null, unit: EvUnit, pot: number, bigBlind: number): string {
  if (ev === undefined || Number.isNaN(ev)) return unknownFigureText(progress);
  if (unit === "pot" && pot > 0) return `${fixedText((100 * ev) / pot, 1)}% of pot · ${fixedText((ev / bigBlind) * 100, 1)} bb/100`;
  return winRateText(ev, bigBlind);
}

export function Facts({ solve, names }: { solve: HeadsUp; names: string[] }) {
  const info = solve.built?.info;
  const d = solve.solvedDraft;
  if (!info || !d) return null;
  const abstracted = info.abstracted === true;
  const twins = Number(info.twins ?? 0);
  // Every seat's value comes from the same check: which iteration's it is stands once, under the last of them,
  // so that each value keeps to one line in the narrow side panel.
  const evAt = evAtText(solve.progress).trim();
  const seats = info.hands.length;
  // [label, value, title, help mark, a line under the value]
  const rows: [string, ComponentChildren, string?, string?, string?][] = [
    ...info.hands.map((_, p): [string, ComponentChildren, string?, string?, string?] => [
      `${names[p]} EV`,
      evText(solve.progress?.ev?.[p], solve.progress, solve.evUnit, d.pot, d.bigBlind),
      abstracted ? "Averaged over the boards dealt so far; it settles as the solve runs." : undefined,
      p === 0 ? "range-ev" : undefined,
      p === seats - 1 && evAt ? `EVs ${evAt}` : undefined,
    ]),
    ["Hands", info.hands.map(countText).join(" / ")],
    ["Decision points", countText(Number(info.decisions ?? 0))],
    ["Memory", memoryText(info.memoryBytes)],
    ["Solver threads", String(info.threads), undefined, "threads"],
  ];
  if (twins > 0)
    rows.push(["Suit twins", `${countText(twins)} of ${countText(Number(info.firstDeal ?? 0))} ${info.startStreet === 1 ? "river" : "turn"} cards read through another suit`, undefined, "suit-twins"]);
  return (
    <dl class="facts">
      {rows.map(([k, v, title, help, note]) => (
        <div key={k} class={note ? "fact noted" : "fact"} title={title}>
          <dt>{k}{help && <> <HelpMark id={help} /></>}</dt>
          <dd>{v}</dd>
          {note && <dd class="fact-note muted">{note}</dd>}
        </div>
      ))}
    </dl>
  );
}

/** What the engine's notes say runs now, while they are of the iteration on screen. */
function workingNow(solve: HeadsUp): Working | null {
  const w = solve.working;
  const p = solve.progress;
  return w && p?.running && !p.measuring && !solve.stopping && w.iteration === p.iteration ? w : null;
}

function factsOf(solve: HeadsUp): SolveFacts {
  return {
    progress: solve.progress,
    pot: solve.solvedDraft?.pot ?? 0,
    targetPct: solve.solvedDraft?.targetPct ?? 0,
    iterationTarget: solve.iterationTarget,
    abstracted: solve.built?.info.abstracted === true,
    solvingMs: workingNow(solve)?.solvingMs ?? null,
  };
}

const UNRESUMABLE =
  "This solve was saved without the solver's state, so it cannot be solved further. Solve the spot again to continue.";

function Controls({ solve }: { solve: HeadsUp }) {
  const [menu, setMenu] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!menu) return;
    const outside = (e: PointerEvent) => {
      if (anchor.current && e.target instanceof Node && !anchor.current.contains(e.target)) setMenu(false);
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [menu]);
  const built = solve.built;
  const p: Progress | null = solve.progress;
  const running = p?.running === true;
  const measuring = p?.measuring === true;
  // The heads-up client measures in steps (it reports `measured`), which Stop ends.
  const stoppableMeasure = measuring && p?.measured !== undefined;
  const resumable = built?.info.resumable !== false;
  const abstracted = built?.info.abstracted === true;
  const three = solve.solvedDraft?.players === 3;
  const items = built && solve.solvedDraft
    ? keepSolvingItems(exploitabilityPct(factsOf(solve)), solve.solvedDraft.maxIterations, abstracted, resumable)
    : null;
  const idle = built !== null && !solve.building;
  return (
    <div class="controls">
      {built && (running || stoppableMeasure) && (
        <button type="button" onClick={solve.stop}>
          Stop
        </button>
      )}
      {idle && !running && (
        <div class="menu-anchor" ref={anchor}>
          {items ? (
            <button type="button" aria-haspopup="menu" aria-expanded={menu} disabled={measuring} onClick={() => setMenu(!menu)}>
              Keep solving
            </button>
          ) : (
            <button type="button" disabled={measuring || !resumable} title={resumable ? undefined : UNRESUMABLE}
              onClick={() => solve.keepSolving()}>
              Keep solving
            </button>
          )}
          {menu && items && (
            <div class="menu" role="menu" aria-label="Keep solving"
              onKeyDown={(e) => e.key === "Escape" && (e.stopPropagation(), setMenu(false))}>
              {items.map((it) => (
                <button key={it.title} type="button" role="menuitem" class="menu-item"
                  onClick={() => { setMenu(false); solve.keepSolving(it.targetPct); }}>
                  <strong>{it.title}</strong>
                  <br />
                  <span class="muted">{it.note}</span>
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      {idle && abstracted && (
        <button type="button" disabled={measuring || (p?.iteration ?? 0) === 0} onClick={solve.measure}
          title={three
            ? "Searches for a minute for how much each player could win by playing otherwise while the other two keep to the solution. Solving pauses meanwhile."
            : "Plays a perfect opponent against the solution on every turn and river, with every hand kept apart. Solving pauses while it runs, which can take minutes."}>
          Measure
        </button>
      )}
      {idle && (
        <button type="button" disabled={!resumable} onClick={solve.resetAverage}
          title={resumable ? "Forget the average strategy so far and rebuild it from the solver's current play" : UNRESUMABLE}>
          Reset average
        </button>
      )}
      <button type="button" onClick={() => solve.setSetupOpen(true)}>
        Edit spot
      </button>
    </div>
  );
}

const batchText = (b: Batch) => (b.status ? `Batch: flop ${Math.min(b.status.done + 1, b.status.total)} of ${b.status.total}` : null);

export function SolveStatus({ solve, names, batch }: { solve: HeadsUp; names: string[]; batch: Batch }) {
  // What the engine is on changes several times a second: only this bar listens.
  const [, redraw] = useState(0);
  useEffect(() => solve.workingStore?.listen(() => redraw((n) => n + 1)), [solve.workingStore]);
  const text = batchText(batch) ?? statusText(solve);
  useEffect(() => noteStatus(text), [text]);
  if (batch.status) return <Busy text={text} />;
  if (solve.building) return <Busy text="Building the tree…" />;
  if (!solve.built || !solve.solvedDraft)
    return (
      <span class="solve-status muted" role="status">
        No spot solved yet
      </span>
    );
  const facts = factsOf(solve);
  const running = statusWord(facts);
  // One thing at a time: after Stop what it waits for, else what the engine is on when it says, else the word.
  const working = running === "Solving" ? workingNow(solve) : null;
  const stopping = running === "Solving" && solve.stopping ? stoppingParts(solve.stopping) : working ? workingParts(working) : null;
  const word = solve.stopping && running === "Solving" ? "Stopping" : running;
  const pct = exploitabilityPct(facts);
  const solved = isSolved(facts);
  const busy = word === "Solving" || word === "Measuring" || word === "Stopping";
  const p = solve.progress;
  const settling = facts.abstracted ? p?.settling : null;
  // Each part's words once, for the bar and for its title, which holds them all when the bar cuts them short.
  const measuredAt = measuredAtText(p);
  const offTarget = p?.offTarget != null ? `locked ranges ${p.offTarget < 0.1 ? "<0.1" : p.offTarget.toFixed(1)} points off` : null;
  const moved = settling
    ? `flop play moved ${fixedText(100 * settling.change, 1)}%${settling.turnChange !== null ? `, turn ${fixedText(100 * settling.turnChange, 1)}%` : ""}`
    : null;
  // How far a measure is stands apart from its words, which give way first in a narrow bar.
  const measuredSoFar = p?.measuring && p.measured ? ` ${p.measured.done} of ${p.measured.of} turn cards` : "";
  // A three-player measure searches for a while and says what it found; the heads-up one walks every run-out.
  const three = solve.solvedDraft.players === 3;
  const measuring = p?.measuring && !three ? `every run-out, this takes minutes…${measuredSoFar}` : null;
  const gains = p?.deviation && p.deviation.seats.length > 0
    ? deviationText(p.deviation, names, solve.solvedDraft.pot, p.iteration)
    : null;
  const detail = detailText(facts);
  // The figure's stand-in while it is not known yet gives way to what runs, which says more.
  const waiting = p?.running && !facts.abstracted && !working;
  const whole = [stopping ? stopping.what + stopping.far : word, pct !== null ? `${pctText(pct)} exploitable${measuredAt}` : waiting ? "measuring…" : null,
    offTarget, moved, measuring, gains, detail].filter((t) => t).join(" · ");
  return (
    <span class="solve-status" role="status" title={whole}>
      <span class={`dot ${busy ? "running" : solved ? "good" : "idle"}`} aria-hidden="true" />
      {stopping ? (
        <strong class={working && !solve.stopping ? "status-word stopping working" : "status-word stopping"}>
          <span class="stopping-what">{stopping.what}</span>
          <span class="stopping-far">{stopping.far}</span>
        </strong>
      ) : (
        <strong class="status-word">{word}</strong>
      )}
      {pct !== null ? (
        <span class="status-figure">
          <strong class={solved && !facts.abstracted ? "good" : pct > 1 ? "warning" : ""}>{pctText(pct)}</strong> exploitable{" "}
          <HelpMark id="exploitability" />
          {measuredAt}
        </span>
      ) : (
        waiting && <span class="status-figure muted">measuring…</span>
      )}
      {offTarget && (
        <span class={p?.offTarget != null && p.offTarget <= 1 ? "status-figure note good" : "status-figure note"}
          title="How far, on average, the ranges held by a range lock or a profile are from their targets. Exploitability does not show it; a solve that stops at its target waits until this is within 1 point.">
          {offTarget}
        </span>
      )}
      {settling && (
        <span class="status-figure note"
          title={flopMovedTitle(settling)}>
          {moved}{" "}
          <HelpMark id="flop-progress" />
        </span>
      )}
      {measuring && (
        <span class="status-figure muted measure-progress">
          <span class="measure-words">every run-out, this takes minutes…</span>
          {measuredSoFar && <span class="measure-far">{measuredSoFar}</span>}
        </span>
      )}
      {gains && p?.deviation && (
        <span class="status-figure note"
          title={deviationTitle(p.deviation, names, chipsText)}>
          {gains}
        </span>
      )}
      <span class="status-detail muted">{detail}</span>
    </span>
  );
}

/** The status bar as one line of text (for the automation log). */
function statusText(solve: HeadsUp): string {
  if (solve.building) return "Building the tree…";
  if (!solve.built || !solve.solvedDraft) return "No spot solved yet";
  const facts = factsOf(solve);
  const pct = exploitabilityPct(facts);
  const word = statusWord(facts);
  // The measuring iteration goes last, so that the first count in the line stays the solve's own.
  const at = pct !== null ? measuredAtText(solve.progress) : "";
  const working = word === "Solving" ? workingNow(solve) : null;
  const first = word === "Solving" && solve.stopping ? stoppingText(solve.stopping) : working ? `${workingParts(working).what}${workingParts(working).far} ·` : word;
  // A figure's stand-in is set apart from the word: "Solving measuring…" read as two words run together.
  const figure = pct !== null ? `${pctText(pct)} exploitable` : solve.progress?.running && !working && !facts.abstracted ? "· measuring… ·" : "";
  return [first, figure, detailText(facts), at ? `· figure${at}` : ""]
    .filter((t) => t !== "")
    .join(" ");
}

function Footer({ solve }: { solve: HeadsUp }) {
  const d = solve.solvedDraft;
  const info = solve.built?.info;
  if (!d || !info) return null;
  const board = parseCards(d.board) ?? [];
  const street = ["flop", "turn", "river"][Number(info.startStreet ?? Math.max(0, board.length - 3))] ?? "flop";
  const grouping = groupingText(d, solve.built?.hands.length ?? 2, info.abstracted === true);
  return (
    <footer class="postflop-foot">
      <CardRow cards={board} size="sm" />
      <span>Pot {chipsText(d.pot)}</span>
      <span>Stacks {chipsText(d.stack)}</span>
      <span>Big blind {chipsText(d.bigBlind)}</span>
      <span>Solving from the {street}</span>
      {grouping !== null && <span>{grouping}</span>}
      <span class="foot-units">
        Amounts are in chips. EV, with folding now worth 0, in
        <span class="segmented" role="group" aria-label="EV unit">
          <button type="button" aria-pressed={solve.evUnit === "mchip"} class={solve.evUnit === "mchip" ? "on" : ""}
            title="Thousandths of a chip, as MonkerSolver shows them" onClick={() => solve.setEvUnit("mchip")}>mchip</button>
          <button type="button" aria-pressed={solve.evUnit === "pot"} class={solve.evUnit === "pot" ? "on" : ""}
            title="Share of the pot the spot starts with, which compares across spots" onClick={() => solve.setEvUnit("pot")}>% of pot</button>
        </span>
        <HelpMark id="units" />
      </span>
    </footer>
  );
}

/** What depends on the bar, drawn again as the bar moves while the workspace around it is not. */
function TransferSlot({ store, children }: { store: TransferStore; children: (transfer: TransferView | null) => ComponentChildren }) {
  const [, redraw] = useState(0);
  useEffect(() => store.listen(() => redraw((n) => n + 1)), [store]);
  return <>{children(store.get())}</>;
}

/** A save, open or kept solve on its way: what it is, how far, and its cancel while it can be cancelled. */
function TransferBar({ transfer }: { transfer: TransferView }) {
  const known = transfer.total > 0;
  const pct = Math.min(100, Math.floor(100 * transfer.fraction));
  return (
    <div class="transfer-bar" role="status">
      {/* Until the size is known the bar stands at 0 beside a spinner: an indeterminate bar is drawn anew every
          frame, which without a GPU took two cores from the engine writing the solve. */}
      <span class={known ? "transfer-text" : "transfer-text busy"}>{`${transfer.label}…${transferAmount(transfer)}`}</span>
      <progress max={100} value={pct} aria-label={transfer.label} />
      {transfer.cancel && <button type="button" onClick={transfer.cancel}>Cancel</button>}
    </div>
  );
}
