// The Train tab's state in the workspace: the mode, the training sessions
// and saved drills (each written back to storage on every change), and the
// hand the trainer shows in the side panel.
import { useState } from "preact/hooks";
import { loadDrills, removeDrill, saveDrill, storeDrills, type Drill } from "./drills";
import { addAnswer, closeLastSession, loadSessions, storeSessions, type Answer, type Session } from "./sessions";

export type TrainingMode = "drill" | "play" | "progress";

export interface TrainingHand {
  player: number;
  cards: number[];
}

export interface Training {
  mode: TrainingMode;
  setMode(mode: TrainingMode): void;
  sessions: Session[];
  answer(spot: string, answer: Answer): void;
  closeSession(): void;
  clearSessions(): void;
  drills: Drill[];
  saveDrill(drill: Drill): void;
  removeDrill(drill: Drill): void;
  /** The dealt or picked hand the side panel shows; null when none. */
  hand: TrainingHand | null;
  setHand(hand: TrainingHand | null): void;
}

export function useTraining(now: () => number = Date.now): Training {
  const [mode, setMode] = useState<TrainingMode>("drill");
  const [sessions, setSessionsState] = useState<Session[]>(loadSessions);
  const [drills, setDrillsState] = useState<Drill[]>(loadDrills);
  const [hand, setHand] = useState<TrainingHand | null>(null);
  // Functional updates: two answers in one tick (a fast key repeat) both count.
  const setSessions = (change: (list: Session[]) => Session[]) =>
    setSessionsState((list) => {
      const next = change(list);
      storeSessions(next);
      return next;
    });
  const setDrills = (change: (list: Drill[]) => Drill[]) =>
    setDrillsState((list) => {
      const next = change(list);
      storeDrills(next);
      return next;
    });
  return {
    mode,
    setMode,
    sessions,
    answer: (spot, a) => setSessions((list) => addAnswer(list, spot, a, now())),
    closeSession: () => setSessions(closeLastSession),
    clearSessions: () => setSessions(() => []),
    drills,
    saveDrill: (d) => setDrills((list) => saveDrill(list, d)),
    removeDrill: (d) => setDrills((list) => removeDrill(list, d)),
    hand,
    setHand,
  };
}
