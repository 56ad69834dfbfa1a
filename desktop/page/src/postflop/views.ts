// The Study tab's views. Each view registers here with its key, label and
// title; the view switch shows only the views registered.
import type { ComponentType } from "preact";
import type { FilterTest } from "../core/filter";
import type { EvFormatter } from "../core/formats";
import type { Built, NodeRecord, Path } from "../solver/protocol";
import type { NodeMeta } from "./node";

export interface StudyViewProps {
  node: NodeRecord;
  meta: NodeMeta;
  built: Built;
  path: Path;
  names: string[];
  test: FilterTest | null;
  ev: EvFormatter;
}

export interface StudyView {
  key: string;
  label: string;
  title: string;
  component: ComponentType<StudyViewProps>;
}

export const STUDY_VIEWS: StudyView[] = [];
