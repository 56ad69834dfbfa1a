import { useEffect, useMemo, useState } from "preact/hooks";
import { CardRow } from "../core/CardFace";
import { combosText, countText, parseCards, playerNames, twoDecimals } from "../core/cards";
import { exampleSpot } from "../core/example";
import { rangeStats } from "../core/rangeStats";
import { loadDraft, type Draft } from "../core/spot";
import { Busy } from "../shell/Busy";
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

function SpotSummary({ draft, example }: { draft: Draft; example: boolean }) {
  const board = useMemo(() => parseCards(draft.board) ?? [], [draft.board]);
  const names = playerNames(draft.names);
  const [open, setOpen] = useState<number | null>(null);
  return (
    <div class="panel spot-summary">
      <h2>{example ? "Example spot" : "Last spot"}</h2>
      <div class="spot-line">
        <CardRow cards={board} />
        <span class="muted">
          Pot {twoDecimals(draft.pot)} · Stack {twoDecimals(draft.stack)} · Big blind {twoDecimals(draft.bigBlind)}
        </span>
      </div>
      <table class="ranges">
        <thead>
          <tr>
            <th scope="col">Player</th>
            <th scope="col">Hands</th>
            <th scope="col">Combos</th>
            <th scope="col">Share of all hands</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {[0, 1].map((p) => (
            <RangeRow key={p} name={names[p] ?? ""} text={draft.ranges[p] ?? ""} board={board} onShow={() => setOpen(p)} />
          ))}
        </tbody>
      </table>
      {open !== null && (
        <RangeDialog name={names[open] ?? ""} text={draft.ranges[open] ?? ""} board={board} onClose={() => setOpen(null)} />
      )}
    </div>
  );
}

function RangeRow({ name, text, board, onShow }: { name: string; text: string; board: number[]; onShow: () => void }) {
  const stats = useMemo(() => rangeStats(text, board), [text, board]);
  if (text.trim() === "")
    return (
      <tr>
        <th scope="row">{name}</th>
        <td colSpan={4} class="muted">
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
      <td>
        <button type="button" onClick={onShow} aria-label={`Show ${name}'s hands`}>
          Hands
        </button>
        {stats.error && <span class="error"> {stats.error}</span>}
      </td>
    </tr>
  );
}
