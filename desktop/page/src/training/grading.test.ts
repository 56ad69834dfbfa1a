import { describe, expect, it } from "vitest";
import { gradeAnswer, solverText } from "./grading";

describe("gradeAnswer", () => {
  const f = [0.6, 0.38, 0.02];
  const v = [1.0, 0.9, 0.1];
  it.each([
    { choice: 0, pot: 10, grade: "best", loss: 0 },
    { choice: 1, pot: 10, grade: "correct", loss: 0 },
    { choice: 2, pot: 10, grade: "blunder", loss: 0.9 },
    { choice: 2, pot: 30, grade: "mistake", loss: 0.9 },
    { choice: 2, pot: 100, grade: "inaccuracy", loss: 0.9 },
  ])("choice $choice at pot $pot is $grade", ({ choice, pot, grade, loss }) => {
    const g = gradeAnswer(f, v, choice, pot);
    expect(g.grade).toBe(grade);
    expect(g.loss).toBeCloseTo(loss, 12);
  });

  it("grades both actions of a tie as best", () => {
    expect(gradeAnswer([0.5, 0.5], [1, 1], 0, 10).grade).toBe("best");
    expect(gradeAnswer([0.5, 0.5], [1, 1], 1, 10).grade).toBe("best");
  });

  it("measures the loss against the best action of the mix only, never below 0", () => {
    // The rare action has the higher value: it is outside the mix, so it sets no mark.
    expect(gradeAnswer([0.97, 0.0, 0.03], [1, 0.5, 5], 1, 10).loss).toBeCloseTo(0.5, 12);
    expect(gradeAnswer([0.97, 0.03], [1, 2], 1, 10)).toEqual({ grade: "inaccuracy", loss: 0 });
  });

  it("gives a miss at an empty pot a grade without dividing by zero", () => {
    expect(gradeAnswer([1, 0], [1, 0], 1, 0).grade).toBe("blunder");
    expect(gradeAnswer([1, 0], [1, 1], 1, 0).grade).toBe("inaccuracy");
  });
});

describe("solverText", () => {
  it("lists the mix by share, most first, with ties to the top", () => {
    expect(solverText(["Check", "Bet 50%", "All-in"], [0.3, 0.66, 0.04])).toBe("Bet 50% (66%), Check (30%)");
    expect(solverText(["Check", "Bet"], [0.02, 0.02])).toBe("Check (2%), Bet (2%)");
    expect(solverText(["Check", "Bet 100%"], [0, 1])).toBe("Bet 100% (100%)");
  });
});
