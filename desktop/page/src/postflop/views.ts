// The Study tab's views. Each view registers here with its key, label and
// title; the view switch shows only the views registered.
import type { ComponentType } from "preact";
import type { FilterTest } from "../core/filter";
import type { EvFormatter } from "../core/formats";
import type { Grouping } from "../core/handClasses";
import type { Built, NodeRecord, Path } from "../solver/protocol";
import { BreakdownView } from "./BreakdownView";
import { CompareView } from "./compare/CompareView";
import type { CompareData } from "./compare/useCompare";
import { ClassesView } from "./ClassesView";
import { GraphsView } from "./GraphsView";
import { HandsView } from "./HandsView";
import type { NodeMeta, TrailStep } from "./node";
import type { Equities, Player } from "./study";
import { RunoutsView, type RunoutsFetch } from "./runouts/RunoutsView";

export interface StudyViewProps {
  node: NodeRecord;
  meta: NodeMeta;
  built: Built;
  path: Path;
  names: string[];
  test: FilterTest | null;
  ev: EvFormatter;
  trail: TrailStep[];
  /** The filter text as typed, so a reset can follow it. */
  filter: string;
  onPlay: (action: number) => void;
  /** The seat the workspace shows (null: the actor); without onSeat the view keeps its own. */
  seat?: number | null;
  onSeat?: (seat: number) => void;
  /** The class and bucket picks' labels, so a list scrolls back to its top when they change. */
  narrowing?: string;
  /** Every player's equities at the node, once fetched, or why they could not be. */
  equities?: Equities | null;
  equityError?: string | null;
  /** While equity is worked out in steps: run-outs done of all. */
  equityStep?: { done: number; of: number } | null;
  grouping?: Grouping;
  onGrouping?: (grouping: Grouping) => void;
  onPickClass?: (id: number, from: "classes" | "breakdown") => void;
  onPickBucket?: (player: Player, bucket: number, mask: Uint8Array) => void;
  onPickCard?: (card: number) => void;
  /** The run-out report at a chance node, once fetched; and dealing a card from it. */
  runouts?: RunoutsFetch;
  onDeal?: (card: number) => void;
  /** The baseline, its view at the path and the workspace's baseline steps. */
  compare?: CompareData;
  /** A file the view wrote, by the name it was written under. */
  onSaved?: (name: string) => void;
}

export interface StudyView {
  key: string;
  label: string;
  title: string;
  component: ComponentType<StudyViewProps>;
}

export const STUDY_VIEWS: StudyView[] = [
  { key: "hands", label: "Hands", title: "One list of hands per action", component: HandsView },
  { key: "classes", label: "Classes", title: "The range by kind of hand: sets, flush draws and so on", component: ClassesView },
  { key: "breakdown", label: "Breakdown", title: "What each action is made of, play by hand strength, equity buckets and blockers", component: BreakdownView },
  { key: "graphs", label: "Graphs", title: "Equity and EV of both ranges against each other", component: GraphsView },
  { key: "runouts", label: "Run-outs", title: "How the play and the ranges change with each card that can come", component: RunoutsView },
  { key: "compare", label: "Compare", title: "This solve beside a baseline kept earlier: what a lock or other sizes changed", component: CompareView },
];
