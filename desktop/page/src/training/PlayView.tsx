// Play a hand: the user plays one seat from the root against the solution,
// which plays the other seat and deals the cards to come.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { CardBack, CardRow } from "../core/CardFace";
import { chipsText, fixedText, mchipText } from "../core/formats";
import { actionInfos, type NodeMeta } from "../postflop/node";
import type { NodeRecord, Path } from "../solver/protocol";
import { AnswerButtons, LEAST_LOSS, moveOnKey, numberKey, roughNotice, useTrainerKeys } from "./common";
import type { Uniform } from "./draw";
import { GRADE_LABELS, gradeAnswer, isGood, solverText, type Grade } from "./grading";
import { dealHands, dealtCardText, handCards, handFrequencies, handText, handValues, pickAction, pickCard, type Deal } from "./hands";
import type { Answer } from "./sessions";

/** The pause before the solver's move or a dealt card, so the user can follow the hand. */
export const MOVE_DELAY_MS = 650;

export type LogEntry =
  | { kind: "move"; text: string }
  | { kind: "card"; text: string }
  | { kind: "answer"; text: string; grade: Grade; loss: number; pot: number; solver: string };

export interface PlayViewProps {
  /** The node on screen, null while none. */
  node: NodeRecord | null;
  meta: NodeMeta | null;
  path: Path;
  settled: boolean;
  hands: readonly Uint8Array[];
  names: string[];
  line: string;
  exploitabilityPct: number | null;
  onAnswer(answer: Answer): void;
  onHand(hand: { player: number; cards: number[] } | null): void;
  onPlay(index: number): void;
  onDeal(card: number): void;
  onRoot(): void;
  random?: Uniform;
}

const lower = (label: string, size: string) => label.toLowerCase() + (size === "" ? "" : ` ${size}`);

export function PlayView(p: PlayViewProps) {
  const random = p.random ?? Math.random;
  const [seat, setSeat] = useState(1);
  const [deal, setDeal] = useState<Deal | null>(null);
  const [log, setLog] = useState<LogEntry[]>([]);
  const [waiting, setWaiting] = useState(false);
  const [empty, setEmpty] = useState(false);
  const [ending, setEnding] = useState<string | null>(null);
  const handled = useRef(new Set<string>());
  const infos = useMemo(() => (p.meta ? actionInfos(p.meta) : []), [p.meta]);
  const pathKey = p.path.join(",");
  const other = 1 - seat;

  const heroCards = deal ? handCards(p.hands[seat] ?? new Uint8Array(0), deal.hero) : [];
  const villainCards = deal ? handCards(p.hands[other] ?? new Uint8Array(0), deal.villain) : [];

  const dealNow = (node: NodeRecord) => {
    const d = dealHands(node, seat, p.hands, random);
    handled.current = new Set();
    setDeal(d);
    setEmpty(d === null);
    setEnding(null);
  };

  const start = () => {
    setLog([]);
    setDeal(null);
    setEnding(null);
    if (p.path.length === 0 && p.settled && p.node) dealNow(p.node);
    else {
      setWaiting(true);
      p.onRoot();
    }
  };

  useEffect(() => {
    if (waiting && p.path.length === 0 && p.settled && p.node) {
      setWaiting(false);
      dealNow(p.node);
    }
  }, [waiting, pathKey, p.settled, p.node]);

  useEffect(() => {
    p.onHand(deal ? { player: seat, cards: heroCards } : null);
  }, [deal, seat]);
  useEffect(() => () => p.onHand(null), []);

  // Each node of a played hand is handled once; leaving it cancels the pending move.
  useEffect(() => {
    const node = p.node;
    const meta = p.meta;
    if (!deal || !node || !meta || !p.settled || ending !== null || handled.current.has(pathKey)) return;
    if (meta.kind === "decision" && meta.player === seat) return;
    handled.current.add(pathKey);
    let timer: ReturnType<typeof setTimeout> | null = null;
    let fired = false;
    const later = (move: () => void) => setTimeout(() => {
      fired = true;
      move();
    }, MOVE_DELAY_MS);
    if (meta.kind === "decision") {
      const frequencies = handFrequencies(node, other, deal.villain, infos.length);
      const a = pickAction(frequencies, random);
      const info = infos[a];
      setLog((l) => [...l, { kind: "move", text: `${p.names[other] ?? ""} ${lower(info?.label ?? "", info?.size ?? "")}` }]);
      timer = later(() => p.onPlay(a));
    } else if (meta.kind === "chance") {
      const card = pickCard(meta.dealable, [...heroCards, ...villainCards], random);
      if (card >= 0) {
        setLog((l) => [...l, { kind: "card", text: dealtCardText(card, meta.board.length) }]);
        timer = later(() => p.onDeal(card));
      }
    } else if (meta.kind === "fold") {
      setEnding(meta.player === seat ? "You fold." : `${p.names[other] ?? ""} folds: the pot is yours.`);
    } else {
      const mine = node.score[seat]?.[deal.hero] ?? 0;
      const theirs = node.score[other]?.[deal.villain] ?? 0;
      const pot = chipsText(meta.pot);
      setEnding(mine > theirs ? `Showdown: you win the pot of ${pot}.` : mine < theirs ? `Showdown: ${p.names[other] ?? ""} wins the pot of ${pot}.` : `Showdown: the pot of ${pot} is split.`);
    }
    return () => {
      if (timer !== null && !fired) {
        clearTimeout(timer);
        // Left before the move was made: the node may be handled again when it comes back.
        handled.current.delete(pathKey);
      }
    };
  }, [deal, pathKey, p.settled, ending]);

  const heroTurn = deal !== null && ending === null && p.settled && p.meta?.kind === "decision" && p.meta.player === seat && p.node !== null;
  const answer = (choice: number) => {
    const node = p.node;
    const meta = p.meta;
    if (!heroTurn || !node || !meta || !deal) return;
    const frequencies = handFrequencies(node, seat, deal.hero, infos.length);
    const values = handValues(node, seat, deal.hero, infos.length);
    const graded = gradeAnswer(frequencies, values, choice, meta.pot);
    const info = infos[choice];
    const solver = solverText(infos.map((i) => i.label), frequencies);
    setLog((l) => [...l, { kind: "answer", text: `You ${lower(info?.label ?? "", info?.size ?? "")}`, grade: graded.grade, loss: graded.loss, pot: meta.pot, solver }]);
    p.onAnswer({
      hand: handText(p.hands[seat] ?? new Uint8Array(0), deal.hero), line: p.line, seat: p.names[seat] ?? "", chose: info?.label ?? "",
      solver, grade: graded.grade, loss: graded.loss, pot: meta.pot,
    });
    p.onPlay(choice);
  };

  useTrainerKeys((e) => {
    const k = numberKey(e);
    if (heroTurn && k >= 0 && k < infos.length) {
      e.preventDefault();
      answer(k);
    } else if (ending !== null && moveOnKey(e)) {
      e.preventDefault();
      start();
    }
  });

  const next = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (ending !== null) next.current?.focus();
  }, [ending]);

  const answers = log.filter((e): e is Extract<LogEntry, { kind: "answer" }> => e.kind === "answer");
  const good = answers.filter((a) => isGood(a.grade)).length;
  const lost = answers.reduce((s, a) => s + a.loss, 0);
  const summary = answers.length === 0
    ? "You had no decision in this hand."
    : `${good} of ${answers.length} ${answers.length === 1 ? "decision" : "decisions"} as the solver plays them${lost > 0 ? `; ${mchipText(lost)} mchip given up in all.` : "."}`;
  const notice = roughNotice(p.exploitabilityPct, "The solution has not been measured yet; grades may shift as it improves.");
  const dealt = deal !== null || log.length > 0;

  return (
    <div class="train-play">
      {notice && <p class="hint train-notice">{notice}</p>}
      <div class="train-play-head">
        <div class="segmented" role="group" aria-label="Play as">
          {[0, 1].map((s) => (
            <button key={s} type="button" aria-pressed={seat === s} class={seat === s ? "on" : ""}
              disabled={deal !== null && ending === null} onClick={() => setSeat(s)}>
              Play as {p.names[s] ?? ""}
            </button>
          ))}
        </div>
        <button type="button" class={dealt ? "" : "primary"} onClick={start}>
          {dealt ? "Deal a new hand" : "Deal a hand"}
        </button>
      </div>
      {!dealt && !waiting && (
        <p class="hint muted">
          You are dealt a hand from the {p.names[seat]} range and the solver one from the {p.names[other]} range, at the start of the
          spot. The solver plays its hand as the solution does, the cards to come are dealt at random, and each of your decisions is
          graded.
        </p>
      )}
      {empty && <p class="hint">No hand could be dealt: one of the ranges has no hand that can be held with the other.</p>}
      {deal && (
        <div class="train-seats">
          <div>
            <span class="muted">You ({p.names[seat]})</span>
            <CardRow cards={heroCards} size="md" />
          </div>
          <div>
            <span class="muted">{p.names[other]}</span>
            {ending !== null ? (
              <CardRow cards={villainCards} size="md" />
            ) : (
              <span class="train-hidden" title="Hidden until the end">
                {[0, 1, 2, 3].map((i) => <CardBack key={i} size="md" />)}
              </span>
            )}
          </div>
        </div>
      )}
      {log.length > 0 && (
        <ol class="train-log" aria-label="The hand so far">
          {log.map((e, i) => (
            <li key={i} class={`log-${e.kind}`}>
              {e.text}
              {e.kind === "answer" && (
                <>
                  {" "}
                  <span class={`grade-${e.grade}`}>{GRADE_LABELS[e.grade]}</span>
                  {!isGood(e.grade) && (
                    <>
                      {e.loss > LEAST_LOSS && <span class="muted"> · gives up {mchipText(e.loss)} mchip, {fixedText((100 * e.loss) / (e.pot || 1), 1)}% of the pot</span>}
                      <span class="muted train-solver"> Solver: {e.solver}</span>
                    </>
                  )}
                </>
              )}
            </li>
          ))}
        </ol>
      )}
      {deal && ending === null && (heroTurn ? (
        <AnswerButtons infos={infos} shown={null} chosen={null} disabled={false} onAnswer={answer} />
      ) : (
        <p class="hint muted">
          {p.settled && p.meta?.kind === "chance" ? "Dealing the next card…" : p.settled && p.meta?.kind === "decision" ? `${p.names[other]} is to act…` : "One moment…"}
        </p>
      ))}
      {ending !== null && (
        <div class={`train-verdict ${answers.every((a) => isGood(a.grade)) ? "grade-best" : "grade-mistake"}`} role="status">
          <strong class="train-outcome">{ending}</strong> <span class="train-summary">{summary}</span>
          <button type="button" class="primary" ref={next} onClick={start}>
            Next hand
          </button>
        </div>
      )}
    </div>
  );
}
