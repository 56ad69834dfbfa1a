// Preflop training sessions, kept in local storage under their own key
// (without the page's prefix) as a JSON list, oldest first.
import { readRaw, removeRaw, writeRaw } from "../../core/storage";
import { GRADES, isGood, type Grade } from "./grading";

export const SESSIONS_KEY = "preflop-training.v1";
export const MAX_SESSIONS = 100;
/** An answer within this long of the last one on the same key goes on in the same session. */
export const SESSION_GAP_MS = 30 * 60 * 1000;

export interface PreflopSession {
  started: number;
  ended: number;
  /** "<source title> · <drill title>", with " as <seat>" when a seat is chosen. */
  spot: string;
  hands: number;
  good: number;
  grades: Record<Grade, number>;
  /** Big blinds given up, over the answers that had values. */
  loss: number;
  /** How many answers had values, so loss / priced is a fair average. */
  priced: number;
  closed?: boolean;
}

const finite = (x: unknown): x is number => typeof x === "number" && Number.isFinite(x);

function wellFormed(x: unknown): x is PreflopSession {
  if (typeof x !== "object" || x === null || Array.isArray(x)) return false;
  const s = x as Record<string, unknown>;
  if (!["started", "ended", "hands", "good", "loss", "priced"].every((k) => finite(s[k]))) return false;
  if (typeof s.spot !== "string") return false;
  const g = s.grades;
  if (typeof g !== "object" || g === null) return false;
  return GRADES.every((k) => finite((g as Record<string, unknown>)[k]));
}

/**
 * The stored list: entries that are not whole session records are dropped,
 * since one of them would break every tally that sums over the list.
 */
export function parseSessions(text: string | null): PreflopSession[] {
  if (text === null) return [];
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(data)) return [];
  return data.filter(wellFormed).map((s) => {
    const { started, ended, spot, hands, good, grades, loss, priced } = s;
    const copy: PreflopSession = { started, ended, spot, hands, good, grades: { ...grades }, loss, priced };
    if (s.closed === true) copy.closed = true;
    return copy;
  });
}

export const readSessions = (): PreflopSession[] => parseSessions(readRaw(SESSIONS_KEY));

/** Writes the last 100; a full or refused storage is ignored. */
export function writeSessions(list: readonly PreflopSession[]): void {
  if (list.length === 0) removeRaw(SESSIONS_KEY);
  else writeRaw(SESSIONS_KEY, JSON.stringify(list.slice(-MAX_SESSIONS)));
}

const emptyGrades = (): Record<Grade, number> => ({ best: 0, correct: 0, inaccuracy: 0, mistake: 0, blunder: 0 });

/** The last session when it is open and under this key: the one the tally shows. */
export function openSession(list: readonly PreflopSession[], key: string): PreflopSession | null {
  const last = list[list.length - 1];
  return last && !last.closed && last.spot === key ? last : null;
}

/** Adds one answer: the open session under the key goes on when it ended at most 30 minutes ago. */
export function addAnswer(list: readonly PreflopSession[], key: string, grade: Grade, loss: number | null, now: number): PreflopSession[] {
  const last = openSession(list, key);
  const goesOn = last !== null && now - last.ended <= SESSION_GAP_MS;
  const base: PreflopSession = goesOn
    ? { ...last, grades: { ...last.grades } }
    : { started: now, ended: now, spot: key, hands: 0, good: 0, grades: emptyGrades(), loss: 0, priced: 0 };
  base.ended = now;
  base.hands += 1;
  if (isGood(grade)) base.good += 1;
  base.grades[grade] += 1;
  if (loss !== null) {
    base.loss += loss;
    base.priced += 1;
  }
  const kept = goesOn ? list.slice(0, -1) : list.slice();
  kept.push(base);
  return kept.slice(-MAX_SESSIONS);
}

/** Closes the last session, which then stays in the list for Progress. */
export function closeLast(list: readonly PreflopSession[]): PreflopSession[] {
  const last = list[list.length - 1];
  if (!last || last.closed) return list.slice();
  return [...list.slice(0, -1), { ...last, closed: true }];
}
