import { describe, expect, it } from "vitest";
import { gradeAnswer } from "./grading";

describe("gradeAnswer", () => {
  it.each([
    { f: [0.7, 0.28, 0.02], v: [0.4, 0.3, -0.1], c: 2, grade: "blunder", loss: 0.5 },
    { f: [0.7, 0.28, 0.02], v: [0.4, 0.3, 0.36], c: 2, grade: "inaccuracy", loss: 0.04 },
    { f: [0.7, 0.28, 0.02], v: [0.4, 0.3, 0.2], c: 2, grade: "mistake", loss: 0.2 },
    { f: [0.7, 0.28, 0.02], v: null, c: 2, grade: "mistake", loss: null },
    { f: [0.7, 0.28, 0.02], v: [0.4, NaN, 0.2], c: 2, grade: "mistake", loss: null },
    { f: [0.7, 0.28, 0.02], v: [0.4, 0.3, -0.1], c: 0, grade: "best", loss: 0 },
    { f: [0.7, 0.28, 0.02], v: [0.4, 0.3, -0.1], c: 1, grade: "correct", loss: 0 },
    // Without values a good answer is not priced either.
    { f: [0.5, 0.5, 0], v: null, c: 1, grade: "best", loss: null },
    { f: [0.5, 0.5, 0], v: null, c: 0, grade: "best", loss: null },
    { f: [0.7, 0.28, 0.02], v: null, c: 1, grade: "correct", loss: null },
    { f: [0.7, 0.28, 0.02], v: [0.4, NaN, 0.2], c: 0, grade: "best", loss: null },
    // The best value counts only among actions of the mix: the unplayed action's high value does not.
    { f: [0.97, 0.02, 0.01], v: [0.1, 0.0, 5], c: 1, grade: "mistake", loss: 0.1 },
    // An unplayed action worth more than the mix gives up nothing.
    { f: [0.97, 0.02, 0.01], v: [0.1, 0.0, 5], c: 2, grade: "inaccuracy", loss: 0 },
  ])("$f with $v, choice $c: $grade", ({ f, v, c, grade, loss }) => {
    const got = gradeAnswer(f, v, c);
    expect(got.grade).toBe(grade);
    if (loss === null) expect(got.loss).toBeNull();
    else expect(got.loss).toBeCloseTo(loss, 9);
  });
});
