// One question for the trainer: the decision the drill asks about, a class
// that reaches it and four cards of that class, or the sentence that says why
// there is none.
import type { ClassTable, PreflopDecision } from "../../preflop/engine";
import { dealCards, drawClass, findScenario, type DrillId, type Fetch, type Random, type Scenario, type Step } from "./scenario";

export interface Question {
  scenario: Scenario;
  cls: number;
  cards: number[];
}

export type Dealt = { kind: "question"; question: Question } | { kind: "message"; text: string };

export interface DealInputs {
  drill: DrillId;
  seat: number | null;
  players: number;
  names: readonly string[];
  /** The decision on screen in Study, when there is one. */
  onScreen: { path: readonly number[]; line: readonly Step[] } | null;
  table: ClassTable;
  shown: (c: number) => boolean;
  filterSet: boolean;
  get: Fetch;
  random: Random;
}

export const NO_DECISION_ON_SCREEN = "Open a decision in Study first, or choose another drill.";

export async function dealQuestion(x: DealInputs): Promise<Dealt> {
  const message = (text: string): Dealt => ({ kind: "message", text });
  const seatName = (s: number) => x.names[s] ?? `Seat ${s + 1}`;
  let scenario: Scenario | null;
  if (x.drill === "here") {
    if (!x.onScreen) return message(NO_DECISION_ON_SCREEN);
    const decision = await x.get(x.onScreen.path);
    if (x.seat !== null && decision.player !== x.seat) return message(`${seatName(x.seat)} does not act at the decision on screen.`);
    scenario = { path: x.onScreen.path.slice(), line: x.onScreen.line.map((s) => ({ ...s })), decision };
  } else {
    scenario = await findScenario(x.drill, x.seat, x.players, x.get, x.random);
    if (!scenario) return message(x.seat === null ? "This tree has no such decision." : `This tree has no such decision for ${seatName(x.seat)}.`);
  }
  const question = askAbout(scenario, x.table, x.shown, x.random);
  if (question) return { kind: "question", question };
  return message(
    x.filterSet ? "No hand that the filter lets through gets here. Clear the filter to train the whole range." : "No hand gets here.",
  );
}

/** A class by reach x size among those shown, and its cards. */
export function askAbout(scenario: Scenario, table: ClassTable, shown: (c: number) => boolean, random: Random): Question | null {
  const cls = drawClass(scenario.decision.reach, table.size, shown, random);
  return cls === null ? null : { scenario, cls, cards: dealCards(table, cls, random) };
}

/** The same question asked again on a fresh decision, so a missed hand is graded on the solve as it is now. */
export const askAgain = (q: Question, decision: PreflopDecision): Question => ({ ...q, scenario: { ...q.scenario, decision } });
