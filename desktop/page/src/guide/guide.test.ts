import { describe, expect, it } from "vitest";
import { buildGuide, resultsLine, snippet, type Guide } from "./guide";
import { linkAction } from "./links";
import { plainText } from "./markdown";

function guideOf(files: Record<string, string>): Guide {
  const built = buildGuide(Object.entries(files).map(([name, text]) => ({ name, text })));
  if (built.kind === "error") throw new Error(built.text);
  return built.guide;
}

// Given out of order: the index sorts by file name.
const SMALL = guideOf({
  "02-setup.md": [
    "# Setting up {#setup}",
    "Intro.",
    "## Bet sizes",
    "Sizes are per cent of the pot.",
    "### Size presets",
    "- Built-in presets",
    "| Preset | Bet |",
    "| --- | --- |",
    "| Half pot | 50, 100 |",
    "## Rake {#rake}",
    "> A note first.",
    "Rake comes off the final pot.",
  ].join("\n"),
  "01-start.md": "# Getting started {#start}\nWelcome.\n## The screen {#screen}\nThe pot and the board sit at the top.",
});

describe("guide index", () => {
  it("orders topics by file name and finds every heading", () => {
    expect(SMALL.topics.map((t) => t.id)).toEqual(["start", "setup"]);
    expect(SMALL.topics[1]?.sections.map((s) => [s.id, s.level, s.at])).toEqual([
      ["setup", 1, 0],
      ["bet-sizes", 2, 2],
      ["size-presets", 3, 4],
      ["rake", 2, 7],
    ]);
    expect(SMALL.find("size-presets")?.topic.title).toBe("Setting up");
    expect(SMALL.find("nowhere")).toBeNull();
  });

  it.each([
    ["bet-sizes", "Sizes are per cent of the pot."],
    ["start", "Welcome."],
    ["rake", null], // its body begins with a note
    ["size-presets", null], // with a list
    ["nowhere", null],
  ])("lead of %s", (id, lead) => {
    const found = SMALL.lead(id);
    expect(found === null ? null : plainText(found)).toBe(lead);
  });

  it.each([
    [{ "01-a.md": "Just text.\n## Sub" }, 'A topic needs a "# Title" heading', "01-a.md"],
    [{ "01-a.md": "# A\n## Same", "02-b.md": "# B\n### Same" }, 'The guide has two sections called "same"', "02-b.md"],
    [{ "01-a.md": "# A {#x}", "02-b.md": "# B\n## X" }, 'The guide has two sections called "x"', "02-b.md"],
  ])("refuses a broken guide: %j", (files, text, source) => {
    const built = buildGuide(Object.entries(files).map(([name, t]) => ({ name, text: t })));
    expect(built).toEqual({ kind: "error", text, source });
  });
});

describe("search", () => {
  const ranked = guideOf({
    "01-a.md": [
      "# Words",
      "## Pot odds",
      "The stack decides.",
      "## Stack",
      "Behind the pot.",
      "## Pot and stack",
      "Both in the title.",
      "## Elsewhere",
      "Nothing here.",
    ].join("\n"),
  });

  it.each([
    // One word in the title, one in the text, finds it; two in the title rank first.
    ["pot stack", ["pot-and-stack", "pot-odds", "stack"]],
    ["STACK  Pot", ["pot-and-stack", "pot-odds", "stack"]],
    ["elsewhere nothing", ["elsewhere"]],
    ["nothing pot", []],
    ["   ", []],
    // Level-1 sections are not hits, sub-headings are part of the text.
    ["words", []],
  ])("%j", (query, ids) => {
    expect(ranked.search(query).map((h) => h.section.id)).toEqual(ids);
  });

  it("searches the whole body: sub-headings, lists, table cells", () => {
    expect(SMALL.search("half").map((h) => h.section.id)).toEqual(["bet-sizes", "size-presets"]);
    expect(SMALL.search("note first").map((h) => h.section.id)).toEqual(["rake"]);
  });

  const long = "a".repeat(100) + " needle " + "b".repeat(300);
  it.each([
    ["needle", `…${long.slice(51, 211)}…`],
    ["absent", `${long.slice(0, 160)}…`],
    ["aaa", `${long.slice(0, 160)}…`],
  ])("snippet around %s", (word, expected) => {
    expect(snippet(long, word)).toBe(expected);
  });

  it("a short text has no marks", () => {
    expect(snippet("short text", "text")).toBe("short text");
  });

  it.each([
    [0, "xyz", "Nothing in the guide matches \u201cxyz\u201d."],
    [1, "rake", "1 section matches \u201crake\u201d."],
    [2, "pot stack", "2 sections match \u201cpot stack\u201d."],
  ])("results line for %i hits", (hits, query, line) => {
    expect(resultsLine(query, hits)).toBe(line);
  });
});

describe("links", () => {
  const PAGE = "quorvanta://localhost/index.html";
  it.each([
    ["#size-presets", { kind: "section", id: "size-presets" }],
    ["#", { kind: "section", id: "" }],
    ["https://example.com/x", { kind: "outside", address: "https://example.com/x" }],
    ["http://localhost:8080/a", { kind: "outside", address: "http://localhost:8080/a" }],
    ["http://127.0.0.1/", { kind: "outside", address: "http://127.0.0.1/" }],
    ["http://example.com/", { kind: "none" }],
    ["javascript:alert(1)", { kind: "none" }],
    ["file:///etc/passwd", { kind: "none" }],
    ["mailto:someone@example.com", { kind: "none" }],
    ["other.html", { kind: "none" }],
  ])("%s", (target, action) => {
    expect(linkAction(target, PAGE)).toEqual(action);
  });
});
