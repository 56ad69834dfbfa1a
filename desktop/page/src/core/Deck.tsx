import { cardName, RANKS, SUIT_NAMES, SUIT_SYMBOLS } from "./cards";

/** Rows from the top: spades, hearts, diamonds, clubs. */
const ROW_SUITS = [3, 2, 1, 0] as const;

export interface DeckProps {
  picked: number[];
  onPick: (cards: number[]) => void;
  /** How many cards can be picked; the others are disabled while that many are. */
  most: number;
  label: string;
  /** Each suit's row is a group named after its suit. */
  namedRows?: boolean;
}

/** The 52 cards as toggles, ace down to two in each suit's row; picks are kept in the order made. */
export function Deck({ picked, onPick, most, label, namedRows = false }: DeckProps) {
  const full = picked.length >= most;
  return (
    <div class="deck" role="group" aria-label={label}>
      {ROW_SUITS.map((suit) => (
        <div key={suit} class="deck-row" role={namedRows ? "group" : undefined} aria-label={namedRows ? SUIT_NAMES[suit] : undefined}>
          {[...RANKS].reverse().map((rank) => {
            const code = RANKS.indexOf(rank) * 4 + suit;
            const on = picked.includes(code);
            return (
              <button key={code} type="button" class={`deck-card suit-${SUIT_NAMES[suit]}${on ? " picked" : ""}`}
                aria-label={cardName(code)} aria-pressed={on} disabled={!on && full}
                onClick={() => onPick(on ? picked.filter((c) => c !== code) : [...picked, code])}>
                {rank}
                <span aria-hidden="true">{SUIT_SYMBOLS[suit]}</span>
              </button>
            );
          })}
        </div>
      ))}
    </div>
  );
}
