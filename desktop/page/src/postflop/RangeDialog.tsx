import { useMemo } from "preact/hooks";
import { HandCards } from "../core/CardFace";
import { countText } from "../core/cards";
import type { FilterTest } from "../core/filter";
import { rangeHands } from "../core/rangeStats";
import { Dialog } from "../shell/Dialog";
import { VirtualList } from "../shell/VirtualList";

interface RangeDialogProps {
  name: string;
  text: string;
  board: number[];
  test: FilterTest | null;
  onClose: () => void;
}

/** One player's hands that pass the filter, a row each, with their weights. */
export function RangeDialog({ name, text, board, test, onClose }: RangeDialogProps) {
  const all = useMemo(() => rangeHands(text), [text]);
  const shown = useMemo(() => {
    if (!test) return all;
    const cards: number[] = [];
    const weights: number[] = [];
    for (let i = 0; i < all.weights.length; i++)
      if (test(all.cards, 4 * i, 0, 0, board)) {
        cards.push(...all.cards.subarray(4 * i, 4 * i + 4));
        weights.push(all.weights[i] ?? 0);
      }
    return { cards: Uint8Array.from(cards), weights: Float32Array.from(weights) };
  }, [all, test, board]);
  const count = shown.weights.length;
  return (
    <Dialog title={`${name}'s hands`} onClose={onClose}>
      <p class="muted">
        {test ? `${countText(count)} of ${countText(all.weights.length)} hands pass the filter` : `${countText(count)} hands`}
      </p>
      <VirtualList
        className="hand-list"
        label={`${name}'s hands`}
        count={count}
        rowHeight={30}
        resetKey={shown}
        render={(i) => (
          <div class="hand-row" role="listitem">
            <HandCards hands={shown.cards} index={i} />
            <span class="muted">{Math.round((shown.weights[i] ?? 0) * 1000) / 10} %</span>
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
