// The question asked before a run closes the solve on screen: the start screen's solve and a batch run ask it
// alike, so a player meets one wording and one pair of answers wherever their work could go.

export interface ReplaceQuestionProps {
  /** What the run solves, as the question names it ("Ah Kd 2c", "2 flops"). */
  what: string;
  /** The answer that goes ahead ("Solve it", "Solve them"). */
  goLabel: string;
  onGo: () => void;
  onKeep: () => void;
  /** A class of the asker's own beside "start-ask", for its place in the layout. */
  extraClass?: string;
}

export function ReplaceQuestion(p: ReplaceQuestionProps) {
  return (
    <div class={p.extraClass ? `start-ask ${p.extraClass}` : "start-ask"} role="alertdialog" aria-label="Replace the solve on screen">
      <p>Solving {p.what} closes the solve on screen; save it first under File to keep it.</p>
      <div class="start-buttons">
        <button type="button" class="primary" onClick={p.onGo}>
          {p.goLabel}
        </button>
        <button type="button" onClick={p.onKeep}>
          Keep the solve on screen
        </button>
      </div>
    </div>
  );
}
