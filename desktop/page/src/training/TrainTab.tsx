// The Postflop workspace's Train tab: the head with the training view
// switch and the drills bar, and the view chosen.
import { useMemo } from "preact/hooks";
import { cardsText, parseCards } from "../core/cards";
import type { FilterTest } from "../core/filter";
import { HelpMark } from "../guide/HelpMark";
import { readMeta } from "../postflop/node";
import { lineText } from "../postflop/share";
import type { HeadsUp } from "../postflop/useHeadsUp";
import { sameDrill, suggestedName, type Drill } from "./drills";
import { DrillsBar } from "./DrillsBar";
import { DrillView } from "./DrillView";
import { PlayView } from "./PlayView";
import { ProgressView } from "./ProgressView";
import type { Training, TrainingMode } from "./useTraining";

const MODES: { key: TrainingMode; label: string; title?: string; help: string }[] = [
  { key: "drill", label: "Drill", help: "drills" },
  { key: "play", label: "Play a hand", title: "Play a whole hand against the solver", help: "play-hand" },
  { key: "progress", label: "Progress", title: "Scores of every training session kept in this browser", help: "progress" },
];

/** The label answers are kept under: "<board> · pot <pot> · stack <stack>" of the solved spot. */
export function spotKey(draft: { board: string; pot: number; stack: number }): string {
  const cards = parseCards(draft.board);
  return `${cards ? cardsText(cards) : draft.board.trim()} · pot ${draft.pot} · stack ${draft.stack}`;
}

export function TrainHead({ solve, training, names }: { solve: HeadsUp; training: Training; names: string[] }) {
  const mode = MODES.find((m) => m.key === training.mode) ?? MODES[0];
  const spot = solve.solvedDraft ? spotKey(solve.solvedDraft) : null;
  const node = solve.node;
  const meta = useMemo(() => (node ? readMeta(node.meta) : null), [node]);
  const here = spot !== null ? { spot, path: solve.nav.path, filter: solve.filter } : null;
  const drills = spot !== null ? training.drills.filter((d) => d.spot === spot) : [];
  const current = here ? (drills.find((d) => sameDrill(d, here)) ?? null) : null;
  return (
    <div class="train-head">
      <div class="segmented" role="group" aria-label="Training view">
        {MODES.map((m) => (
          <button key={m.key} type="button" title={m.title} aria-pressed={training.mode === m.key} class={training.mode === m.key ? "on" : ""}
            onClick={() => training.setMode(m.key)}>
            {m.label}
          </button>
        ))}
      </div>
      {mode && <HelpMark id={mode.help} />}
      {training.mode === "drill" && solve.built && node && here && (
        <DrillsBar drills={drills} current={current} suggested={suggestedName(lineText(solve.nav.trail, names), solve.filter)}
          canSave={solve.settled && meta?.kind === "decision"}
          onOpen={(d: Drill) => {
            solve.goTo({ path: [...d.path], trail: d.trail.map((s) => ({ ...s })) });
            solve.setFilter(d.filter);
          }}
          onSave={(name) => training.saveDrill({ name, ...here, path: [...here.path], trail: solve.nav.trail.map((s) => (s.player === undefined ? { text: s.text } : { text: s.text, player: s.player })) })}
          onRemove={training.removeDrill} />
      )}
    </div>
  );
}

export interface TrainContentProps {
  solve: HeadsUp;
  training: Training;
  names: string[];
  test: FilterTest | null;
  exploitabilityPct: number | null;
}

export function TrainContent({ solve, training, names, test, exploitabilityPct }: TrainContentProps) {
  const node = solve.node;
  const built = solve.built;
  const meta = useMemo(() => (node ? readMeta(node.meta) : null), [node]);
  const spot = solve.solvedDraft ? spotKey(solve.solvedDraft) : "";
  const line = lineText(solve.nav.trail.slice(0, node?.path.length ?? 0), names);
  const answer = (a: Parameters<Training["answer"]>[1]) => training.answer(spot, a);
  if (training.mode === "progress") return <ProgressView sessions={training.sessions} onClear={training.clearSessions} />;
  if (!built || !node || !meta) return null;
  if (training.mode === "play")
    return (
      <PlayView node={node} meta={meta} path={solve.nav.path} settled={solve.settled} hands={built.hands} names={names} line={line}
        exploitabilityPct={exploitabilityPct} onAnswer={answer} onHand={training.setHand} onPlay={solve.play} onDeal={solve.deal}
        onRoot={() => solve.jump(0)} />
    );
  if (meta.kind !== "decision")
    return (
      <div class="train-empty">
        <h3>Pick a decision to train</h3>
        <p class="muted">Training asks how you would play hands at one point in the hand. Use the table on the left to move to a spot where a player has to act.</p>
      </div>
    );
  return (
    <DrillView key={node.path.join(",")} node={node} meta={meta} hands={built.hands} names={names} line={line} test={test}
      filtered={solve.filter.trim() !== ""} spot={spot} exploitabilityPct={exploitabilityPct} settled={solve.settled} sessions={training.sessions}
      onAnswer={answer} onHand={training.setHand} onNewSession={training.closeSession} />
  );
}
