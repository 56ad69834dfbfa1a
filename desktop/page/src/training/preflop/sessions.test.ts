import { afterEach, describe, expect, it, vi } from "vitest";
import { addAnswer, closeLast, openSession, parseSessions, readSessions, SESSIONS_KEY, writeSessions, type PreflopSession } from "./sessions";

const MIN = 60_000;
const KEY = "HU 100 bb · First in";

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("sessions", () => {
  it("an answer 29 minutes after the last goes on in the session, 31 minutes starts a new one", () => {
    const one = addAnswer([], KEY, "best", 0, 0);
    expect(addAnswer(one, KEY, "mistake", 0.1, 29 * MIN)).toHaveLength(1);
    expect(addAnswer(one, KEY, "mistake", 0.1, 31 * MIN)).toHaveLength(2);
    expect(addAnswer(one, `${KEY} as SB`, "mistake", 0.1, MIN)).toHaveLength(2);
    expect(addAnswer(closeLast(one), KEY, "mistake", 0.1, MIN)).toHaveLength(2);
  });

  it("counts hands, good answers, grades, and prices only answers with values", () => {
    let list: PreflopSession[] = [];
    list = addAnswer(list, KEY, "best", 0, 1);
    list = addAnswer(list, KEY, "blunder", 0.5, 2);
    list = addAnswer(list, KEY, "mistake", null, 3);
    const s = list[0]!;
    expect(s).toMatchObject({ started: 1, ended: 3, hands: 3, good: 1, loss: 0.5, priced: 2 });
    expect(s.grades).toEqual({ best: 1, correct: 0, inaccuracy: 0, mistake: 1, blunder: 1 });
    expect(openSession(list, KEY)).toBe(s);
    expect(openSession(closeLast(list), KEY)).toBeNull();
    // The list given is never changed in place.
    expect(addAnswer(list, KEY, "best", 0, 4)[0]!.hands).toBe(4);
    expect(list[0]!.hands).toBe(3);
  });

  it("keeps the last 100 sessions", () => {
    let list: PreflopSession[] = [];
    for (let k = 0; k < 101; k++) list = addAnswer(list, `key ${k}`, "best", 0, k);
    expect(list).toHaveLength(100);
    expect(list[0]!.spot).toBe("key 1");
    writeSessions(list);
    expect(readSessions()).toEqual(list);
  });

  it("reads corrupt or foreign text as an empty list and drops entries that are not sessions", () => {
    const good = addAnswer([], KEY, "correct", 0, 5)[0]!;
    const { priced: _priced, ...noPriced } = good;
    const noGrade = { ...good, grades: { best: 1, correct: 0, inaccuracy: 0, mistake: 0 } };
    expect(parseSessions(null)).toEqual([]);
    expect(parseSessions("{not json")).toEqual([]);
    expect(parseSessions('{"a": 1}')).toEqual([]);
    expect(parseSessions(JSON.stringify([1, "x", null, [], noPriced, noGrade, { ...good, hands: "3" }, { ...good, spot: 4 }, good]))).toEqual([good]);
    // JSON has no infinities: a number too large to hold reads as one and is dropped.
    expect(parseSessions(`[${JSON.stringify(good).replace('"loss":0', '"loss":1e999')}]`)).toEqual([]);
  });

  it("ignores a refused write and reads refused storage as an empty list", () => {
    const refuse = () => {
      throw new Error("denied");
    };
    vi.stubGlobal("localStorage", { getItem: refuse, setItem: refuse, removeItem: refuse });
    expect(() => writeSessions(addAnswer([], KEY, "best", 0, 1))).not.toThrow();
    expect(() => writeSessions([])).not.toThrow();
    expect(readSessions()).toEqual([]);
  });

  it("stores under its own key without the page's prefix, and an empty list removes it", () => {
    writeSessions(addAnswer([], KEY, "best", 0, 1));
    expect(localStorage.getItem(SESSIONS_KEY)).not.toBeNull();
    writeSessions([]);
    expect(localStorage.getItem(SESSIONS_KEY)).toBeNull();
  });
});
