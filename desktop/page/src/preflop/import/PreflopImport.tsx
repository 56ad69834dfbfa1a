// The dialog "Spot from a preflop solution": read a preflop solution from a
// file, walk a line of it to the flop and hand the spot to the Postflop
// setup. Loaded on demand, so a normal start carries none of the reader.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { twoDecimals } from "../../core/cards";
import { fixedText } from "../../core/formats";
import { HelpMark } from "../../guide/HelpMark";
import { HAND_OVER_LEFT_OUT } from "../../postflop/handOver";
import { Dialog } from "../../shell/Dialog";
import { HANDS } from "../monker/classTable";
import type { SaveInput } from "../monker/readSave";
import { readPreflopSolution } from "../savedSolve";
import {
  combos,
  endCheck,
  lineNodes,
  moveShares,
  reach,
  spotFromLine,
  spotFromLineUpToThree,
  type PreflopSolution,
  type SolutionMove,
  type ThreePlayerSpot,
  type TwoPlayerSpot,
} from "../monker/solution";

export const TITLE = "Spot from a preflop solution";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Reads the file by its first eight bytes: a solve saved by the engine, else a MonkerSolver save. */
export const readSolution = (input: SaveInput): Promise<PreflopSolution> => readPreflopSolution(input);

export function moveLabel(move: SolutionMove): string {
  switch (move.kind) {
    case "fold":
      return "Fold";
    case "check":
      return "Check";
    case "call":
      return `Call ${twoDecimals(move.amount)}`;
    case "raise":
      return `Raise to ${twoDecimals(move.amount)}`;
    default:
      return `All-in ${twoDecimals(move.amount)}`;
  }
}

export function rakeText(pct: number, cap: number): string {
  if (pct === 0) return "None";
  return cap === 0 ? `${twoDecimals(pct)}%, no cap` : `${twoDecimals(pct)}%, capped at ${twoDecimals(cap)} bb`;
}

const shareText = (share: number) => `${fixedText(100 * share, 1)}%`;

export interface PreflopImportProps {
  name: string;
  input: SaveInput;
  onClose: () => void;
  onOpenFlop: (spot: TwoPlayerSpot) => void;
  /** Given when the Postflop workspace takes three-player spots. */
  onOpenThreeWay?: (spot: ThreePlayerSpot) => void;
}

export function PreflopImport({ name, input, onClose, onOpenFlop, onOpenThreeWay }: PreflopImportProps) {
  const [solution, setSolution] = useState<PreflopSolution | null>(null);
  const [readError, setReadError] = useState<string | null>(null);
  const [line, setLine] = useState<number[]>([]);
  const [stepError, setStepError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Answers for a line no longer shown are dropped.
  const asked = useRef(0);

  useEffect(() => {
    let live = true;
    readSolution(input)
      .then(async (s) => {
        await s.prepare([s.root]);
        if (live) setSolution(s);
      })
      .catch((e: unknown) => {
        if (live) setReadError(`${name} could not be opened. ${messageOf(e)}`);
      });
    return () => {
      live = false;
    };
  }, [input, name]);

  const most = onOpenThreeWay ? 3 : 2;
  const point = useMemo(() => {
    if (!solution) return null;
    const nodes = lineNodes(solution, line);
    const node = nodes[nodes.length - 1] ?? solution.root;
    const reaches = reach(solution, line);
    return { nodes, node, reaches };
  }, [solution, line]);

  const go = async (next: number[]) => {
    if (!solution) return;
    const ticket = ++asked.current;
    setStepError(null);
    setBusy(true);
    try {
      await solution.prepare(lineNodes(solution, next).filter((n) => n.seat >= 0));
      if (ticket === asked.current) setLine(next);
    } catch (e) {
      if (ticket === asked.current) setStepError(messageOf(e));
    } finally {
      if (ticket === asked.current) setBusy(false);
    }
  };

  const setUp = async () => {
    if (!solution || !point) return;
    setStepError(null);
    setBusy(true);
    try {
      const live = point.node.live.filter(Boolean).length;
      if (live === 3 && onOpenThreeWay) onOpenThreeWay(await spotFromLineUpToThree(solution, line));
      else onOpenFlop(await spotFromLine(solution, line));
    } catch (e) {
      setStepError(messageOf(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog title={TITLE} onClose={onClose} width={640} closeOnBackdrop={false}>
      <div class="dialog-tools">
        <HelpMark id="preflop-solution" />
        <button type="button" class="icon" aria-label="Close" title="Close" onClick={onClose}>
          ✕
        </button>
      </div>
      {readError ? (
        <p class="error" role="alert">{readError}</p>
      ) : !solution || !point ? (
        <p class="muted" role="status">Reading {name}…</p>
      ) : (
        <SolutionBody solution={solution} point={point} line={line} most={most} busy={busy} onGo={(l) => void go(l)} />
      )}
      {stepError && <p class="error" role="alert">{stepError}</p>}
      <div class="dialog-actions">
        <button type="button" data-autofocus onClick={onClose}>Cancel</button>
        {solution && point && (
          <button type="button" class="primary"
            disabled={busy || point.node.seat >= 0 || endCheck(point.node, solution.stacks, most) !== null}
            onClick={() => void setUp()}>
            Set up this spot
          </button>
        )}
      </div>
    </Dialog>
  );
}

interface Point {
  nodes: ReturnType<typeof lineNodes>;
  node: ReturnType<typeof lineNodes>[number];
  reaches: Float64Array[];
}

function SolutionBody({ solution, point, line, most, busy, onGo }: {
  solution: PreflopSolution; point: Point; line: number[]; most: number; busy: boolean; onGo: (line: number[]) => void;
}) {
  const { node, nodes, reaches } = point;
  const seatName = (s: number) => solution.seats[s] ?? `Seat ${s + 1}`;
  const facts: [string, string][] = [
    ["Players", solution.seats.join(", ")],
    ["Blinds", `${twoDecimals(solution.blinds[0] ?? 0)} and ${twoDecimals(solution.blinds[1] ?? 0)} bb, stacks ${twoDecimals(Math.max(...solution.stacks))} bb`],
    ["Rake", rakeText(solution.rakePct, solution.rakeCap)],
    ...solution.details,
  ];
  const live = solution.seats.map((_, s) => s).filter((s) => node.live[s]);
  const here: [string, string][] = [
    ["Pot", `${twoDecimals(node.invested.reduce((a, b) => a + b, 0))} bb`],
    ["Ranges", live.map((s) => `${seatName(s)} ${shareText(combos(reaches[s] ?? new Float64Array()) / HANDS)}`).join(", ")],
  ];
  const shares = node.seat >= 0 ? moveShares(solution, node, reaches[node.seat] ?? new Float64Array()) : [];
  const reason = node.seat >= 0 ? null : endCheck(node, solution.stacks, most);
  return (
    <>
      <dl class="facts">
        {facts.map(([k, v]) => (
          <div key={k} class="fact"><dt>{k}</dt><dd>{v}</dd></div>
        ))}
      </dl>
      <div class="preflop-line" role="group" aria-label="The line so far">
        <button type="button" disabled={line.length === 0 || busy} onClick={() => onGo([])}>Start</button>
        {line.map((m, i) => {
          const at = nodes[i];
          const move = at?.moves[m];
          return (
            <button key={i} type="button" disabled={i === line.length - 1 || busy} onClick={() => onGo(line.slice(0, i + 1))}>
              {seatName(at?.seat ?? 0)} {move ? moveLabel(move).toLowerCase() : ""}
            </button>
          );
        })}
      </div>
      <dl class="facts">
        {here.map(([k, v]) => (
          <div key={k} class="fact"><dt>{k}</dt><dd>{v}</dd></div>
        ))}
      </dl>
      {node.seat >= 0 ? (
        <div class="preflop-moves">
          <p>{seatName(node.seat)} to act:</p>
          {node.moves.map((move, m) => (
            <button key={m} type="button" disabled={busy} onClick={() => onGo([...line, m])}>
              {moveLabel(move)} <small class="muted">{shareText(shares[m] ?? 0)}</small>
            </button>
          ))}
        </div>
      ) : (
        <>
          <p class={reason ? "error" : ""} role="status">{reason ?? "The betting is over: this line goes to the flop."}</p>
          {!reason && <p class="muted">{HAND_OVER_LEFT_OUT}</p>}
        </>
      )}
    </>
  );
}
