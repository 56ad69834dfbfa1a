import { cardName, RANKS, rankOf, SUIT_NAMES, SUIT_SYMBOLS, suitOf } from "./cards";

export type CardSize = "xs" | "sm" | "md" | "lg";

/** One card: its rank letter and (in the larger sizes) its suit sign, on its suit's colour. */
export function CardFace({ card, size = "md" }: { card: number; size?: CardSize }) {
  return (
    <span class={`card card-${size} suit-${SUIT_NAMES[suitOf(card)]}`} role="img" aria-label={cardName(card)}>
      <span class="card-rank">{RANKS[rankOf(card)]}</span>
      <span class="card-suit" aria-hidden="true">
        {SUIT_SYMBOLS[suitOf(card)]}
      </span>
    </span>
  );
}

export function CardRow({ cards, size = "md" }: { cards: readonly number[]; size?: CardSize }) {
  return (
    <span class="card-row">
      {cards.map((c, i) => (
        <CardFace key={i} card={c} size={size} />
      ))}
    </span>
  );
}

/** The four cards of hand `index` in an array of four codes per hand. */
export function HandCards({ hands, index, size = "xs" }: { hands: Uint8Array; index: number; size?: CardSize }) {
  return <CardRow cards={Array.from(hands.subarray(4 * index, 4 * index + 4))} size={size} />;
}

export function CardBack({ size = "md" }: { size?: CardSize }) {
  return <span class={`card card-${size} card-back`} role="img" aria-label="Face-down card" />;
}
