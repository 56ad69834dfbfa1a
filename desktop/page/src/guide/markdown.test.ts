import { describe, expect, it } from "vitest";
import { parseBlocks, parseInline, type Block, type Inline } from "./markdown";

const t = (text: string): Inline => ({ kind: "text", text });

describe("inline forms", () => {
  it.each<[string, Inline[]]>([
    ["plain", [t("plain")]],
    ["a `x*y*` b", [t("a "), { kind: "code", text: "x*y*" }, t(" b")]],
    ["**bold *and* `c`**", [{ kind: "strong", content: [t("bold "), { kind: "emphasis", content: [t("and")] }, t(" "), { kind: "code", text: "c" }] }]],
    ["*em [link](#x)*", [{ kind: "emphasis", content: [t("em "), { kind: "link", target: "#x", content: [t("link")] }] }]],
    ["[**Size** presets](#size-presets).", [{ kind: "link", target: "#size-presets", content: [{ kind: "strong", content: [t("Size")] }, t(" presets")] }, t(".")]],
    // Not the forms: a blank after "*", an empty code, a target with a blank, no closing mark.
    ["2 * 3 * 4", [t("2 * 3 * 4")]],
    ["`` and **", [t("`` and **")]],
    ["[a](b c)", [t("[a](b c)")]],
    ["*open", [t("*open")]],
    // Code stays literal inside: nothing read again.
    ["`**x**`", [{ kind: "code", text: "**x**" }]],
    // The first match wins, whatever its kind.
    ["[a](#b) `c`", [{ kind: "link", target: "#b", content: [t("a")] }, t(" "), { kind: "code", text: "c" }]],
  ])("%s", (source, expected) => {
    expect(parseInline(source)).toEqual(expected);
  });
});

const heading = (level: 1 | 2 | 3, id: string, text: string): Block => ({ kind: "heading", level, id, text, content: [t(text)] });
const para = (text: string): Block => ({ kind: "paragraph", content: [t(text)] });

describe("blocks", () => {
  it.each<[string, string, Block[]]>([
    ["heading ids from the text", "## Size presets\n### X {#x-1}\n# Pot, stacks & rake!", [
      heading(2, "size-presets", "Size presets"),
      heading(3, "x-1", "X"),
      heading(1, "pot-stacks-rake", "Pot, stacks & rake!"),
    ]],
    ["an id in the wrong form stays text", "## Odd {#Not_An_Id}", [heading(2, "odd-not-an-id", "Odd {#Not_An_Id}")]],
    ["four marks or no blank are a paragraph", "#### deep\n#tight", [para("#### deep #tight")]],
    ["paragraph lines trimmed and joined; blank lines separate", "  one\ntwo  \n\n\nthree", [para("one two"), para("three")]],
    ["line ends of every kind", "a\r\nb\rc\n\nd", [para("a b c"), para("d")]],
    ["code keeps its lines and drops the fences", "```\n**not bold**\n  kept\n```\nafter", [
      { kind: "code", text: "**not bold**\n  kept" },
      para("after"),
    ]],
    ["code may run to the end", "```\nx\n# y", [{ kind: "code", text: "x\n# y" }]],
    ["unordered list with a continuation line", "- one\n  more\n* two\nnext", [
      { kind: "list", ordered: false, items: [[t("one more")], [t("two")]] },
      para("next"),
    ]],
    ["ordered list; a line of the other kind ends it", "1. a\n12. b\n   c\n- d", [
      { kind: "list", ordered: true, items: [[t("a")], [t("b c")]] },
      { kind: "list", ordered: false, items: [[t("d")]] },
    ]],
    ["a one-blank indent does not continue", "- a\n b", [{ kind: "list", ordered: false, items: [[t("a")]] }, para("b")]],
    ["notes", ">one\n> two\n\n> three", [
      { kind: "note", content: [t("one two")] },
      { kind: "note", content: [t("three")] },
    ]],
    ["tables drop separators and trim cells", "| Word | Means |\n|:---|---:|\n| `ds` | two suits |\n|  a |b|", [
      {
        kind: "table",
        header: [[t("Word")], [t("Means")]],
        rows: [
          [[{ kind: "code", text: "ds" }], [t("two suits")]],
          [[t("a")], [t("b")]],
        ],
      },
    ]],
    ["a paragraph ends where another block begins", "text\n# Title\nmore\n| a |", [
      para("text"),
      heading(1, "title", "Title"),
      para("more"),
      { kind: "table", header: [[t("a")]], rows: [] },
    ]],
  ])("%s", (_name, source, expected) => {
    expect(parseBlocks(source)).toEqual(expected);
  });

  it("reads inline forms in headings, list items, notes and cells", () => {
    const blocks = parseBlocks("## The `ds` word\n- **a**\n> *b*\n| [c](#d) |");
    expect(blocks).toEqual([
      { kind: "heading", level: 2, id: "the-ds-word", text: "The ds word", content: [t("The "), { kind: "code", text: "ds" }, t(" word")] },
      { kind: "list", ordered: false, items: [[{ kind: "strong", content: [t("a")] }]] },
      { kind: "note", content: [{ kind: "emphasis", content: [t("b")] }] },
      { kind: "table", header: [[{ kind: "link", target: "#d", content: [t("c")] }]], rows: [] },
    ]);
  });
});
