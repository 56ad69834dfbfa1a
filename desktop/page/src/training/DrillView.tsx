// Drill: one decision asked again and again with hands of the acting
// player's range, each answer graded against the solution.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { CardRow } from "../core/CardFace";
import type { FilterTest } from "../core/filter";
import { fixedText, mchipText, MINUS } from "../core/formats";
import { HelpMark } from "../guide/HelpMark";
import { actionInfos, type NodeMeta } from "../postflop/node";
import type { NodeRecord } from "../solver/protocol";
import { AnswerButtons, KeptHand, LEAST_LOSS, moveOnKey, numberKey, roughNotice, useTrainerKeys, wholePct } from "./common";
import type { Uniform } from "./draw";
import { GRADE_LABELS, GRADE_NOTES, gradeAnswer, isGood, solverText, type Graded } from "./grading";
import { handCards, handFrequencies, handText, handValues, madeName, pickHand, trainableHands } from "./hands";
import { accuracy, currentSession, type Answer, type Session } from "./sessions";

export interface DrillViewProps {
  node: NodeRecord;
  meta: NodeMeta;
  /** Four card codes per hand, per seat. */
  hands: readonly Uint8Array[];
  names: string[];
  /** The line to this decision in words; empty at the start of the hand. */
  line: string;
  test: FilterTest | null;
  filtered: boolean;
  spot: string;
  exploitabilityPct: number | null;
  /** False while the record shown is not yet the one of the path: answers wait for it. */
  settled?: boolean;
  sessions: Session[];
  onAnswer(answer: Answer): void;
  onHand(hand: { player: number; cards: number[] } | null): void;
  onNewSession(): void;
  random?: Uniform;
  now?: () => number;
}

interface Answered {
  choice: number;
  graded: Graded;
  frequencies: number[];
  values: number[];
}

const RECENT_KEPT = 8;

export function DrillView(p: DrillViewProps) {
  const random = p.random ?? Math.random;
  const actor = p.meta.player;
  const cards = p.hands[actor] ?? new Uint8Array(0);
  const infos = useMemo(() => actionInfos(p.meta), [p.meta]);
  // The meta comes with the node record: a new hand is drawn when the record or the filter changes, not on every render.
  const trainable = useMemo(() => trainableHands(p.node, p.meta, cards, p.test), [p.node, cards, p.test]);
  const [hand, setHand] = useState<number | null>(null);
  const [answered, setAnswered] = useState<Answered | null>(null);
  const [missed, setMissed] = useState<number[]>([]);
  const [review, setReview] = useState(false);
  const [recent, setRecent] = useState<{ hand: string; chose: string; graded: Graded }[]>([]);
  const next = useRef<HTMLButtonElement>(null);

  const deal = (inReview = review, misses = missed) => {
    const pick = pickHand(trainable, inReview, misses, random);
    if (pick.hand === null && pick.reviewEnds) {
      setReview(false);
      const whole = pickHand(trainable, false, misses, random);
      setHand(whole.hand);
    } else setHand(pick.hand);
    setAnswered(null);
  };

  // The first hand, and a new one when the filter changes what can be asked.
  useEffect(() => deal(), [trainable]);
  useEffect(() => {
    p.onHand(hand === null ? null : { player: actor, cards: handCards(cards, hand) });
  }, [hand, cards]);
  useEffect(() => () => p.onHand(null), []);
  useEffect(() => {
    if (answered) next.current?.focus();
  }, [answered]);

  const answer = (choice: number) => {
    if (hand === null || answered || p.settled === false) return;
    const frequencies = handFrequencies(p.node, actor, hand, infos.length);
    const values = handValues(p.node, actor, hand, infos.length);
    const graded = gradeAnswer(frequencies, values, choice, p.meta.pot);
    const info = infos[choice];
    const text = handText(cards, hand);
    setAnswered({ choice, graded, frequencies, values });
    setRecent((list) => [{ hand: text, chose: info?.label ?? "", graded }, ...list].slice(0, RECENT_KEPT));
    setMissed((list) => (isGood(graded.grade) ? list.filter((h) => h !== hand) : list.includes(hand) ? list : [...list, hand]));
    p.onAnswer({
      hand: text, line: p.line, seat: p.names[actor] ?? "", chose: info?.label ?? "",
      solver: solverText(infos.map((i) => i.label), frequencies), grade: graded.grade, loss: graded.loss, pot: p.meta.pot,
    });
  };

  useTrainerKeys((e) => {
    const k = numberKey(e);
    if (!answered && k >= 0) {
      if (k < infos.length) {
        e.preventDefault();
        answer(k);
      }
    } else if (answered && moveOnKey(e)) {
      e.preventDefault();
      deal();
    }
  });

  const notice = roughNotice(p.exploitabilityPct, "The solution has not been measured yet; grades may shift.");
  const session = currentSession(p.sessions, p.spot, (p.now ?? Date.now)());
  const seat = p.names[actor] ?? "";
  const toggleReview = () => {
    const on = !review;
    setReview(on);
    deal(on);
  };

  if (trainable.hands.length === 0 && !(review && missed.length > 0))
    return (
      <div class="train-drill">
        {notice && <p class="hint train-notice">{notice}</p>}
        <div class="train-empty">
          <h3>No hands to train</h3>
          <p class="muted">
            {p.filtered ? "No hand in this range matches the filter. Clear it to train the whole range." : "This range is empty at this point in the hand."}
          </p>
        </div>
      </div>
    );

  const score = hand !== null ? (p.node.score[actor]?.[hand] ?? 0) : 0;
  const reviewText = review ? (missed.length === 1 ? " · going through the hand you got wrong here" : ` · going through the ${missed.length} hands you got wrong here`) : "";
  const lossText = (g: Graded) =>
    g.loss > LEAST_LOSS ? ` It gives up ${mchipText(g.loss)} mchip, ${fixedText((100 * g.loss) / (p.meta.pot || 1), 1)}% of the pot.` : "";
  return (
    <div class="train-drill">
      {notice && <p class="hint train-notice">{notice}</p>}
      <section class="train-question" aria-label="Question">
        <p class="eyebrow muted">
          {p.line === "" ? "Start of the hand" : p.line} · pot {fixedText(p.meta.pot, 2)}
          {reviewText}
        </p>
        <h3>
          {seat} to act. What do you do? <HelpMark id="training-grades" />
        </h3>
        {hand !== null && (
          <div class="train-hand" data-hand={handText(cards, hand)}>
            <CardRow cards={handCards(cards, hand)} size="md" />
            <span class="muted">
              {madeName(score)}
              {score === p.meta.nuts && " · the nuts"}
            </span>
          </div>
        )}
        <AnswerButtons infos={infos} chosen={answered?.choice ?? null} disabled={hand === null || answered !== null || p.settled === false}
          shown={answered && { frequencies: answered.frequencies, values: answered.values }} onAnswer={answer} />
        {answered ? (
          <div class={`train-verdict grade-${answered.graded.grade}`} role="status">
            <strong>{GRADE_LABELS[answered.graded.grade]}</strong>{" "}
            <span>
              {GRADE_NOTES[answered.graded.grade]}
              {lossText(answered.graded)}
            </span>
            <button type="button" class="primary" ref={next} onClick={() => deal()}>
              Next hand
            </button>
          </div>
        ) : (
          <p class="hint muted">Click an action or press its number. Frequencies and EV in mchip appear after you answer.</p>
        )}
      </section>
      <div class="train-tally" aria-label="This session">
        <span>
          <strong>{session?.hands ?? 0}</strong> {session?.hands === 1 ? "hand" : "hands"} this session
        </span>
        <span>
          <strong>{session ? wholePct(accuracy(session)) : "–"}</strong> played as the solver does
        </span>
        <span>
          <strong>{session ? mchipText(session.loss / Math.max(1, session.hands)) : "–"}</strong> mchip given up per hand
        </span>
      </div>
      <div class="train-links">
        {(missed.length > 0 || review) && (
          <button type="button" class="link" onClick={toggleReview}>
            {review ? "Back to the whole range" : missed.length === 1 ? "Go through the hand I got wrong here" : `Go through the ${missed.length} hands I got wrong here`}
          </button>
        )}
        {session && (
          <button type="button" class="link" title="Close this session and count from zero; it stays under Progress" onClick={p.onNewSession}>
            Start a new session
          </button>
        )}
      </div>
      {recent.length > 0 && (
        <ol class="train-recent" aria-label="Recent answers">
          {recent.map((r, i) => (
            <li key={i}>
              <KeptHand hand={r.hand} /> <span>{r.chose}</span>{" "}
              <span class={`grade-${r.graded.grade}`}>{GRADE_LABELS[r.graded.grade]}</span>
              {r.graded.loss > LEAST_LOSS && <span class="muted"> {MINUS}{mchipText(r.graded.loss)}</span>}
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
