// Controls the study views share: the seat switch, the grouping switch and
// the shown seat's reading of the workspace's pick.
import { useState } from "preact/hooks";
import { groupingOn, type Grouping } from "../core/handClasses";
import type { Player } from "./study";
import type { StudyViewProps } from "./views";

/** The seat shown: the one picked, else the actor at a decision, else the first. */
export function shownSeat(p: StudyViewProps, local: number | null): Player {
  const picked = p.onSeat ? (p.seat ?? null) : local;
  const seats = p.node.reach.length;
  if (picked !== null && picked >= 0 && picked < seats) return picked;
  return p.meta.kind === "decision" && p.meta.player < seats ? p.meta.player : 0;
}

/** The seat state of a view: the workspace's when it gives one, else the view's own. */
export function useSeat(p: StudyViewProps): [Player, (seat: number) => void, (seat: number | null) => void] {
  const [local, setLocal] = useState<number | null>(null);
  return [shownSeat(p, local), (s) => (p.onSeat ? p.onSeat(s) : setLocal(s)), setLocal];
}

/** One button per seat of the node: `seats` is its player count, two or three. */
export function SeatSwitch({ names, seats, shown, onSeat }: { names: string[]; seats: number; shown: number; onSeat: (seat: number) => void }) {
  return (
    <div class="segmented seat-switch" role="group" aria-label="Range shown">
      {Array.from({ length: seats }, (_, s) => s).map((s) => (
        <button key={s} type="button" aria-pressed={shown === s} class={shown === s ? "on" : ""} onClick={() => onSeat(s)}>
          {names[s] ?? `Player ${s + 1}`}
        </button>
      ))}
    </div>
  );
}

/** "Made hands" / "Draws"; draws are off on the river, where nothing is left to come. */
export function GroupingSwitch({ grouping, boardSize, onGrouping }: { grouping: Grouping; boardSize: number; onGrouping: (g: Grouping) => void }) {
  const shown = groupingOn(grouping, boardSize);
  const river = boardSize >= 5;
  return (
    <div class="segmented grouping-switch" role="group" aria-label="Group hands by">
      <button type="button" aria-pressed={shown === "made"} class={shown === "made" ? "on" : ""} onClick={() => onGrouping("made")}>Made hands</button>
      <button type="button" aria-pressed={shown === "draw"} class={shown === "draw" ? "on" : ""} disabled={river}
        title={river ? "No cards are left to come on the river" : undefined} onClick={() => onGrouping("draw")}>
        Draws
      </button>
    </div>
  );
}

/** The view's grouping: the workspace's when it keeps one, else the view's own. */
export function useGrouping(p: StudyViewProps): [Grouping, (g: Grouping) => void] {
  const [local, setLocal] = useState<Grouping>("made");
  return [p.grouping ?? local, (g) => (p.onGrouping ? p.onGrouping(g) : setLocal(g))];
}

/** A button that turns a chart into its table and back. */
export function TableToggle({ table, onToggle }: { table: boolean; onToggle: () => void }) {
  return (
    <button type="button" class="link table-toggle" aria-pressed={table} onClick={onToggle}>
      {table ? "As a chart" : "As a table"}
    </button>
  );
}
