// Training sessions: answers are counted into the session of their spot
// while the user keeps answering, and the sessions are kept in local storage.
import { readStored, removeStored, writeStored } from "../core/storage";
import { GRADES, isGood, type Grade } from "./grading";

/** A sitting continues while answers come within half an hour of each other. */
export const SESSION_GAP_MS = 30 * 60 * 1000;
export const MISSES_KEPT = 20;
export const SESSIONS_KEPT = 100;
export const SESSIONS_KEY = "training.v1";

export interface Answer {
  /** The four cards as text. */
  hand: string;
  line: string;
  seat: string;
  chose: string;
  solver: string;
  grade: Grade;
  loss: number;
  pot: number;
}

export type GradeCounts = Record<Grade, number>;

export interface Session {
  started: number;
  ended: number;
  spot: string;
  hands: number;
  good: number;
  grades: GradeCounts;
  loss: number;
  lossPots: number;
  /** Newest first. */
  misses: Answer[];
  closed?: true;
}

export const noGrades = (): GradeCounts => ({ best: 0, correct: 0, inaccuracy: 0, mistake: 0, blunder: 0 });

/** The last session when answers for this spot still count into it now. */
export function currentSession(sessions: readonly Session[], spot: string, now: number): Session | null {
  const last = sessions[sessions.length - 1];
  if (!last || last.closed || last.spot !== spot || now - last.ended > SESSION_GAP_MS) return null;
  return last;
}

export function addAnswer(sessions: readonly Session[], spot: string, answer: Answer, now: number): Session[] {
  const current = currentSession(sessions, spot, now);
  const base: Session = current
    ? { ...current, grades: { ...current.grades } }
    : { started: now, ended: now, spot, hands: 0, good: 0, grades: noGrades(), loss: 0, lossPots: 0, misses: [] };
  const good = isGood(answer.grade);
  const next: Session = {
    ...base,
    ended: now,
    hands: base.hands + 1,
    good: base.good + (good ? 1 : 0),
    grades: { ...base.grades, [answer.grade]: base.grades[answer.grade] + 1 },
    loss: base.loss + answer.loss,
    lossPots: base.lossPots + (answer.pot > 0 ? answer.loss / answer.pot : 0),
    misses: good ? base.misses : [answer, ...base.misses].slice(0, MISSES_KEPT),
  };
  const kept = current ? sessions.slice(0, -1) : sessions.slice();
  kept.push(next);
  return kept.slice(-SESSIONS_KEPT);
}

export function closeLastSession(sessions: readonly Session[]): Session[] {
  const last = sessions[sessions.length - 1];
  if (!last || last.closed) return sessions.slice();
  return [...sessions.slice(0, -1), { ...last, closed: true }];
}

export interface Totals {
  hands: number;
  good: number;
  loss: number;
  lossPots: number;
}

export function totals(sessions: readonly Session[]): Totals {
  const t: Totals = { hands: 0, good: 0, loss: 0, lossPots: 0 };
  for (const s of sessions) {
    t.hands += s.hands;
    t.good += s.good;
    t.loss += s.loss;
    t.lossPots += s.lossPots;
  }
  return t;
}

export const accuracy = (s: { hands: number; good: number }): number => (s.hands > 0 ? s.good / s.hands : 0);
export const lossShare = (s: { hands: number; lossPots: number }): number => (s.hands > 0 ? s.lossPots / s.hands : 0);

export const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The entries of a stored JSON list: none for a missing key, text that does not parse, or anything but a list. */
export function storedList(text: string | null): unknown[] {
  if (text === null) return [];
  try {
    const data: unknown = JSON.parse(text);
    return Array.isArray(data) ? data : [];
  } catch {
    return [];
  }
}

/** True when `grades` holds a finite count for each of the five grades. */
export const hasGradeCounts = (v: unknown): v is GradeCounts => isRecord(v) && GRADES.every((g) => isFiniteNumber(v[g]));

function isSession(v: unknown): v is Session {
  return (
    isRecord(v) &&
    ["started", "ended", "hands", "good", "loss", "lossPots"].every((k) => isFiniteNumber(v[k])) &&
    typeof v.spot === "string" &&
    hasGradeCounts(v.grades) &&
    Array.isArray(v.misses)
  );
}

/**
 * Reads answers kept in a session's misses. Entries a reader could not show
 * (a foreign grade, no hand text) are dropped rather than failing the session.
 */
function readMiss(v: unknown): Answer | null {
  if (!isRecord(v)) return null;
  const text = (k: string) => (typeof v[k] === "string" ? (v[k] as string) : "");
  if (typeof v.hand !== "string" || !GRADES.includes(v.grade as Grade)) return null;
  return {
    hand: text("hand"), line: text("line"), seat: text("seat"), chose: text("chose"), solver: text("solver"),
    grade: v.grade as Grade, loss: isFiniteNumber(v.loss) ? v.loss : 0, pot: isFiniteNumber(v.pot) ? v.pot : 0,
  };
}

/** The sessions in stored text: only well-formed entries; anything unreadable gives none. */
export function parseSessions(text: string | null): Session[] {
  return storedList(text).filter(isSession).slice(-SESSIONS_KEPT).map((s) => {
    const session: Session = {
      started: s.started, ended: s.ended, spot: s.spot, hands: s.hands, good: s.good,
      grades: Object.fromEntries(GRADES.map((g) => [g, s.grades[g]])) as GradeCounts,
      loss: s.loss, lossPots: s.lossPots,
      misses: s.misses.map(readMiss).filter((m): m is Answer => m !== null).slice(0, MISSES_KEPT),
    };
    if (s.closed === true) session.closed = true;
    return session;
  });
}

export const loadSessions = (): Session[] => parseSessions(readStored(SESSIONS_KEY));

/** Writes the list; an empty list removes the key. A refused write is ignored by the storage layer. */
export function storeSessions(sessions: readonly Session[]): void {
  if (sessions.length === 0) removeStored(SESSIONS_KEY);
  else writeStored(SESSIONS_KEY, JSON.stringify(sessions));
}
