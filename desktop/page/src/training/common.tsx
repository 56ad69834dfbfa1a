// Pieces the training views share: the answer buttons, a kept hand drawn as cards and the notice
// about a solution still far from solved.
import { useEffect, useRef } from "preact/hooks";
import { CardRow } from "../core/CardFace";
import { parseCards } from "../core/cards";
import { fixedText, mchipText } from "../core/formats";
import type { ActionInfo } from "../postflop/node";

/** Losses below half a thousandth of a chip are not worth a word. */
export const LEAST_LOSS = 0.0005;
/** Above this exploitability (per cent of the pot) grades may still move. */
export const ROUGH_PCT = 0.5;

export const wholePct = (share: number): string => `${Math.floor(100 * share + 0.5)}%`;

export function roughNotice(exploitabilityPct: number | null, unmeasured: string): string | null {
  if (exploitabilityPct === null) return unmeasured;
  if (exploitabilityPct > ROUGH_PCT)
    return `The solution is still rough (${fixedText(exploitabilityPct, 2)}% exploitable); grades may shift as it improves.`;
  return null;
}

/** A hand kept as text, drawn as cards like everywhere else (its text when it does not read as cards). */
export function KeptHand({ hand }: { hand: string }) {
  const cards = parseCards(hand);
  return cards ? <CardRow cards={cards} size="xs" /> : <span class="mono">{hand}</span>;
}

/** True when the key press is typing in a box, where number keys belong to the box. */
export const typingIn = (target: EventTarget | null): boolean =>
  target instanceof HTMLElement &&
  (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement ||
    target.isContentEditable || target.getAttribute("role") === "listbox");

/**
 * Listens to the window's keys while mounted, leaving out presses with a
 * modifier and typing in a box. The handler may change on every render.
 */
export function useTrainerKeys(onKey: (e: KeyboardEvent) => void): void {
  const live = useRef(onKey);
  live.current = onKey;
  useEffect(() => {
    const listen = (e: KeyboardEvent) => {
      if (!e.ctrlKey && !e.metaKey && !e.altKey && !typingIn(e.target)) live.current(e);
    };
    window.addEventListener("keydown", listen);
    return () => window.removeEventListener("keydown", listen);
  }, []);
}

/** The action a key 1 to 9 stands for, or -1. */
export const numberKey = (e: KeyboardEvent): number => (e.key.length === 1 && e.key >= "1" && e.key <= "9" ? Number(e.key) - 1 : -1);

/** Space or Enter meant for the view, not for a focused button (which clicks by itself). */
export const moveOnKey = (e: KeyboardEvent): boolean => (e.key === " " || e.key === "Enter") && !(e.target instanceof HTMLButtonElement);

export interface AnswerButtonsProps {
  infos: ActionInfo[];
  /** After answering: the hand's frequencies and values (chips) per action. */
  shown: { frequencies: number[]; values: number[] } | null;
  chosen: number | null;
  disabled: boolean;
  onAnswer(index: number): void;
}

export function AnswerButtons(p: AnswerButtonsProps) {
  return (
    <div class="train-actions">
      {p.infos.map((a, i) => (
        <button key={a.index} type="button" class={p.chosen === a.index ? "train-action chosen" : "train-action"}
          style={{ borderColor: a.color }} disabled={p.disabled} onClick={() => p.onAnswer(a.index)}>
          {i < 9 && <kbd class="key-hint">{i + 1}</kbd>}
          <span class="action-label" style={{ color: a.color }}>{a.label}</span>
          {a.size !== "" && <span class="action-size muted">{a.size}</span>}
          {p.shown && (
            <>
              <span class="train-bar" aria-hidden="true">
                <span style={{ width: `${100 * Math.min(1, Math.max(0, p.shown.frequencies[a.index] ?? 0))}%`, background: a.color }} />
              </span>
              <span class="train-freq">{wholePct(p.shown.frequencies[a.index] ?? 0)}</span>
              <span class="train-ev muted">EV {mchipText(p.shown.values[a.index] ?? 0)}</span>
            </>
          )}
        </button>
      ))}
    </div>
  );
}
