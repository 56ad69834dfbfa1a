import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { sectionBody } from "./guide";
import type { Block, Inline } from "./markdown";
import { GUIDE, GUIDE_SOURCES } from "./topics";

// The manual's structure: topic id and title, then each section as
// "id Title" with "  " before a sub-section. Renaming or dropping one
// breaks the help marks and links that name it.
const MANUAL: [string, string, string[]][] = [
  ["start", "Getting started", ["workflow The four steps", "screen The screen", "scope What it solves"]],
  ["setup", "Setting up a spot", [
    "spot-library Saved spots", "  spot-files Spot files",
    "setup-spot Spot", "  setup-stacks Pot and stacks", "  setup-players Players",
    "setup-board Board",
    "ranges Ranges", "  kept-ranges Ranges kept for a spot", "  range-import Loading range files",
    "  range-formats Range formats", "  range-builder Adding hands by shape",
    "bet-sizes Bet sizes", "  size-presets Size presets",
    "flop-abstraction Flop abstraction", "  buckets Strength buckets", "  texture Texture", "  turn-exact Turn",
    "  iteration-limit Iteration limit",
    "setup-advanced Advanced settings", "  raise-cap Bets and raises per street", "  allin-threshold All-in threshold",
    "  rake Rake", "  exploitability-target Accuracy and Stop at exploitability",
  ]],
  ["solving", "Solving", [
    "solve-status The status bar", "exploitability Exploitability", "flop-progress When to stop a flop solve",
    "measure Measure", "keep-solving Keep solving", "monker-saves Opening a MonkerSolver save",
    "reset-average Reset average", "range-ev Range values", "suit-twins Suit twins",
    "threads Threads and memory", "  too-large When a spot is too large",
  ]],
  ["study", "Studying a solution", [
    "navigation Moving through the hand", "filter The hand filter", "  filter-cards How parts share cards",
    "view-hands Hands", "view-classes Classes",
    "view-breakdown Breakdown", "  breakdown-strength Play by hand strength", "  breakdown-makeup What each action is made of",
    "  breakdown-buckets Equity buckets", "  breakdown-blockers Blockers", "  breakdown-hero Your cards",
    "view-graphs Graphs", "view-runouts Run-outs",
    "view-compare Compare", "  compare-turn What the buckets cost", "  compare-rounding The cost of rounding",
    "  compare-values Values here", "  compare-play How the range plays", "  compare-classes By kind of hand",
    "  compare-hands Hands that changed most",
    "export Exporting", "  copy-for-forum Copy for forum",
  ]],
  ["locking", "Locking decisions", [
    "locking-decision Locking a whole decision", "  locking-range Holding the range to frequencies",
    "locking-hands Locking some hands", "profiles Player profiles", "unlocking Unlocking",
    "locking-compare Seeing what a lock changed", "locked-results Reading a locked solve",
  ]],
  ["training", "Training", [
    "training-answer Answering", "training-grades Grades", "training-sessions Sessions", "drills Drills",
    "play-hand Playing a hand", "progress Progress",
  ]],
  ["batch", "Batch solving", [
    "batch-flops Choosing the flops", "batch-report The report", "batch-kept Kept solves", "batch-files Saving a report",
  ]],
  ["saving", "Saving and opening", [
    "save-kinds Two kinds of file", "compare-saved Comparing with a saved solve",
    "hand-history A spot from a hand history", "preflop-solution A spot from a preflop solution",
    "browser-storage What stays in the browser",
  ]],
  ["flop-solving", "How flop solving works", [
    "flop-exact What is exact and what is grouped", "flop-values Reading values on the flop",
    "flop-accuracy How good is it", "turn-exactly Solving a turn exactly", "flop-choices Choosing settings",
  ]],
  ["reference", "Units and terms", ["units Units", "terms Terms", "shortcuts Keyboard"]],
  ["equity", "Equity calculator", ["equity-cards Picking cards", "equity-players What each player can hold", "equity-method How it is worked out"]],
];

// Ids that help marks across the page name, including those of parts of the
// page still to come and those made at run time ("view-" + the view).
const MARKED = [
  "setup-stacks", "setup-players", "setup-board", "bet-sizes", "size-presets", "exploitability-target",
  "flop-abstraction", "buckets", "texture", "turn-exact", "iteration-limit", "raise-cap", "allin-threshold", "rake",
  "threads", "spot-library", "exploitability", "locking-range", "flop-progress", "setup-spot", "kept-ranges", "ranges",
  "range-import", "range-formats", "range-builder", "turn-exactly", "equity", "range-ev", "suit-twins", "profiles",
  "unlocking", "view-hands", "view-classes", "view-breakdown", "view-graphs", "view-runouts", "view-compare",
  "drills", "play-hand", "progress", "units", "compare-turn", "hand-history", "training-grades", "batch-report",
  "batch-flops", "batch", "training-sessions", "preflop-solution", "filter",
];

describe("the manual", () => {
  it("has its eleven topics in order, with their sections", () => {
    expect(GUIDE_SOURCES.map((s) => s.name).every((n) => /^\d\d-[a-z-]+\.md$/.test(n))).toBe(true);
    const actual = GUIDE.topics.map((t) => [
      t.id,
      t.title,
      t.sections.slice(1).map((s) => `${s.level === 3 ? "  " : ""}${s.id} ${s.title}`),
    ]);
    expect(actual).toEqual(MANUAL);
    expect(GUIDE.topics.every((t) => t.sections[0]?.level === 1 && t.sections[0].at === 0)).toBe(true);
  });

  it("opens every topic and section with a paragraph, for the help marks", () => {
    const without = GUIDE.topics.flatMap((t) => t.sections.filter((s) => GUIDE.lead(s.id) === null).map((s) => s.id));
    expect(without).toEqual([]);
    // A section with no text of its own would show an empty popover and an empty search snippet.
    const empty = GUIDE.topics.flatMap((t) => t.sections.filter((s) => sectionBody(t, s).length === 0).map((s) => s.id));
    expect(empty).toEqual([]);
  });

  it("links only to sections that exist", () => {
    const targets: string[] = [];
    const walk = (content: Inline[]) => {
      for (const piece of content) {
        if (piece.kind === "link") targets.push(piece.target);
        if ("content" in piece) walk(piece.content);
      }
    };
    const blockInlines = (b: Block): Inline[][] =>
      b.kind === "list" ? b.items : b.kind === "table" ? [...b.header, ...b.rows.flat()] : b.kind === "code" ? [] : [b.content];
    for (const topic of GUIDE.topics) for (const block of topic.blocks) blockInlines(block).forEach(walk);
    expect(targets.length).toBeGreaterThan(0);
    expect(targets.filter((t) => !t.startsWith("#") || GUIDE.find(t.slice(1)) === null)).toEqual([]);
  });

  it("has every section a help mark names", () => {
    expect(MARKED.filter((id) => GUIDE.find(id) === null)).toEqual([]);
  });
});

function* sourceFiles(dir: string): Generator<string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* sourceFiles(path);
    else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) yield path;
  }
}

describe("help marks in the page's source", () => {
  // Vitest runs in the page's folder.
  const root = "src";
  // Each mark's id: a literal, or the fixed start of an id made at run time (`view-${view}`).
  const uses: { at: string; id: string; literal: boolean }[] = [];
  for (const path of sourceFiles(root)) {
    const text = readFileSync(path, "utf8");
    for (const m of text.matchAll(/<HelpMark\b([^>]*)>/g)) {
      const at = `${relative(root, path)}:${text.slice(0, m.index).split("\n").length}`;
      const literal = /\bid=(?:"([^"]*)"|\{\s*"([^"]*)"\s*\})/.exec(m[1] ?? "");
      const made = /\bid=\{\s*`([^`$]*)\$\{/.exec(m[1] ?? "");
      if (literal) uses.push({ at, id: literal[1] ?? literal[2] ?? "", literal: true });
      else if (made) uses.push({ at, id: made[1] ?? "", literal: false });
    }
    // Components that draw a mark for a `help` prop (drawer sections, number fields).
    for (const m of text.matchAll(/\b(?:data-)?help="([^"]*)"/g)) {
      const at = `${relative(root, path)}:${text.slice(0, m.index).split("\n").length}`;
      uses.push({ at, id: m[1] ?? "", literal: true });
    }
  }

  it("name sections that exist", () => {
    expect(uses.length).toBeGreaterThan(0);
    const missing = uses.filter((u) =>
      u.literal ? GUIDE.find(u.id) === null : !MARKED.some((id) => id.startsWith(u.id) && GUIDE.find(id) !== null),
    );
    expect(missing).toEqual([]);
  });
});
