// The followed hand in the Study tab's side panel: the hand's own steps as
// buttons that go where each was played in the solve.
import { HelpMark } from "../guide/HelpMark";
import { samePath } from "../postflop/node";
import { cardsText } from "../core/cards";
import type { Path } from "../solver/protocol";
import { cardSymbol, stepText, type HandSpot } from "./spot";
import type { HandTrace, TracePoint } from "./trace";

export interface HandLinePanelProps {
  spot: HandSpot;
  trace: HandTrace;
  path: Path;
  /** The hero's four cards are not a hand of the hero's range in the solve. */
  outside: boolean;
  onStep(point: TracePoint): void;
  onFilter(text: string): void;
  onForget(): void;
}

export function HandLinePanel({ spot, trace, path, outside, onStep, onFilter, onForget }: HandLinePanelProps) {
  const hero = spot.hero !== null && spot.heroCards ? spot.names[spot.hero] : null;
  const cards = spot.heroCards ?? [];
  return (
    <section class="hand-line" aria-label="The hand's line">
      <p>
        Hand #{spot.id}
        {hero !== null && <>: <strong>{hero}</strong> holds {cards.map(cardSymbol).join(" ")}</>}. Each step goes to where it was played,
        with the solve's nearest size. <HelpMark id="hand-history" />
      </p>
      <ol class="hand-steps">
        {spot.line.map((step, i) => {
          const point = trace.points[i];
          const label = trace.labels[i];
          const sized = step.kind === "move" && (step.act === "bet" || step.act === "raise") && label;
          const current = point !== undefined && samePath(point.path, path);
          return (
            <li key={i}>
              <button type="button" class={current ? "link-button current" : "link-button"} disabled={!point}
                aria-current={current ? "step" : undefined} onClick={() => point && onStep(point)}>
                {stepText(step, spot.names)}
                {sized && <span class="muted"> as {label}</span>}
              </button>
            </li>
          );
        })}
      </ol>
      {outside && hero !== null && (
        <p class="hint">This hand is not in {hero}'s range in setup, so the solve has no play for it; the steps still show how the range plays.</p>
      )}
      {trace.reason !== null && <p class="hint">The solve parts from the hand at step {trace.points.length}: {trace.reason}</p>}
      <p class="hand-line-links">
        {hero !== null && !outside && (
          <button type="button" class="link-button" onClick={() => onFilter(cardsText(cards))}>
            Show only this hand
          </button>
        )}
        <button type="button" class="link-button" onClick={onForget}>Forget the hand</button>
      </p>
    </section>
  );
}
