// Figures for the notes, not a check: the time from "Next hand" to the next
// question on a large flop node, and the stored history at its caps.
// Run with QUORVANTA_BENCH=1 npx vitest run src/training/training.bench
import { act, fireEvent, render, screen } from "@testing-library/preact";
import { describe, it } from "vitest";
import { benchNode } from "../postflop/benchNode";
import { readMeta } from "../postflop/node";
import { seededRandom } from "../seededRandom";
import { DrillView } from "./DrillView";
import { addAnswer, loadSessions, storeSessions, type Answer, type Session } from "./sessions";

const run = process.env["QUORVANTA_BENCH"] === "1";
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? 0;

describe.skipIf(!run)("training figures", () => {
  it("Next hand to the question on a flop node", () => {
    for (const n of [10_000, 50_000, 211_876]) {
      const { node, hands } = benchNode(n, 3);
      const meta = readMeta({ kind: "decision", player: 0, board: [0, 1, 2], pot: 10, commit: [0, 0], streetCommit: [0, 0], stack: 100,
        actions: [{ kind: "check" }, { kind: "bet", amount: 500 }, { kind: "bet", amount: 1000 }] });
      const first = performance.now();
      const view = render(
        <DrillView node={node} meta={meta} hands={[hands, hands]} names={["OOP", "IP"]} line="" test={null} filtered={false} spot="s"
          exploitabilityPct={0.1} sessions={[]} random={seededRandom(1)} onAnswer={() => {}} onHand={() => {}} onNewSession={() => {}} />,
      );
      const opened = performance.now() - first;
      const times: number[] = [];
      for (let i = 0; i < 30; i++) {
        fireEvent.click(screen.getAllByRole("button").find((b) => b.classList.contains("train-action"))!);
        const t = performance.now();
        act(() => {
          fireEvent.click(screen.getByText("Next hand"));
        });
        times.push(performance.now() - t);
      }
      console.log(`${n} hands: first question ${opened.toFixed(1)} ms (trainable hands and cumulative reach), Next hand to question median ${median(times).toFixed(2)} ms, worst ${Math.max(...times).toFixed(2)} ms`);
      view.unmount();
    }
  });

  it("stored history at its caps", () => {
    let sessions: Session[] = [];
    const miss: Answer = { hand: "AsKsQhJh", line: "OOP Check · IP Bet 75% · OOP Raise 100%", seat: "OOP", chose: "Call",
      solver: "Fold 61%, Raise 100% 39%", grade: "mistake", loss: 0.42, pot: 37.5 };
    for (let s = 0; s < 100; s++) for (let h = 0; h < 25; h++) sessions = addAnswer(sessions, `QsJd8h7h · pot ${s} · stack 100`, miss, s * 1e9 + h);
    const writes: number[] = [];
    const reads: number[] = [];
    for (let i = 0; i < 20; i++) {
      let t = performance.now();
      storeSessions(sessions);
      writes.push(performance.now() - t);
      t = performance.now();
      const back = loadSessions();
      reads.push(performance.now() - t);
      if (back.length !== 100) throw new Error("the history did not read back");
    }
    const bytes = localStorage.getItem("quorvanta.training.v1")?.length ?? 0;
    console.log(`100 sessions x 20 misses: ${bytes} characters; write median ${median(writes).toFixed(2)} ms, read median ${median(reads).toFixed(2)} ms`);
  });
});
