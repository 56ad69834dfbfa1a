// The guide index: topics in the order of their file names, every heading a
// section with an id unique across the guide, and the search over them.
import { parseBlocks, plainText, type Block, type HeadingLevel, type Inline } from "./markdown.ts";

export interface Section {
  id: string;
  title: string;
  level: HeadingLevel;
  /** The heading's position among the topic's blocks. */
  at: number;
}

export interface Topic {
  id: string;
  title: string;
  blocks: Block[];
  sections: Section[];
}

export interface Found {
  topic: Topic;
  section: Section;
}

export interface SearchHit extends Found {
  snippet: string;
}

export interface Guide {
  topics: Topic[];
  find(id: string): Found | null;
  /** The first block of the section's body when that block is a paragraph. */
  lead(id: string): Inline[] | null;
  search(query: string): SearchHit[];
}

export type GuideSource = { name: string; text: string };

/** A failed build names the file where it stopped. */
export type GuideBuild = { kind: "guide"; guide: Guide } | { kind: "error"; text: string; source: string };

/** The blocks after a section's heading up to the next heading of its level or higher. */
export function sectionBody(topic: Topic, section: Section): Block[] {
  const body: Block[] = [];
  for (const block of topic.blocks.slice(section.at + 1)) {
    if (block.kind === "heading" && block.level <= section.level) break;
    body.push(block);
  }
  return body;
}

function blockText(block: Block): string[] {
  switch (block.kind) {
    case "heading":
      return [block.text];
    case "paragraph":
    case "note":
      return [plainText(block.content)];
    case "list":
      return block.items.map(plainText);
    case "table":
      return [...block.header, ...block.rows.flat()].map(plainText);
    case "code":
      return [block.text];
  }
}

/** A section's body as plain text, sub-headings kept, for searching. */
export function searchText(topic: Topic, section: Section): string {
  return sectionBody(topic, section).flatMap(blockText).join(" ");
}

const SNIPPET_BEFORE = 50;
const SNIPPET_LENGTH = 160;

export function snippet(text: string, word: string): string {
  const place = text.toLowerCase().indexOf(word);
  const start = place > SNIPPET_BEFORE ? place - SNIPPET_BEFORE : 0;
  const end = start + SNIPPET_LENGTH;
  return `${start > 0 ? "…" : ""}${text.slice(start, end)}${end < text.length ? "…" : ""}`;
}

export const queryWords = (query: string): string[] =>
  query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== "");

function topicOf(text: string): Topic | string {
  const blocks = parseBlocks(text);
  const sections: Section[] = [];
  blocks.forEach((block, at) => {
    if (block.kind === "heading") sections.push({ id: block.id, title: block.text, level: block.level, at });
  });
  const first = sections.find((s) => s.level === 1);
  if (!first) return 'A topic needs a "# Title" heading';
  return { id: first.id, title: first.title, blocks, sections };
}

/**
 * Builds the index from the topic files. A topic without a title and two
 * sections of one id are errors of the guide's own text: the build catches
 * them, so a user never meets them.
 */
export function buildGuide(sources: GuideSource[]): GuideBuild {
  const topics: Topic[] = [];
  const byId = new Map<string, Found>();
  const ordered = [...sources].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const source of ordered) {
    const topic = topicOf(source.text);
    if (typeof topic === "string") return { kind: "error", text: topic, source: source.name };
    for (const section of topic.sections) {
      if (byId.has(section.id))
        return { kind: "error", text: `The guide has two sections called "${section.id}"`, source: source.name };
      byId.set(section.id, { topic, section });
    }
    topics.push(topic);
  }
  // Search texts are made once: the guide does not change while the page runs.
  const searchable = topics.flatMap((topic) =>
    topic.sections
      .filter((section) => section.level >= 2)
      .map((section) => {
        const text = searchText(topic, section);
        return { topic, section, text, haystack: `${section.title} ${text}`.toLowerCase() };
      }),
  );
  const guide: Guide = {
    topics,
    find: (id) => byId.get(id) ?? null,
    lead(id) {
      const found = byId.get(id);
      if (!found) return null;
      const first = sectionBody(found.topic, found.section)[0];
      return first?.kind === "paragraph" ? first.content : null;
    },
    search(query) {
      const words = queryWords(query);
      if (words.length === 0) return [];
      const first = words[0] ?? "";
      return searchable
        .filter((s) => words.every((w) => s.haystack.includes(w)))
        .map((s, order) => {
          const title = s.section.title.toLowerCase();
          return { s, order, inTitle: words.filter((w) => title.includes(w)).length };
        })
        .sort((a, b) => b.inTitle - a.inTitle || a.order - b.order)
        .map(({ s }) => ({ topic: s.topic, section: s.section, snippet: snippet(s.text, first) }));
    },
  };
  return { kind: "guide", guide };
}

/** The results line under "Search". */
export function resultsLine(query: string, hits: number): string {
  if (hits === 0) return `Nothing in the guide matches \u201c${query}\u201d.`;
  return `${hits === 1 ? "1 section matches" : `${hits} sections match`} \u201c${query}\u201d.`;
}
