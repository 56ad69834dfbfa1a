import { CardBack, CardFace } from "../core/CardFace";
import { chipsText } from "../core/formats";
import { STREETS } from "../core/cards";
import type { NodeMeta } from "./node";

export interface TableFallback {
  board: number[];
  pot: number;
  stack: number;
  players: number;
}

export interface TablePictureProps {
  meta: NodeMeta | null;
  fallback: TableFallback;
  names: string[];
  hero?: { player: number; cards: number[] } | null;
}

/** The table at the node: seats with bets and stacks, the board and the pot. */
export function TablePicture({ meta, fallback, names, hero }: TablePictureProps) {
  const players = meta ? meta.commit.length : fallback.players;
  const board = meta ? meta.board : fallback.board;
  const pot = meta ? meta.pot : fallback.pot;
  const inMiddle = meta ? pot - meta.streetCommit.reduce((a, b) => a + b, 0) : pot;
  const seat = (p: number) => {
    const bet = meta?.streetCommit[p] ?? 0;
    const folded = meta?.kind === "fold" && meta.player === p;
    const acting = meta?.kind === "decision" && meta.player === p;
    const stack = meta ? meta.stack - (meta.commit[p] ?? 0) : fallback.stack;
    const name = names[p] ?? "";
    return (
      <div key={p} class={`seat${acting ? " acting" : ""}${folded ? " folded" : ""}`}>
        {bet > 0 && (
          <span class="seat-bet" aria-label={`${name} has bet ${chipsText(bet)} chips`}>
            {chipsText(bet)}
          </span>
        )}
        <span class="seat-cards">
          {hero && hero.player === p
            ? hero.cards.map((c) => <CardFace key={c} card={c} size="sm" />)
            : [0, 1, 2, 3].map((i) => <CardBack key={i} size="xs" />)}
        </span>
        <span class="seat-plate">
          <strong>{name}</strong> <span class="muted">{folded ? "Folded" : chipsText(stack)}</span>
          {p === players - 1 && <span class="dealer" title="Button">D</span>}
        </span>
      </div>
    );
  };
  const street = STREETS[Math.max(0, Math.min(2, board.length - 3))] ?? "Flop";
  return (
    <div class="table-picture">
      <div class="seats top">{players === 3 ? [seat(1), seat(2)] : seat(1)}</div>
      <div class="felt">
        <div class="board-places" role="group" aria-label={`${street} board`}>
          {[0, 1, 2, 3, 4].map((i) => {
            const c = board[i];
            return c === undefined ? <span key={i} class="card card-md card-empty" /> : <CardFace key={i} card={c} size="md" />;
          })}
        </div>
        <div class="pot">
          Pot <strong>{chipsText(pot)}</strong>
          {Math.abs(inMiddle - pot) > 1e-9 && <span class="muted"> · {chipsText(inMiddle)} in the middle</span>}
        </div>
      </div>
      <div class="seats bottom">{seat(0)}</div>
    </div>
  );
}
