import type { ComponentChildren } from "preact";

export type Mode = "preflop" | "postflop";

const MODES: { mode: Mode; label: string }[] = [
  { mode: "preflop", label: "Preflop" },
  { mode: "postflop", label: "Postflop" },
];

export interface ModeBarProps {
  mode: Mode;
  onMode: (mode: Mode) => void;
  /** Pushed to the right: the update button and the Help menu. */
  end?: ComponentChildren;
}

export function ModeBar({ mode, onMode, end }: ModeBarProps) {
  return (
    <nav class="modebar" aria-label="Mode">
      <span class="brand">
        Quor<span class="brand-accent">vanta</span>
      </span>
      {MODES.map((m) => (
        <button
          key={m.mode}
          type="button"
          class={m.mode === mode ? "mode active" : "mode"}
          aria-pressed={m.mode === mode}
          onClick={() => onMode(m.mode)}
        >
          {m.label}
        </button>
      ))}
      <div class="bar-end">{end}</div>
    </nav>
  );
}
