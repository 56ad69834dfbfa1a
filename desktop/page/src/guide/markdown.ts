// The guide's small markdown dialect: headings with optional ids, code
// blocks, lists, notes, tables and paragraphs, and four inline forms. It
// reads our own topic files into plain records that the guide renders as
// elements; nothing here ever becomes markup.

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "strong"; content: Inline[] }
  | { kind: "emphasis"; content: Inline[] }
  | { kind: "link"; target: string; content: Inline[] };

export type HeadingLevel = 1 | 2 | 3;

export type Block =
  | { kind: "heading"; level: HeadingLevel; id: string; text: string; content: Inline[] }
  | { kind: "paragraph"; content: Inline[] }
  | { kind: "note"; content: Inline[] }
  | { kind: "list"; ordered: boolean; items: Inline[][] }
  | { kind: "table"; header: Inline[][]; rows: Inline[][][] }
  | { kind: "code"; text: string };

// At one position the alternatives are tried in this order: code, strong,
// emphasis, link.
const INLINE =
  /`([^`]+)`|\*\*((?:(?!\*\*)[\s\S])+)\*\*|\*([^\s*][^*]*)\*|\[([^\]]+)\]\(([^\s)]+)\)/;

export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let rest = text;
  for (;;) {
    const m = INLINE.exec(rest);
    if (!m) break;
    if (m.index > 0) out.push({ kind: "text", text: rest.slice(0, m.index) });
    if (m[1] !== undefined) out.push({ kind: "code", text: m[1] });
    else if (m[2] !== undefined) out.push({ kind: "strong", content: parseInline(m[2]) });
    else if (m[3] !== undefined) out.push({ kind: "emphasis", content: parseInline(m[3]) });
    else out.push({ kind: "link", target: m[5] ?? "", content: parseInline(m[4] ?? "") });
    rest = rest.slice(m.index + m[0].length);
  }
  if (rest !== "") out.push({ kind: "text", text: rest });
  return out;
}

export function plainText(content: Inline[]): string {
  return content.map((piece) => ("text" in piece ? piece.text : plainText(piece.content))).join("");
}

/** An id from a heading's text: lower case, other runs to "-", no "-" at the ends. */
export function slug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

const HEADING = /^(#{1,3}) (.*)$/;
const HEADING_ID = /\s*\{#([a-z0-9-]+)\}\s*$/;
const UNORDERED = /^[-*] /;
const ORDERED = /^\d+\. /;
const SEPARATOR = /^[|\s:-]*$/;

const isBlank = (line: string) => line.trim() === "";
const isCode = (line: string) => line.startsWith("```");
const listKind = (line: string): "unordered" | "ordered" | null =>
  UNORDERED.test(line) ? "unordered" : ORDERED.test(line) ? "ordered" : null;
const beginsBlock = (line: string) =>
  isCode(line) || HEADING.test(line) || listKind(line) !== null || line.startsWith(">") || line.startsWith("|");

function cells(line: string): Inline[][] {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|")) text = text.slice(0, -1);
  return text.split("|").map((cell) => parseInline(cell.trim()));
}

function heading(marks: string, rest: string): Block {
  const level = marks.length as HeadingLevel;
  const withId = HEADING_ID.exec(rest);
  const source = withId ? rest.slice(0, withId.index) : rest;
  const content = parseInline(source.trim());
  const text = plainText(content);
  return { kind: "heading", level, id: withId?.[1] ?? slug(text), text, content };
}

/** Reads a topic's text into blocks. Every text reads as something: there are no errors here. */
export function parseBlocks(source: string): Block[] {
  const lines = source.replace(/\r\n?/g, "\n").split("\n");
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i] ?? "";
    if (isBlank(line)) {
      i++;
      continue;
    }
    if (isCode(line)) {
      const body: string[] = [];
      i++;
      while (i < lines.length && !isCode(lines[i] ?? "")) body.push(lines[i++] ?? "");
      i++; // the closing line, when there is one
      blocks.push({ kind: "code", text: body.join("\n") });
      continue;
    }
    const h = HEADING.exec(line);
    if (h) {
      blocks.push(heading(h[1] ?? "#", h[2] ?? ""));
      i++;
      continue;
    }
    const kind = listKind(line);
    if (kind) {
      const items: string[] = [];
      while (i < lines.length) {
        const next = lines[i] ?? "";
        if (listKind(next) === kind) items.push(next.replace(kind === "ordered" ? ORDERED : UNORDERED, "").trim());
        else if (!isBlank(next) && /^ {2}/.test(next) && items.length > 0)
          items[items.length - 1] = `${items[items.length - 1]} ${next.trim()}`;
        else break;
        i++;
      }
      blocks.push({ kind: "list", ordered: kind === "ordered", items: items.map(parseInline) });
      continue;
    }
    if (line.startsWith(">")) {
      const parts: string[] = [];
      while (i < lines.length && (lines[i] ?? "").startsWith(">")) parts.push((lines[i++] ?? "").replace(/^> ?/, "").trim());
      blocks.push({ kind: "note", content: parseInline(parts.join(" ")) });
      continue;
    }
    if (line.startsWith("|")) {
      const header = cells(line);
      const rows: Inline[][][] = [];
      i++;
      while (i < lines.length && (lines[i] ?? "").startsWith("|")) {
        const row = lines[i++] ?? "";
        if (!SEPARATOR.test(row)) rows.push(cells(row));
      }
      blocks.push({ kind: "table", header, rows });
      continue;
    }
    const parts: string[] = [];
    while (i < lines.length && !isBlank(lines[i] ?? "") && (parts.length === 0 || !beginsBlock(lines[i] ?? "")))
      parts.push((lines[i++] ?? "").trim());
    blocks.push({ kind: "paragraph", content: parseInline(parts.join(" ")) });
  }
  return blocks;
}
