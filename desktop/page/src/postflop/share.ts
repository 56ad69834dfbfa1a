// A decision summed up for a forum post: the share record (how the actor
// plays, overall and by made hand) and its text in three layouts. Clipboard
// text keeps ASCII so any forum reads it.
import { cardsText } from "../core/cards";
import { combosFormat } from "../core/formats";
import { classList, MADE_CLASSES } from "../core/handClasses";
import type { NodeRecord } from "../solver/protocol";
import { rangeFrequencies, type ActionInfo, type NodeMeta, type TrailStep } from "./node";
import { classSums, type Player } from "./study";

export interface ShareRecord {
  title: string;
  line: string;
  actions: { label: string; short: string; color: string; frequency: number; combos: number }[];
  classes: { label: string; share: number; frequency: number[] }[];
  filter: string | null;
}

export type ShareLayout = "twoplustwo" | "reddit" | "discord";

/** Least share of the tested combos for a made class to be listed. */
const LEAST_CLASS_SHARE = 0.01;

/** The trail as "<seat> <text>" steps (just the text for a dealt card) joined by " · ". */
export function lineText(trail: readonly TrailStep[], names: readonly string[]): string {
  return trail.map((s) => (s.player === undefined ? s.text : `${names[s.player] ?? ""} ${s.text}`)).join(" · ");
}

/** The filter text and the pick labels, the non-empty ones joined by ", ". */
export const shareFilter = (filter: string, picks: string): string => [filter.trim(), picks.trim()].filter((t) => t !== "").join(", ");

export function shareRecord(
  node: NodeRecord, meta: NodeMeta, hands: Uint8Array, infos: readonly ActionInfo[], mask: Uint8Array, line: string, seat: string, filter: string,
): ShareRecord {
  const actor: Player = meta.player === 1 ? 1 : 0;
  const f = rangeFrequencies(node, actor, infos.length, mask);
  const classes = classList(hands, meta.board, node.score[actor], "made");
  const sums = classSums(node, actor, mask, classes, MADE_CLASSES.length, infos.length);
  return {
    title: `${cardsText(meta.board)} · pot ${meta.pot}`,
    line: line === "" ? `${seat} to act` : `${line} · ${seat} to act`,
    actions: infos.map((a, i) => ({
      label: a.size === "" ? a.label : `${a.label} (${a.size})`,
      short: a.label,
      color: a.color,
      frequency: f.actions[i]?.frequency ?? 0,
      combos: f.actions[i]?.combos ?? 0,
    })),
    classes: MADE_CLASSES.flatMap((c, id) => {
      const combos = sums.combos[id] ?? 0;
      if (!(sums.total > 0) || combos / sums.total < LEAST_CLASS_SHARE) return [];
      return [{ label: c.label, share: combos / sums.total, frequency: infos.map((_, a) => (sums.plays[id * infos.length + a] ?? 0) / combos) }];
    }),
    filter: filter.trim() === "" ? null : filter.trim(),
  };
}

/** A share as a per cent with ASCII digits only, halves rounded up. */
export const pct = (x: number, decimals: number): string => `${(Math.floor(100 * x * 10 ** decimals + 0.5) / 10 ** decimals).toFixed(decimals)}%`;

/** The fixed-width table of the "twoplustwo" and "discord" layouts. */
export function textTable(r: ShareRecord): string {
  const width = Math.max(6, ...r.actions.map((a) => a.label.length));
  const lines = [`${"Action".padEnd(width)}    Freq    Combos`];
  for (const a of r.actions) lines.push(`${a.label.padEnd(width)}  ${pct(a.frequency, 1).padStart(6)}  ${combosFormat(a.combos).padStart(8)}`);
  if (r.classes.length > 0) {
    const classWidth = Math.max(13, ...r.classes.map((c) => c.label.length));
    const widths = r.actions.map((a) => Math.max(a.short.length, 5));
    lines.push("", [`${"Made hand".padEnd(classWidth)}  ${"Range".padStart(6)}`, ...r.actions.map((a, i) => a.short.padStart(widths[i]!))].join("  "));
    for (const c of r.classes)
      lines.push([`${c.label.padEnd(classWidth)}  ${pct(c.share, 1).padStart(6)}`, ...c.frequency.map((f, i) => pct(f, 0).padStart(widths[i]!))].join("  "));
  }
  return lines.join("\n");
}

/** The Markdown tables of the "reddit" layout. */
export function markdownTables(r: ShareRecord): string {
  const lines = ["| Action | Frequency | Combos |", "|:--|--:|--:|", ...r.actions.map((a) => `| ${a.label} | ${pct(a.frequency, 1)} | ${combosFormat(a.combos)} |`)];
  if (r.classes.length > 0) {
    lines.push("", `| Made hand | Range | ${r.actions.map((a) => a.short).join(" | ")} |`, `|:--|--:|${r.actions.map(() => "--:").join("|")}|`);
    for (const c of r.classes) lines.push(`| ${c.label} | ${pct(c.share, 1)} | ${c.frequency.map((f) => pct(f, 0)).join(" | ")} |`);
  }
  return lines.join("\n");
}

export function shareText(r: ShareRecord, layout: ShareLayout, site: string): string {
  const credit = `Solved with Quorvanta, ${site}`;
  const matching = r.filter ? `Hands matching: ${r.filter}` : "";
  if (layout === "reddit")
    return [`**${r.title}**`, "", r.filter ? `${r.line}  \n${matching}` : r.line, "", markdownTables(r), "", `*${credit}*`].join("\n");
  const table = layout === "twoplustwo" ? `[code]\n${textTable(r)}\n[/code]` : `\`\`\`\n${textTable(r)}\n\`\`\``;
  const title = layout === "twoplustwo" ? `[b]${r.title}[/b]` : `**${r.title}**`;
  return [title, r.line, matching, table, credit].filter((p) => p !== "").join("\n");
}
