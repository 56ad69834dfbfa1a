// The Study tab's views. Each view registers here with its key, label and
// title; the view switch shows only the views registered.
import type { ComponentType } from "preact";
import type { FilterTest } from "../core/filter";
import type { EvFormatter } from "../core/formats";
import type { Built, NodeRecord, Path } from "../solver/protocol";
import { HandsView } from "./HandsView";
import type { NodeMeta, TrailStep } from "./node";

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
}

export interface StudyView {
  key: string;
  label: string;
  title: string;
  component: ComponentType<StudyViewProps>;
}

export const STUDY_VIEWS: StudyView[] = [
  { key: "hands", label: "Hands", title: "The hands that take each action, with frequency, value and weight", component: HandsView },
];
