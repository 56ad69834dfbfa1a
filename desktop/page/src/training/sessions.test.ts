import { describe, expect, it } from "vitest";
import type { Grade } from "./grading";
import {
  accuracy, addAnswer, closeLastSession, currentSession, lossShare, parseSessions, totals, type Answer, type Session,
} from "./sessions";

const MIN = 60_000;
const SPOT = "Ks7d2c · pot 10 · stack 100";
const answer = (grade: Grade, loss = 0, hand = "AsKsQhJh"): Answer =>
  ({ hand, line: "OOP Check", seat: "IP", chose: "Check", solver: "Bet 50% 80%", grade, loss, pot: 10 });

describe("addAnswer", () => {
  it("counts answers, good ones, losses and misses into one session", () => {
    let s: Session[] = [];
    s = addAnswer(s, SPOT, answer("best"), 1000);
    s = addAnswer(s, SPOT, answer("correct"), 2000);
    s = addAnswer(s, SPOT, answer("blunder", 1), 3000);
    expect(s).toHaveLength(1);
    expect(s[0]).toMatchObject({ started: 1000, ended: 3000, hands: 3, good: 2, loss: 1, lossPots: 0.1,
      grades: { best: 1, correct: 1, inaccuracy: 0, mistake: 0, blunder: 1 } });
    expect(s[0]?.misses).toEqual([answer("blunder", 1)]);
    expect(accuracy(s[0]!)).toBeCloseTo(2 / 3);
    expect(lossShare(s[0]!)).toBeCloseTo(0.1 / 3);
  });

  it.each([
    { gap: 29, sessions: 1 },
    { gap: 31, sessions: 2 },
  ])("an answer $gap minutes after the last makes $sessions session(s)", ({ gap, sessions }) => {
    const first = addAnswer([], SPOT, answer("best"), 0);
    expect(addAnswer(first, SPOT, answer("best"), gap * MIN)).toHaveLength(sessions);
  });

  it("starts a new session for another spot and after closing", () => {
    const first = addAnswer([], SPOT, answer("best"), 0);
    expect(addAnswer(first, "other", answer("best"), MIN)).toHaveLength(2);
    const closed = closeLastSession(first);
    expect(closed[0]?.closed).toBe(true);
    expect(currentSession(closed, SPOT, MIN)).toBeNull();
    expect(addAnswer(closed, SPOT, answer("best"), MIN)).toHaveLength(2);
    // Closing changes nothing it is given.
    expect(first[0]?.closed).toBeUndefined();
  });

  it("keeps the last 100 sessions and the last 20 misses", () => {
    let s: Session[] = [];
    for (let i = 0; i < 101; i++) s = addAnswer(s, `spot ${i}`, answer("best"), i);
    expect(s).toHaveLength(100);
    expect(s[0]?.spot).toBe("spot 1");
    let one: Session[] = [];
    for (let i = 0; i < 21; i++) one = addAnswer(one, SPOT, answer("mistake", 0.1, `miss ${i}`), i);
    const misses = one[0]?.misses ?? [];
    expect(misses).toHaveLength(20);
    expect(misses[0]?.hand).toBe("miss 20");
    expect(misses.at(-1)?.hand).toBe("miss 1");
  });

  it("adds up totals over sessions", () => {
    let s = addAnswer([], SPOT, answer("blunder", 2), 0);
    s = addAnswer(s, "other", answer("best"), 1);
    expect(totals(s)).toEqual({ hands: 2, good: 1, loss: 2, lossPots: 0.2 });
    expect(accuracy({ hands: 0, good: 0 })).toBe(0);
  });
});

describe("parseSessions", () => {
  const good = addAnswer([], SPOT, answer("mistake", 0.3), 5)[0]!;
  it("round-trips a session", () => {
    expect(parseSessions(JSON.stringify([good]))).toEqual([good]);
  });

  it.each([
    { name: "missing key", text: null },
    { name: "not JSON", text: "{oops" },
    { name: "an object", text: '{"started":1}' },
    { name: "a string", text: '"training"' },
  ])("reads $name as no sessions", ({ text }) => {
    expect(parseSessions(text)).toEqual([]);
  });

  it.each([
    { name: "lacking lossPots", change: { lossPots: undefined } },
    { name: "with a text count", change: { hands: "3" } },
    { name: "with an infinite loss", change: { loss: 1e999 } },
    { name: "without a spot", change: { spot: 3 } },
    { name: "lacking a grade count", change: { grades: { best: 1, correct: 0, inaccuracy: 0, mistake: 1 } } },
    { name: "with misses not a list", change: { misses: {} } },
  ])("drops a session $name and keeps the others", ({ change }) => {
    const bad = JSON.parse(JSON.stringify({ ...good, ...change })) as unknown;
    expect(parseSessions(JSON.stringify([bad, good, null, 7]))).toEqual([good]);
  });

  it("drops unreadable misses but keeps their session", () => {
    const text = JSON.stringify([{ ...good, misses: [good.misses[0], { hand: 1 }, "x", { ...good.misses[0], grade: "awful" }] }]);
    expect(parseSessions(text)[0]?.misses).toEqual(good.misses);
  });
});
