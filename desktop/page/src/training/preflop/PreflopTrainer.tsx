// The Preflop workspace's Train tab: a question from the solution on screen,
// graded on the solve's own frequencies and values, with sessions kept in
// local storage.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { CardRow } from "../../core/CardFace";
import { fixedText, MINUS, signedFixedText } from "../../core/formats";
import type { ActionLook } from "../../preflop/actions";
import type { ClassTable, PreflopDecision } from "../../preflop/engine";
import { askAgain, dealQuestion, type Question } from "./deal";
import { GRADE_LABELS, GRADE_NOTES, gradeAnswer, isGood, MIX_SHARE, type Grade } from "./grading";
import { decisionCache, DRILLS, drillSeats, type DrillId, type Fetch, type Random, type Step } from "./scenario";
import { addAnswer, closeLast, openSession, readSessions, writeSessions, type PreflopSession } from "./sessions";

export interface TrainerSource {
  kind: "engine" | "imported";
  title: string;
  players: number;
  decision: Fetch;
}

/** What the workspace shows beside the trainer: the table at the question's decision and the hero's cards. */
export interface Scene {
  decision: PreflopDecision;
  line: Step[];
  hero: { seat: number; cards: number[] };
}

export interface PreflopTrainerProps {
  source: TrainerSource;
  table: ClassTable;
  names: readonly string[];
  describe: (label: string) => ActionLook;
  onScreen: { path: number[]; line: Step[] } | null;
  filter: (c: number) => boolean;
  filterSet: boolean;
  /** The live solve's latest change of play, a fraction; null for a solution read from a file. */
  settling: number | null;
  onScene: (scene: Scene | null) => void;
  random?: Random;
  now?: () => number;
}

interface Answered {
  choice: number;
  grade: Grade;
  loss: number | null;
}

interface Recent {
  cards: number[];
  choice: string;
  grade: Grade;
  loss: number | null;
}

const RECENT_KEPT = 12;
const RECENT_SHOWN = 8;
const PROGRESS_ROWS = 30;
const SETTLING_NOTICE = 0.05;
const SHOWN_LOSS = 0.0005;
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const pathKey = (path: readonly number[]) => path.join(",");
const wholePct = (x: number) => `${Math.round(100 * x)}%`;
const bbSigned = (x: number) => signedFixedText(x, 2);
const inTextBox = (t: EventTarget | null) => t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement;

export const whenText = (ms: number): string => {
  const d = new Date(ms);
  const two = (x: number) => String(x).padStart(2, "0");
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${two(d.getHours())}:${two(d.getMinutes())}`;
};

/** "Start of the hand", or each step as "<seat> <action in lower case>". */
export function lineText(line: readonly Step[], names: readonly string[], describe: (label: string) => ActionLook): string {
  if (line.length === 0) return "Start of the hand";
  return line.map((s) => `${names[s.player] ?? ""} ${describe(s.label).text.toLowerCase()}`).join(", ");
}

/** The session key: the source and the drill, and the seat when one is chosen. */
export const sessionKey = (title: string, drill: DrillId, seat: string | null): string =>
  `${title} · ${DRILLS.find((d) => d.id === drill)?.title ?? drill}${seat !== null ? ` as ${seat}` : ""}`;

const reviewText = (n: number) => (n === 1 ? "the hand you got wrong" : `the ${n} hands you got wrong`);

export function PreflopTrainer(p: PreflopTrainerProps) {
  const { source, table, names, describe } = p;
  const random = p.random ?? Math.random;
  const now = p.now ?? Date.now;
  const [drill, setDrill] = useState<DrillId>(p.onScreen ? "here" : "first-in");
  const [seat, setSeat] = useState<number | null>(null);
  const [question, setQuestion] = useState<Question | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [answered, setAnswered] = useState<Answered | null>(null);
  // While a deal is out the question on screen is already stale: it takes no answer.
  const [dealing, setDealing] = useState(false);
  const [review, setReview] = useState(false);
  const [missed, setMissed] = useState<Question[]>([]);
  const [recent, setRecent] = useState<Recent[]>([]);
  const [sessions, setSessions] = useState<PreflopSession[]>(readSessions);
  const [showProgress, setShowProgress] = useState(false);
  const [forgetArmed, setForgetArmed] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const nextButton = useRef<HTMLButtonElement>(null);
  const dealRun = useRef(0);

  const cache = useMemo(() => decisionCache(source.decision, source.kind === "engine"), [source]);
  const seats = drillSeats(drill, source.players);
  const chosen = seat !== null && seats.includes(seat) ? seat : null;
  const key = sessionKey(source.title, drill, chosen === null ? null : (names[chosen] ?? null));
  const onScreenKey = p.onScreen ? pathKey(p.onScreen.path) : null;

  // Missed hands of another solution name lines it may not have.
  useEffect(() => {
    setMissed([]);
    setReview(false);
  }, [source]);

  const live = useRef({ p, drill, chosen, review, missed, random, cache });
  live.current = { p, drill, chosen, review, missed, random, cache };

  const deal = async (inReview: boolean) => {
    const run = ++dealRun.current;
    const x = live.current;
    setAnswered(null);
    setDealing(true);
    try {
      let q: Question | null = null;
      let text: string | null = null;
      if (inReview && x.missed.length > 0) {
        const again = x.missed[Math.min(x.missed.length - 1, Math.floor(x.random() * x.missed.length))]!;
        // Asked again on the solve as it is now, not from the cache.
        q = askAgain(again, await x.p.source.decision(again.scenario.path));
      } else {
        if (inReview) setReview(false);
        const dealt = await dealQuestion({
          drill: x.drill,
          seat: x.chosen,
          players: x.p.source.players,
          names: x.p.names,
          onScreen: x.p.onScreen,
          table: x.p.table,
          shown: x.p.filter,
          filterSet: x.p.filterSet,
          get: x.cache.get,
          random: x.random,
        });
        if (dealt.kind === "question") q = dealt.question;
        else text = dealt.text;
      }
      if (run !== dealRun.current) return;
      setDealing(false);
      setQuestion(q);
      setProblem(text);
      x.p.onScene(q ? { decision: q.scenario.decision, line: q.scenario.line, hero: { seat: q.scenario.decision.player, cards: q.cards } } : null);
    } catch (e) {
      if (run !== dealRun.current) return;
      setDealing(false);
      setQuestion(null);
      setProblem(message(e));
      x.p.onScene(null);
    }
  };

  useEffect(() => {
    void deal(review);
  }, [source, drill, chosen, onScreenKey, p.filter]);

  useEffect(
    () => () => {
      dealRun.current++;
      live.current.p.onScene(null);
    },
    [],
  );

  const answer = (c: number) => {
    if (!question || answered || dealing) return;
    const d = question.scenario.decision;
    const C = table.count;
    if (c < 0 || c >= d.labels.length) return;
    const freqs = d.labels.map((_, a) => d.strategy[a * C + question.cls] ?? 0);
    const values = d.actionValues ? d.labels.map((_, a) => d.actionValues?.[a * C + question.cls] ?? NaN) : null;
    const { grade, loss } = gradeAnswer(freqs, values, c);
    setAnswered({ choice: c, grade, loss });
    setRecent((r) => [{ cards: question.cards, choice: describe(d.labels[c] ?? "").text, grade, loss }, ...r].slice(0, RECENT_KEPT));
    const same = (q: Question) => q.cls === question.cls && pathKey(q.scenario.path) === pathKey(question.scenario.path);
    if (isGood(grade)) setMissed((m) => m.filter((q) => !same(q)));
    else setMissed((m) => (m.some(same) ? m : [...m, question]));
    const next = addAnswer(sessions, key, grade, loss, now());
    setSessions(next);
    writeSessions(next);
  };

  const keys = useRef({ answer, next: () => void deal(review), answered });
  keys.current = { answer, next: () => void deal(review), answered };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!root.current || root.current.offsetParent === null || e.ctrlKey || e.metaKey || e.altKey) return;
      if (inTextBox(e.target)) return;
      const k = keys.current;
      if (/^[1-9]$/.test(e.key) && !k.answered) {
        e.preventDefault();
        k.answer(Number(e.key) - 1);
      } else if ((e.key === " " || e.key === "Enter") && k.answered && !(e.target instanceof HTMLButtonElement)) {
        e.preventDefault();
        k.next();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  useEffect(() => {
    if (answered) nextButton.current?.focus();
  }, [answered]);

  const toggleReview = () => {
    const on = !review;
    setReview(on);
    void deal(on);
  };
  const closeSession = () => {
    const next = closeLast(sessions);
    setSessions(next);
    writeSessions(next);
  };
  const forget = () => {
    if (!forgetArmed) return setForgetArmed(true);
    setForgetArmed(false);
    setSessions([]);
    writeSessions([]);
  };

  const session = openSession(sessions, key);
  const d = question?.scenario.decision ?? null;
  const hasValues = d?.actionValues != null;
  const verdictNote =
    answered && answered.loss !== null && answered.loss > SHOWN_LOSS
      ? ` It gives up ${answered.loss.toFixed(2)} bb.`
      : answered && !hasValues
        ? source.kind === "imported"
          ? " A MonkerSolver save keeps no EVs by action, so the grade goes by its frequencies only."
          : " This solve was saved before EVs by action were kept, so the grade goes by its frequencies only; reset its average and solve on to have them."
        : "";

  return (
    <div class="preflop-trainer" ref={root}>
      <div class="trainer-bar">
        <label>
          Drill{" "}
          <select value={drill} onChange={(e) => setDrill((e.currentTarget as HTMLSelectElement).value as DrillId)}>
            {DRILLS.map((x) => (
              <option key={x.id} value={x.id} disabled={x.id === "here" && !p.onScreen}>
                {x.title}
              </option>
            ))}
          </select>
        </label>
        <label>
          As{" "}
          <select value={chosen === null ? "" : String(chosen)}
            onChange={(e) => {
              const v = (e.currentTarget as HTMLSelectElement).value;
              setSeat(v === "" ? null : Number(v));
            }}>
            <option value="">any seat</option>
            {seats.map((s) => (
              <option key={s} value={String(s)}>
                {names[s]}
              </option>
            ))}
          </select>
        </label>
        <span class="muted drill-note">{DRILLS.find((x) => x.id === drill)?.note}</span>
      </div>
      {source.kind === "engine" && p.settling !== null && p.settling > SETTLING_NOTICE && (
        <p class="notice">The solve still moves {fixedText(100 * p.settling, 1)}% of its play between checks; grades may shift as it settles.</p>
      )}
      {problem !== null ? (
        <section class="message-card" role="status">
          <h3>No hands to train</h3>
          <p>{problem}</p>
        </section>
      ) : !question || !d ? (
        <p class="hint muted">Dealing…</p>
      ) : (
        <section class="trainer-question" aria-label="Question">
          <p class="eyebrow muted">
            {lineText(question.scenario.line, names, describe)} · pot {Math.round(d.commit.reduce((a, b) => a + b, 0)) / 100} bb
            {review && missed.length > 0 ? ` · going through ${reviewText(missed.length)}` : ""}
          </p>
          <h2>{names[d.player]} to act. What do you do?</h2>
          <CardRow cards={question.cards} size="lg" />
          <div class="trainer-actions">
            {d.labels.map((label, a) => {
              const look = describe(label);
              const C = table.count;
              const f = d.strategy[a * C + question.cls] ?? 0;
              const v = d.actionValues?.[a * C + question.cls] ?? NaN;
              return (
                <button key={a} type="button" class={answered?.choice === a ? "trainer-action chosen" : "trainer-action"} style={{ borderLeftColor: look.color }}
                  disabled={dealing || (answered !== null && answered.choice !== a)} aria-pressed={answered ? answered.choice === a : undefined} onClick={() => answer(a)}>
                  <kbd>{a + 1}</kbd> <span class="action-label">{look.text}</span>
                  {answered && (
                    <>
                      <span class="action-freq">{wholePct(f)}</span>
                      {Number.isFinite(v) && <span class="action-ev muted">EV {bbSigned(v)} bb</span>}
                      <span class="freq-bar" style={{ width: wholePct(f), background: look.color }} />
                    </>
                  )}
                </button>
              );
            })}
          </div>
          {answered ? (
            <div class={isGood(answered.grade) ? "verdict good" : "verdict miss"} role="status">
              <p>
                <b>{GRADE_LABELS[answered.grade]}</b> {GRADE_NOTES[answered.grade]}
                {verdictNote}
              </p>
              <button type="button" class="primary" ref={nextButton} onClick={() => void deal(review)}>
                Next hand <kbd>Space</kbd>
              </button>
            </div>
          ) : (
            <p class="hint muted">
              Click an action or press its number. The solve's frequencies{hasValues ? " and EVs" : ""} show after you answer; an action taken{" "}
              {Math.round(MIX_SHARE * 100)}% of the time or more counts as correct.
            </p>
          )}
        </section>
      )}
      <dl class="facts trainer-tally" aria-label="This session">
        <div class="fact">
          <dt>{session?.hands === 1 ? "hand" : "hands"} this session</dt>
          <dd>{session?.hands ?? 0}</dd>
        </div>
        <div class="fact">
          <dt>played as the solve does</dt>
          <dd>{session ? wholePct(session.good / Math.max(1, session.hands)) : "–"}</dd>
        </div>
        <div class="fact">
          <dt>bb given up per hand</dt>
          <dd>{session && session.priced > 0 ? (session.loss / session.priced).toFixed(3) : "–"}</dd>
        </div>
      </dl>
      <div class="trainer-links">
        {(missed.length > 0 || review) && (
          <button type="button" class="link" onClick={toggleReview}>
            {review ? "Back to the drill" : `Go through ${missed.length === 1 ? "the hand" : `the ${missed.length} hands`} I got wrong`}
          </button>
        )}
        {session && (
          <button type="button" class="link" title="Close this session and count from zero; it stays under Progress" onClick={closeSession}>
            Start a new session
          </button>
        )}
        <button type="button" class="link" onClick={() => setShowProgress(!showProgress)}>
          {showProgress ? "Hide progress" : `Progress (${sessions.length} ${sessions.length === 1 ? "session" : "sessions"})`}
        </button>
      </div>
      {recent.length > 0 && (
        <ol class="recent-answers" aria-label="Recent answers">
          {recent.slice(0, RECENT_SHOWN).map((r, i) => (
            <li key={i}>
              <CardRow cards={r.cards} size="xs" /> {r.choice} · {GRADE_LABELS[r.grade]}
              {r.loss !== null && r.loss > SHOWN_LOSS && <span class="muted"> {MINUS}{r.loss.toFixed(2)} bb</span>}
            </li>
          ))}
        </ol>
      )}
      {showProgress && <Progress sessions={sessions} armed={forgetArmed} onForget={forget} onDisarm={() => setForgetArmed(false)} />}
    </div>
  );
}

function Progress({ sessions, armed, onForget, onDisarm }: { sessions: PreflopSession[]; armed: boolean; onForget: () => void; onDisarm: () => void }) {
  const rows = sessions.slice(-PROGRESS_ROWS).reverse();
  return (
    <section class="training-progress" aria-label="Training progress">
      <h3>Training progress</h3>
      {rows.length === 0 ? (
        <p class="muted">No sessions yet.</p>
      ) : (
        <>
          <table>
            <thead>
              <tr>
                <th>When</th>
                <th>What</th>
                <th>Hands</th>
                <th>As the solve</th>
                <th>bb given up a hand</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((s, i) => (
                <tr key={i}>
                  <td>{whenText(s.started)}</td>
                  <td>{s.spot}</td>
                  <td>{s.hands.toLocaleString("en-US")}</td>
                  <td>{wholePct(s.good / Math.max(1, s.hands))}</td>
                  <td>{s.priced > 0 ? (s.loss / s.priced).toFixed(3) : "–"}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <button type="button" class={armed ? "danger" : undefined} onClick={onForget} onMouseLeave={onDisarm} onBlur={onDisarm}>
            {armed ? "Forget every session for good?" : "Forget all sessions"}
          </button>
        </>
      )}
    </section>
  );
}
