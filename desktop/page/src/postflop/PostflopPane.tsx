import { useEffect, useMemo, useState } from "preact/hooks";
import { noteStatus } from "../automation";
import { CardRow } from "../core/CardFace";
import { combosText, countText, parseCards, playerNames, twoDecimals } from "../core/cards";
import { compileFilter, type FilterTest } from "../core/filter";
import { GuidePage } from "../guide/GuidePage";
import { HelpMark } from "../guide/HelpMark";
import { useGuideTab } from "../guide/useGuideTab";
import { rangeHands, rangeStats } from "../core/rangeStats";
import type { Draft } from "../core/spot";
import { Busy } from "../shell/Busy";
import { Menu } from "../shell/Menu";
import type { IncomingSpot } from "../shell/DesktopRoot";
import { RangeDialog } from "./RangeDialog";
import { detailText, exploitabilityPct, isSolved, pctText, statusWord, type SolveFacts } from "./status";
import { useHeadsUp, type HeadsUp } from "./useHeadsUp";

/**
 * The Postflop workspace, first slice: the heads-up solve with its status bar
 * and Stop, and the spot it solves (the stored spot, else the example) with
 * both ranges counted.
 */
export function PostflopPane(_: { incoming: IncomingSpot | null }) {
  const solve = useHeadsUp();
  const draft = solve.solvedDraft ?? solve.draft;
  // Kept here, not in the summary: the summary is remounted whenever the pane
  // loads its spot again (after an engine crash), and a typed filter must stay.
  const [filter, setFilter] = useState("");
  const tabs = useGuideTab("study");
  return (
    <>
      <nav class="workspace-tabs" aria-label="Postflop tabs">
        <button type="button" class="tab" aria-pressed={tabs.tab === "study"} onClick={() => tabs.show("study")}>
          Study
        </button>
        <button
          type="button"
          class="tab"
          aria-pressed={tabs.tab === "guide"}
          title="How to use the app (?)"
          onClick={() => tabs.show("guide")}
        >
          Guide
        </button>
      </nav>
      {tabs.tab === "guide" && (
        <GuidePage target={tabs.target} back={tabs.from ? { label: "Back to Study", onBack: tabs.back } : undefined} />
      )}
      <section class="placeholder postflop" hidden={tabs.tab === "guide"}>
        <div class="solve-bar">
          <h1>Postflop</h1>
          <SolveStatus solve={solve} />
          {solve.built && solve.progress?.running && (
            <button type="button" onClick={solve.stop}>
              Stop
            </button>
          )}
        </div>
        {solve.setupError && (
          <p class="error setup-error" role="alert">
            {solve.setupError}
          </p>
        )}
        {solve.stepError && <p class="error step-error">{solve.stepError}</p>}
        {!draft && !solve.setupError && <Busy text="Loading the example ranges…" />}
        {draft && <SpotSummary draft={draft} example={solve.fromExample} filter={filter} onFilter={setFilter} />}
      </section>
    </>
  );
}

function SolveStatus({ solve }: { solve: HeadsUp }) {
  const text = statusText(solve);
  useEffect(() => noteStatus(text), [text]);
  if (solve.building) return <Busy text="Building the tree…" />;
  if (!solve.built || !solve.solvedDraft)
    return (
      <span class="solve-status muted" role="status">
        No spot solved yet
      </span>
    );
  const facts = factsOf(solve);
  const word = statusWord(facts);
  const pct = exploitabilityPct(facts);
  const solved = isSolved(facts);
  const busy = word === "Solving" || word === "Measuring";
  const p = solve.progress;
  return (
    <span class="solve-status" role="status">
      <span class={`dot ${busy ? "running" : solved ? "good" : "idle"}`} aria-hidden="true" />
      <strong class="status-word">{word}</strong>
      {pct !== null ? (
        <span class="status-figure">
          <strong class={solved && !facts.abstracted ? "good" : pct > 1 ? "warning" : ""}>{pctText(pct)}</strong> exploitable{" "}
          <HelpMark id="exploitability" />
          {facts.abstracted && p && p.measuredAt !== null && p.measuredAt !== p.iteration && ` at ${p.measuredAt} iterations`}
        </span>
      ) : (
        p?.running && !facts.abstracted && <span class="status-figure muted">measuring…</span>
      )}
      <span class="status-detail muted">{detailText(facts)}</span>
    </span>
  );
}

function factsOf(solve: HeadsUp): SolveFacts {
  return {
    progress: solve.progress,
    pot: solve.solvedDraft?.pot ?? 0,
    targetPct: solve.solvedDraft?.targetPct ?? 0,
    iterationTarget: solve.iterationTarget,
    abstracted: solve.built?.info.abstracted === true,
  };
}

/** The status bar as one line of text (for the automation log). */
function statusText(solve: HeadsUp): string {
  if (solve.building) return "Building the tree…";
  if (!solve.built || !solve.solvedDraft) return "No spot solved yet";
  const facts = factsOf(solve);
  const pct = exploitabilityPct(facts);
  return [statusWord(facts), pct !== null ? `${pctText(pct)} exploitable` : solve.progress?.running ? "measuring…" : "", detailText(facts)]
    .filter((t) => t !== "")
    .join(" ");
}

const FILTER_WORDS = [
  { word: "AA", hint: "two aces or more" },
  { word: "AxKx", hint: "an ace and a king of one suit" },
  { word: "ds", hint: "two suits, two cards each" },
  { word: "rb", hint: "four different suits" },
  { word: "nfd", hint: "a draw to the highest flush" },
  { word: "wrap", hint: "nine or more cards make a straight" },
  { word: "!pp", hint: "no rank twice" },
];

function SpotSummary({
  draft,
  example,
  filter,
  onFilter,
}: {
  draft: Draft;
  example: boolean;
  filter: string;
  onFilter: (text: string) => void;
}) {
  const board = useMemo(() => parseCards(draft.board) ?? [], [draft.board]);
  const names = playerNames(draft.names);
  const [open, setOpen] = useState<number | null>(null);
  const compiled = useMemo(() => compileFilter(filter), [filter]);
  return (
    <div class="panel spot-summary">
      <h2>{example ? "Example spot" : "Last spot"}</h2>
      <div class="spot-line">
        <CardRow cards={board} />
        <span class="muted">
          Pot {twoDecimals(draft.pot)} · Stack {twoDecimals(draft.stack)} · Big blind {twoDecimals(draft.bigBlind)}
        </span>
        <HelpMark id="setup-stacks" />
      </div>
      <div class="filter-line">
        <label for="hand-filter">Hand filter</label>
        <HelpMark id="filter" />
        <input
          id="hand-filter"
          class="mono"
          value={filter}
          placeholder="such as AxKx ds"
          spellcheck={false}
          aria-invalid={compiled.error !== null}
          aria-describedby="hand-filter-error"
          onInput={(e) => onFilter((e.currentTarget as HTMLInputElement).value)}
        />
        <Menu label="Filter words">
          {(close) =>
            FILTER_WORDS.map((w) => (
              <button
                key={w.word}
                type="button"
                role="menuitem"
                class="menu-item"
                onClick={() => {
                  onFilter(w.word);
                  close();
                }}
              >
                <strong class="mono">{w.word}</strong>
                <span class="muted"> {w.hint}</span>
              </button>
            ))
          }
        </Menu>
        <span id="hand-filter-error" class="error" role="status">
          {compiled.error}
        </span>
      </div>
      <table class="ranges">
        <thead>
          <tr>
            <th scope="col">
              Player <HelpMark id="ranges" />
            </th>
            <th scope="col">Hands</th>
            <th scope="col">Combos</th>
            <th scope="col">Share of all hands</th>
            <th scope="col">Matching the filter</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {[0, 1].map((p) => (
            <RangeRow
              key={p}
              name={names[p] ?? ""}
              text={draft.ranges[p] ?? ""}
              board={board}
              test={compiled.test}
              onShow={() => setOpen(p)}
            />
          ))}
        </tbody>
      </table>
      {open !== null && (
        <RangeDialog
          name={names[open] ?? ""}
          text={draft.ranges[open] ?? ""}
          board={board}
          test={compiled.test}
          onClose={() => setOpen(null)}
        />
      )}
    </div>
  );
}

interface RangeRowProps {
  name: string;
  text: string;
  board: number[];
  test: FilterTest | null;
  onShow: () => void;
}

function RangeRow({ name, text, board, test, onShow }: RangeRowProps) {
  const stats = useMemo(() => rangeStats(text, board), [text, board]);
  const hands = useMemo(() => rangeHands(text), [text]);
  const matching = useMemo(() => {
    if (!test) return null;
    let n = 0;
    for (let i = 0; i < hands.weights.length; i++) if (test(hands.cards, 4 * i, 0, 0, board)) n++;
    return n;
  }, [test, hands, board]);
  if (text.trim() === "")
    return (
      <tr>
        <th scope="row">{name}</th>
        <td colSpan={5} class="muted">
          All hands
        </td>
      </tr>
    );
  return (
    <tr>
      <th scope="row">{name}</th>
      <td>{countText(stats.hands)}</td>
      <td>{combosText(stats.combos)}</td>
      <td>{(stats.share * 100).toFixed(1)} %</td>
      <td>{matching === null ? <span class="faint">no filter</span> : countText(matching)}</td>
      <td>
        <button type="button" onClick={onShow} aria-label={`Show ${name}'s hands`}>
          Hands
        </button>
        {stats.error && <span class="error"> {stats.error}</span>}
      </td>
    </tr>
  );
}
