import { useEffect, useMemo, useState } from "preact/hooks";
import { CardRow } from "../core/CardFace";
import { combosText, countText, parseCards, playerNames, twoDecimals } from "../core/cards";
import { exampleSpot } from "../core/example";
import { compileFilter, type FilterTest } from "../core/filter";
import { rangeHands, rangeStats } from "../core/rangeStats";
import { loadDraft, type Draft } from "../core/spot";
import { Busy } from "../shell/Busy";
import { Menu } from "../shell/Menu";
import type { IncomingSpot } from "../shell/DesktopRoot";
import { RangeDialog } from "./RangeDialog";

type Loaded = { kind: "loading" } | { kind: "error"; text: string } | { kind: "ready"; draft: Draft; example: boolean };

/**
 * The Postflop workspace's place until the workspace lands: the spot it will
 * start from (the stored spot, else the example) with both ranges counted.
 */
export function PostflopPane(_: { incoming: IncomingSpot | null }) {
  const [state, setState] = useState<Loaded>({ kind: "loading" });
  useEffect(() => {
    const stored = loadDraft();
    if (stored) {
      setState({ kind: "ready", draft: stored, example: false });
      return;
    }
    exampleSpot().then(
      (draft) => setState({ kind: "ready", draft, example: true }),
      (e: unknown) => setState({ kind: "error", text: e instanceof Error ? e.message : String(e) }),
    );
  }, []);

  return (
    <section class="placeholder">
      <h1>Postflop</h1>
      <p class="muted">The Postflop workspace is coming: setting up, solving and studying heads-up and three-way spots.</p>
      {state.kind === "loading" && <Busy text="Loading the example ranges…" />}
      {state.kind === "error" && <p class="error">{state.text}</p>}
      {state.kind === "ready" && <SpotSummary draft={state.draft} example={state.example} />}
    </section>
  );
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

function SpotSummary({ draft, example }: { draft: Draft; example: boolean }) {
  const board = useMemo(() => parseCards(draft.board) ?? [], [draft.board]);
  const names = playerNames(draft.names);
  const [open, setOpen] = useState<number | null>(null);
  const [filter, setFilter] = useState("");
  const compiled = useMemo(() => compileFilter(filter), [filter]);
  return (
    <div class="panel spot-summary">
      <h2>{example ? "Example spot" : "Last spot"}</h2>
      <div class="spot-line">
        <CardRow cards={board} />
        <span class="muted">
          Pot {twoDecimals(draft.pot)} · Stack {twoDecimals(draft.stack)} · Big blind {twoDecimals(draft.bigBlind)}
        </span>
      </div>
      <div class="filter-line">
        <label for="hand-filter">Hand filter</label>
        <input
          id="hand-filter"
          class="mono"
          value={filter}
          placeholder="such as AxKx ds"
          spellcheck={false}
          aria-invalid={compiled.error !== null}
          aria-describedby="hand-filter-error"
          onInput={(e) => setFilter((e.currentTarget as HTMLInputElement).value)}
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
                  setFilter(w.word);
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
            <th scope="col">Player</th>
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
