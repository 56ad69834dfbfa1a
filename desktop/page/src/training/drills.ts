// Saved drills: a decision of a spot with a hand filter, to come back to.
import { readStored, removeStored, writeStored } from "../core/storage";
import { isRecord, storedList } from "./sessions";

export const DRILLS_KEY = "drills.v1";
export const DRILLS_KEPT = 200;
export const DRILL_NAME_LENGTH = 80;

export interface DrillStep {
  text: string;
  player?: number;
}

export interface Drill {
  name: string;
  /** The spot's label: "<board> · pot <pot> · stack <stack>". */
  spot: string;
  path: number[];
  trail: DrillStep[];
  filter: string;
}

const samePath = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((s, i) => s === b[i]);

export function sameDrill(a: Pick<Drill, "spot" | "path" | "filter">, b: Pick<Drill, "spot" | "path" | "filter">): boolean {
  return a.spot === b.spot && a.filter.trim() === b.filter.trim() && samePath(a.path, b.path);
}

/** Keeps the drill, replacing one of the same decision and filter and one of the same name on the spot. */
export function saveDrill(list: readonly Drill[], drill: Drill): Drill[] {
  const name = drill.name.trim();
  const kept = list.filter((d) => !sameDrill(d, drill) && !(d.spot === drill.spot && d.name === name));
  kept.push({ name, spot: drill.spot, path: [...drill.path], trail: drill.trail.map((s) => ({ ...s })), filter: drill.filter.trim() });
  return kept.slice(-DRILLS_KEPT);
}

export const removeDrill = (list: readonly Drill[], drill: Pick<Drill, "spot" | "path" | "filter">): Drill[] =>
  list.filter((d) => !sameDrill(d, drill));

export function suggestedName(line: string, filter: string): string {
  const f = filter.trim();
  return (line === "" ? "Start of the hand" : line) + (f === "" ? "" : `, ${f}`);
}

function readStep(v: unknown): DrillStep | null {
  if (!isRecord(v) || typeof v.text !== "string") return null;
  return typeof v.player === "number" && Number.isInteger(v.player) ? { text: v.text, player: v.player } : { text: v.text };
}

function readDrill(v: unknown): Drill | null {
  if (!isRecord(v) || typeof v.name !== "string" || typeof v.spot !== "string" || typeof v.filter !== "string") return null;
  if (!Array.isArray(v.path) || !v.path.every((s) => Number.isInteger(s) && s >= 0)) return null;
  if (!Array.isArray(v.trail) || v.trail.length !== v.path.length) return null;
  const trail = v.trail.map(readStep);
  if (trail.some((s) => s === null)) return null;
  return { name: v.name, spot: v.spot, path: v.path as number[], trail: trail as DrillStep[], filter: v.filter };
}

export function parseDrills(text: string | null): Drill[] {
  return storedList(text).map(readDrill).filter((d): d is Drill => d !== null).slice(-DRILLS_KEPT);
}

export const loadDrills = (): Drill[] => parseDrills(readStored(DRILLS_KEY));

export function storeDrills(list: readonly Drill[]): void {
  if (list.length === 0) removeStored(DRILLS_KEY);
  else writeStored(DRILLS_KEY, JSON.stringify(list));
}
