import { cardName, RANKS, SUIT_NAMES, SUIT_SYMBOLS } from "../core/cards";
import { percentText } from "../core/formats";
import type { ActionInfo, NodeMeta, RangeFrequencies, TrailStep } from "./node";

export interface ActionPanelProps {
  meta: NodeMeta | null;
  infos: ActionInfo[];
  frequencies: RangeFrequencies | null;
  trail: TrailStep[];
  names: string[];
  concealed: boolean;
  busy: boolean;
  onPlay: (index: number) => void;
  onDeal: (card: number) => void;
  onJump: (steps: number) => void;
}

const ROW_SUITS = [3, 2, 1, 0] as const;

export function ActionPanel(p: ActionPanelProps) {
  const { meta } = p;
  return (
    <div class="action-panel" aria-busy={p.busy}>
      <nav class="trail" aria-label="Action history">
        <button type="button" disabled={p.trail.length === 0} onClick={() => p.onJump(0)}>
          Start
        </button>
        {p.trail.map((step, i) => (
          <button key={i} type="button" class="trail-step" style={step.color ? { borderColor: step.color } : undefined}
            disabled={i === p.trail.length - 1} onClick={() => p.onJump(i + 1)}>
            {step.player !== undefined && <span class="muted">{p.names[step.player]} </span>}
            {step.text}
          </button>
        ))}
        {p.trail.length > 0 && (
          <button type="button" title="Back one step (Backspace)" onClick={() => p.onJump(p.trail.length - 1)}>
            ← Back
          </button>
        )}
      </nav>
      {p.busy && <span class="busy" role="status">Loading this spot…</span>}
      {meta?.kind === "decision" && (
        <div class="decision">
          <h3>
            <strong>{p.names[meta.player]}</strong> to act
          </h3>
          <div class="actions">
            {p.infos.map((a) => (
              <button key={a.index} type="button" class="action" style={{ borderColor: a.color }} disabled={p.busy}
                onClick={() => p.onPlay(a.index)}>
                <span class="action-label" style={{ color: a.color }}>{a.label}</span>
                {a.size !== "" && <span class="action-size muted">{a.size}</span>}
                {!p.concealed && p.frequencies && (
                  <span class="action-freq">{percentText(p.frequencies.actions[a.index]?.frequency ?? 0)}</span>
                )}
              </button>
            ))}
          </div>
        </div>
      )}
      {meta?.kind === "chance" && (
        <div class="chance">
          <h3>
            Deal the <strong>{meta.board.length <= 3 ? "turn" : "river"}</strong>{" "}
            <button type="button" class="link" disabled={p.busy || meta.dealable.length === 0}
              onClick={() => {
                const pick = meta.dealable[Math.floor(Math.random() * meta.dealable.length)];
                if (pick !== undefined) p.onDeal(pick);
              }}>
              Random card
            </button>
          </h3>
          <div class="deck" role="group" aria-label="Cards to deal">
            {ROW_SUITS.map((suit) => (
              <div key={suit} class="deck-row">
                {[...RANKS].reverse().map((rank) => {
                  const code = RANKS.indexOf(rank) * 4 + suit;
                  return (
                    <button key={code} type="button" class={`deck-card suit-${SUIT_NAMES[suit]}`} aria-label={cardName(code)}
                      disabled={p.busy || !meta.dealable.includes(code)} onClick={() => p.onDeal(code)}>
                      {rank}
                      <span aria-hidden="true">{SUIT_SYMBOLS[suit]}</span>
                    </button>
                  );
                })}
              </div>
            ))}
          </div>
        </div>
      )}
      {(meta?.kind === "showdown" || meta?.kind === "fold") && (
        <div class="ending">
          <p>
            {meta.kind === "showdown" ? (
              <>
                The hand goes to <strong>showdown</strong>
              </>
            ) : (
              <>
                <strong>{p.names[meta.player]}</strong> folds
              </>
            )}
          </p>
          <p class="hint muted">The lists show each player's range and value at the end of this line.</p>
        </div>
      )}
    </div>
  );
}
