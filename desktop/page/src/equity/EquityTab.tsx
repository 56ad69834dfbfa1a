import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { CardRow } from "../core/CardFace";
import { cardName, cardsText, parseCards, RANKS, SUIT_NAMES, SUIT_SYMBOLS } from "../core/cards";
import { HelpMark } from "../guide/HelpMark";
import { EquityCalculator, workerCount, type CalculatorState, type EquityWorkerLike } from "./calculator";
import { MOST_BOARD, MOST_DEAD, MOST_PLAYERS, readInputs, type Reading } from "./inputs";
import {
  BOARD_COLOUR,
  DEAD_COLOUR,
  DEFAULT_BOXES,
  percentText,
  PLAYER_COLOURS,
  readBoxes,
  statusLine,
  writeBoxes,
  type EquityBoxes,
} from "./screen";

export interface EquityTabProps {
  /** The board of the decision on screen, offered when it differs from the one typed. */
  spotBoard?: readonly number[] | null;
  /** Inside another view: no head line. */
  embedded?: boolean;
  /** For tests: workers of another kind. */
  createWorker?: () => EquityWorkerLike;
}

const startWorker = (): EquityWorkerLike =>
  new Worker(new URL("./equityWorker.ts", import.meta.url), { type: "module", name: "equityWorker" }) as unknown as EquityWorkerLike;

const CLEARED: CalculatorState = { result: null, error: null, ending: "stopped" };

/** Where clicked cards go: the board, the dead cards or player `n` (from 0). */
type Target = "board" | "dead" | number;

/** Rows from the top: spades, hearts, diamonds, clubs. */
const ROW_SUITS = [3, 2, 1, 0] as const;

const limitOf = (t: Target) => (t === "board" ? MOST_BOARD : t === "dead" ? MOST_DEAD : 4);
const textOf = (boxes: EquityBoxes, t: Target) => (t === "board" ? boxes.board : t === "dead" ? boxes.dead : (boxes.players[t] ?? ""));
const withText = (boxes: EquityBoxes, t: Target, text: string): EquityBoxes =>
  t === "board" ? { ...boxes, board: text } : t === "dead" ? { ...boxes, dead: text } : { ...boxes, players: boxes.players.map((p, i) => (i === t ? text : p)) };
const colourOf = (t: Target) => (t === "board" ? BOARD_COLOUR : t === "dead" ? DEAD_COLOUR : (PLAYER_COLOURS[t] ?? BOARD_COLOUR));
const nameOf = (t: Target) => (t === "board" ? "the board" : t === "dead" ? "the dead cards" : `player ${t + 1}`);
/**
 * The cards a box names, when it is only cards (a list or a pattern names none). Long texts are lists: they are
 * not read again on every result the workers post.
 */
const cardsOf = (text: string) => (text.length > 4 * MOST_DEAD ? [] : (parseCards(text) ?? []));

/** The Postflop workspace's Equity tab: each player's share of the pot once the board is complete. */
export function EquityTab({ spotBoard = null, embedded = false, createWorker = startWorker }: EquityTabProps) {
  const [boxes, setBoxes] = useState<EquityBoxes>(readBoxes);
  const [target, setTarget] = useState<Target>("board");
  // The calculator's state with the reading it belongs to: in the render that brings new inputs, before the
  // effect below voids the job, the old figures must not show beside the new boxes.
  const [shown, setShown] = useState<{ reading: Reading | null; state: CalculatorState }>({ reading: null, state: CLEARED });
  const working = useRef<Reading | null>(null);
  const calculator = useRef<EquityCalculator | null>(null);
  if (!calculator.current)
    calculator.current = new EquityCalculator({
      createWorker,
      workers: workerCount(navigator.hardwareConcurrency),
      onChange: (state) => setShown({ reading: working.current, state }),
    });
  const calc = calculator.current;
  useEffect(() => () => calc.dispose(), [calc]);

  const reading = useMemo(() => readInputs(boxes.board, boxes.dead, boxes.players), [boxes]);
  useEffect(() => {
    working.current = reading;
    calc.change(reading.job, reading.exact);
  }, [reading]);
  const state = shown.reading === reading ? shown.state : CLEARED;
  useEffect(() => writeBoxes(boxes), [boxes]);

  const typedBoard = cardsOf(boxes.board);
  const offered = spotBoard && spotBoard.length > 0 && cardsText(spotBoard) !== cardsText(typedBoard) ? spotBoard : null;
  const players = boxes.players.length;
  const shownTarget: Target = typeof target === "number" && target >= players ? "board" : target;

  const targets: Target[] = ["board", ...boxes.players.map((_, i) => i), "dead"];
  const owner = useMemo(() => {
    const named = new Map<number, Target>();
    for (const t of targets) for (const c of cardsOf(textOf(boxes, t))) if (!named.has(c)) named.set(c, t);
    return named;
  }, [boxes]);
  const picked = cardsOf(textOf(boxes, shownTarget));
  const full = picked.length >= limitOf(shownTarget);

  const pick = (card: number) => {
    const on = picked.includes(card);
    const next = on ? picked.filter((c) => c !== card) : [...picked, card];
    setBoxes(withText(boxes, shownTarget, cardsText(next)));
    if (!on && typeof shownTarget === "number" && next.length === 4) {
      const later = boxes.players.findIndex((p, i) => i > shownTarget && p.trim() === "");
      if (later >= 0) setTarget(later);
    }
  };
  const addPlayer = () => {
    if (players >= MOST_PLAYERS) return;
    setBoxes({ ...boxes, players: [...boxes.players, ""] });
    setTarget(players);
  };
  const removePlayer = (i: number) => {
    setBoxes({ ...boxes, players: boxes.players.filter((_, j) => j !== i) });
    if (typeof shownTarget === "number" && shownTarget >= i) setTarget(shownTarget === i ? "board" : shownTarget - 1);
  };
  const result = state.result && state.result.equity.length === players ? state.result : null;
  const hint =
    shownTarget === "board" ? "Click cards for the board, three to five." : shownTarget === "dead" ? "Click cards for the dead cards." : `Click cards for player ${shownTarget + 1}, four.`;

  return (
    <section class="equity" aria-label="Equity calculator">
      {!embedded && (
        <header class="equity-head">
          <h2>
            Equity <HelpMark id="equity" />
          </h2>
          <p class="muted">Each player's chance of winning once the board is complete, ties split.</p>
        </header>
      )}
      <div class="equity-cards">
        <label class="equity-field">
          <span>Board</span>
          <input class="mono" value={boxes.board} placeholder="None, or QsJd8h" spellcheck={false} aria-invalid={reading.boardError !== null}
            onInput={(e) => setBoxes({ ...boxes, board: (e.currentTarget as HTMLInputElement).value })} />
        </label>
        {typedBoard.length > 0 && <CardRow cards={typedBoard} size="sm" />}
        {offered && (
          <button type="button" class="link" onClick={() => setBoxes({ ...boxes, board: cardsText(offered) })}>
            Use the spot's board, {cardsText(offered)}
          </button>
        )}
        <label class="equity-field">
          <span>Dead cards</span>
          <input class="mono" value={boxes.dead} placeholder="None" spellcheck={false} aria-invalid={reading.deadError !== null}
            onInput={(e) => setBoxes({ ...boxes, dead: (e.currentTarget as HTMLInputElement).value })} />
        </label>
      </div>
      <div class="equity-picker">
        <div class="segmented" role="group" aria-label="Cards for">
          {targets.map((t) => (
            <button key={String(t)} type="button" class={t === shownTarget ? "on" : ""} aria-pressed={t === shownTarget} onClick={() => setTarget(t)}>
              {typeof t === "number" && <span class="equity-swatch" style={{ background: colourOf(t) }} aria-hidden="true" />}
              {t === "board" ? "Board" : t === "dead" ? "Dead" : `Player ${t + 1}`}
            </button>
          ))}
        </div>
        <span class="muted equity-hint">{hint}</span>
        <button type="button" onClick={() => setBoxes(withText(boxes, shownTarget, ""))}>Clear</button>
        <div class="deck" role="group" aria-label="Deck">
          {ROW_SUITS.map((suit) => (
            <div key={suit} class="deck-row">
              {[...RANKS].reverse().map((rank) => {
                const code = RANKS.indexOf(rank) * 4 + suit;
                const on = picked.includes(code);
                const other = owner.get(code);
                const taken = !on && other !== undefined && other !== shownTarget;
                return (
                  <button key={code} type="button" class={`deck-card suit-${SUIT_NAMES[suit]}${on ? " picked" : ""}${taken ? " taken" : ""}`}
                    aria-label={cardName(code)} aria-pressed={on} disabled={taken || (!on && full)}
                    title={taken && other !== undefined ? `In ${nameOf(other)}` : undefined}
                    style={taken && other !== undefined ? { boxShadow: `inset 0 0 0 2px ${colourOf(other)}` } : undefined}
                    onClick={() => pick(code)}>
                    {rank}
                    <span aria-hidden="true">{SUIT_SYMBOLS[suit]}</span>
                  </button>
                );
              })}
            </div>
          ))}
        </div>
      </div>
      <ol class="equity-players">
        {boxes.players.map((text, i) => {
          const read = reading.players[i];
          const colour = PLAYER_COLOURS[i] ?? BOARD_COLOUR;
          return (
            <li key={i} class="equity-player" style={{ borderLeftColor: colour }}>
              <div class="equity-player-head">
                <strong style={{ color: colour }}>Player {i + 1}</strong>
                {players > 2 && <button type="button" class="link" onClick={() => removePlayer(i)}>Remove</button>}
              </div>
              <input class="mono" value={text} spellcheck={false} aria-label={`Player ${i + 1}`} aria-invalid={read?.kind === "error"}
                placeholder="AsKsQhJh, a pattern such as AA ds, or empty for any hand" onFocus={() => setTarget(i)}
                onInput={(e) => setBoxes(withText(boxes, i, (e.currentTarget as HTMLInputElement).value))} />
              {read?.kind === "hands" &&
                (read.single ? <CardRow cards={read.single} size="sm" /> : <span class="muted equity-label">{read.label}</span>)}
              {read?.kind === "error" && <p class="error">{read.text}</p>}
              {result && (
                <div class="equity-figures">
                  <span class="equity-bar" aria-hidden="true">
                    <span style={{ width: `${Math.min(100, (result.equity[i] ?? 0) * 100)}%`, background: colour }} />
                  </span>
                  <strong class="equity-share">{percentText(result.equity[i] ?? 0)}</strong>
                  <span class="muted">
                    win {percentText(result.win[i] ?? 0)} · tie {percentText(result.tie[i] ?? 0)}
                  </span>
                </div>
              )}
            </li>
          );
        })}
      </ol>
      <div class="equity-actions">
        <button type="button" disabled={players >= MOST_PLAYERS} onClick={addPlayer}>Add a player</button>
        <button type="button" onClick={() => { setBoxes(DEFAULT_BOXES); setTarget("board"); }}>Start again</button>
        {state.ending === "running" && !reading.exact && <button type="button" onClick={() => calc.stop()}>Stop</button>}
      </div>
      <p class="equity-status" role="status">{statusLine(reading, state)}</p>
    </section>
  );
}
