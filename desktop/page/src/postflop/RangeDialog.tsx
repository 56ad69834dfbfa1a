import { useMemo } from "preact/hooks";
import { HandCards } from "../core/CardFace";
import { countText } from "../core/cards";
import { rangeHands } from "../core/rangeStats";
import { Dialog } from "../shell/Dialog";
import { VirtualList } from "../shell/VirtualList";

/** One player's hands, a row each, with their weights. */
export function RangeDialog({ name, text, onClose }: { name: string; text: string; board: number[]; onClose: () => void }) {
  const { cards, weights } = useMemo(() => rangeHands(text), [text]);
  return (
    <Dialog title={`${name}'s hands`} onClose={onClose}>
      <p class="muted">{countText(weights.length)} hands</p>
      <VirtualList
        className="hand-list"
        label={`${name}'s hands`}
        count={weights.length}
        rowHeight={30}
        render={(i) => (
          <div class="hand-row" role="listitem">
            <HandCards hands={cards} index={i} />
            <span class="muted">{Math.round((weights[i] ?? 0) * 1000) / 10} %</span>
          </div>
        )}
      />
      <div class="dialog-actions">
        <button type="button" class="primary" data-autofocus onClick={onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
