// The flop panel of the Preflop workspace: a line that closes the preflop
// betting, its pot, stacks and ranges, and a flop picked to open it in
// Postflop as a two- or three-player spot.
import { useEffect, useRef, useState } from "preact/hooks";
import { ALL_HANDS, cardsText, postflopOrder, twoDecimals } from "../../core/cards";
import { combinationTable } from "../classRangeFiles";
import { Deck } from "../../core/Deck";
import { fixedText } from "../../core/formats";
import { HAND_OVER_LEFT_OUT, handOverReach, type ThreePlayerHandOver, type TwoPlayerHandOver } from "../../postflop/handOver";
import { rangeTextAside } from "../../postflop/rangeAside";

/** The end of a line as the decision source reads it (amounts in hundredths of a big blind). */
export interface LineEnd {
  kind: "fold" | "allin" | "flop" | "equity" | string;
  /** The seats still in, ascending. */
  live: number[];
  commit: number[];
  /** One array over the hand classes per seat in `live`: its reach through its own play. */
  reach: ArrayLike<number>[];
}

export interface LineSource {
  line(path: readonly number[]): Promise<LineEnd>;
}

export interface FlopPanelProps {
  source: LineSource;
  /** The decision's path and the chosen action. */
  line: number[];
  title: string;
  players: number;
  /** Each seat's starting stack, hundredths of a big blind. */
  stack: number;
  rake: { pct: number; cap: number };
  /** Hands per class (1 to 24), by class id. */
  classSizes: ArrayLike<number>;
  /** Moves whenever the solve has moved enough for the line to be asked again. */
  tick: number;
  onOpenFlop?: (spot: TwoPlayerHandOver, board: string) => void;
  onOpenThreeWay?: (spot: ThreePlayerHandOver, board: string) => void;
  onClose: () => void;
  /** Range text of class weights; the preflop client's "hand@percent" form to three decimals unless a test says otherwise. */
  rangeText?: (weights: ArrayLike<number>) => Promise<string>;
  random?: () => number;
}

const SEAT_NAMES = ["UTG", "HJ", "CO", "BTN", "SB", "BB"];

/** Preflop seat names: "SB" and "BB" heads-up, else the last n of the six-max names. */
export function seatNames(players: number): string[] {
  return players === 2 ? ["SB", "BB"] : SEAT_NAMES.slice(SEAT_NAMES.length - players);
}

/** The players who see the flop, first to act first. */
export function flopPlayers(players: number, live: readonly number[]): number[] {
  return postflopOrder(players).filter((s) => live.includes(s));
}

/** Share of all four-card hands a reach over classes holds. */
export function rangeShare(reach: ArrayLike<number>, sizes: ArrayLike<number>): number {
  let sum = 0;
  for (let c = 0; c < reach.length; c++) sum += (reach[c] ?? 0) * (sizes[c] ?? 0);
  return sum / ALL_HANDS;
}

export interface FlopFacts {
  players: number[];
  names: string[];
  pot: number;
  behind: number;
  shares: number[];
}

export function flopFacts(end: LineEnd, players: number, stack: number, sizes: ArrayLike<number>): FlopFacts {
  const seats = flopPlayers(players, end.live);
  const names = seatNames(players);
  const reachOf = (s: number) => end.reach[end.live.indexOf(s)] ?? [];
  return {
    players: seats,
    names: seats.map((s) => names[s] ?? `Seat ${s + 1}`),
    pot: end.commit.reduce((a, b) => a + b, 0) / 100,
    behind: Math.min(...seats.map((s) => (stack - (end.commit[s] ?? 0)) / 100)),
    shares: seats.map((s) => rangeShare(reachOf(s), sizes)),
  };
}

// Written aside: a line's whole-deck range text took the page hundreds of milliseconds a player.
const defaultRangeText = async (weights: ArrayLike<number>) => rangeTextAside(await combinationTable(), weights, 3);

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function FlopPanel(props: FlopPanelProps) {
  const { source, line, players, stack, classSizes } = props;
  const [end, setEnd] = useState<LineEnd | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [picked, setPicked] = useState<number[]>([]);
  const [opening, setOpening] = useState(false);
  const lineKey = line.join(",");
  // Answers for a line or source no longer shown are dropped.
  const current = useRef({ source, lineKey });
  current.current = { source, lineKey };

  useEffect(() => {
    let live = true;
    source.line(line).then(
      (answer) => {
        if (!live) return;
        setEnd(answer);
        setError(null);
      },
      (e: unknown) => {
        if (live) setError(messageOf(e));
      },
    );
    return () => {
      live = false;
    };
  }, [source, lineKey, props.tick]);

  // A new line is a new spot: its facts and flop start afresh.
  useEffect(() => {
    setEnd(null);
    setPicked([]);
  }, [source, lineKey]);

  const facts = end ? flopFacts(end, players, stack, classSizes) : null;
  const count = facts?.players.length ?? 0;
  const handOver = count === 3 ? props.onOpenThreeWay : count === 2 ? props.onOpenFlop : undefined;

  const open = async () => {
    if (picked.length !== 3 || !handOver) return;
    const asked = { source, lineKey };
    setOpening(true);
    setError(null);
    try {
      // The solve may have moved since the facts were read.
      const fresh = await source.line(line);
      if (current.current.source !== asked.source || current.current.lineKey !== asked.lineKey) return;
      const f = flopFacts(fresh, players, stack, classSizes);
      const make = props.rangeText ?? defaultRangeText;
      const ranges = await Promise.all(f.players.map((s) => make(handOverReach(fresh.reach[fresh.live.indexOf(s)] ?? []))));
      if (current.current.source !== asked.source || current.current.lineKey !== asked.lineKey) return;
      const board = cardsText(picked);
      const base = { names: f.names, pot: f.pot, stack: f.behind, rakePct: props.rake.pct, rakeCap: props.rake.cap, ranges };
      if (f.players.length === 3 && props.onOpenThreeWay) props.onOpenThreeWay(base, board);
      else if (f.players.length === 2 && props.onOpenFlop) props.onOpenFlop({ ...base, bigBlind: 1 }, board);
      else throw new Error(`${f.players.length} players see this flop now.`);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setOpening(false);
    }
  };

  const randomFlop = () => {
    const rnd = props.random ?? Math.random;
    const deck = Array.from({ length: 52 }, (_, c) => c);
    const out: number[] = [];
    for (let i = 0; i < 3; i++) out.push(...deck.splice(Math.floor(rnd() * deck.length) % deck.length, 1));
    setPicked(out);
  };

  return (
    <section class="flop-panel" aria-label="Solve a flop from this line">
      <header class="flop-panel-head">
        <strong>{props.title}: to the flop</strong>
        <button type="button" class="icon" aria-label="Close" title="Close" onClick={props.onClose}>✕</button>
      </header>
      {error && <p class="error" role="alert">{error}</p>}
      {facts && end && (
        <>
          <dl class="facts">
            <div class="fact"><dt>Pot</dt><dd>{twoDecimals(facts.pot)} bb</dd></div>
            <div class="fact"><dt>Behind</dt><dd>{twoDecimals(facts.behind)} bb</dd></div>
            {facts.names.map((n, i) => (
              <div key={n} class="fact" title={i === 0 ? "First to act after the flop" : undefined}>
                <dt>{n}</dt>
                <dd>{fixedText(100 * (facts.shares[i] ?? 0), 1)}% of hands</dd>
              </div>
            ))}
          </dl>
          {end.kind === "equity" && <p class="muted">This solve values this flop by equity; solved on its own, it is played out.</p>}
          {count > 3 ? (
            <p class="muted">
              {count} players see this flop. Flops are solved here for two or three players; with more, export each player's range from
              the decisions before.
            </p>
          ) : (
            <>
              <Deck picked={picked} onPick={setPicked} most={3} label="Flop cards" namedRows />
              <div class="flop-panel-buttons">
                <button type="button" class="primary" disabled={picked.length !== 3 || !handOver || opening} onClick={() => void open()}>
                  {opening ? "Opening…" : picked.length === 3 ? `Open ${cardsText(picked)} in Postflop` : "Pick three cards"}
                </button>
                <button type="button" onClick={randomFlop}>Random flop</button>
              </div>
              <p class="muted">
                Postflop solves this flop{count === 3 ? " for three players" : ""} on its own from these ranges, with the bet sizes set in its
                setup. The preflop solve plays its flops in coarser groups to stay fast, so its own flop play is a guide only. The ranges are
                the solve's as it stands when you open the flop. {HAND_OVER_LEFT_OUT}
              </p>
            </>
          )}
        </>
      )}
    </section>
  );
}
