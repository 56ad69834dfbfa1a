// The shared vocabulary in src/core/ stays free of the page's input and output:
// endpoints, frames and the host's file services belong to src/transport/ and
// the workspaces. A core module that reached them would tie every reader of a
// card or a draft to the engine and the window.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// The page's tests run from its own folder.
const folder = join(process.cwd(), "src", "core");

const modules = readdirSync(folder)
  .filter((name) => /\.tsx?$/.test(name) && !/\.(test|bench)\.tsx?$/.test(name))
  .map((name) => ({ name, text: readFileSync(join(folder, name), "utf8") }));

// A dynamic import's argument when it is one literal: quoted, or a template without substitutions, then the
// closing parenthesis or the options' comma. An escape counts as no literal: it can spell any name.
const LITERAL_ARGUMENT = /\s*(?:"([^"\\\n]*)"|'([^'\\\n]*)'|`([^`\\$]*)`)\s*[,)]/y;

/** Each dynamic import in a source: the module it names, or null when its argument is not one literal. */
function dynamicImports(text: string): (string | null)[] {
  const found: (string | null)[] = [];
  for (const m of text.matchAll(/\bimport\s*\(/g)) {
    LITERAL_ARGUMENT.lastIndex = m.index + m[0].length;
    const literal = LITERAL_ARGUMENT.exec(text);
    found.push(literal ? (literal[1] ?? literal[2] ?? literal[3] ?? "") : null);
  }
  return found;
}

/** Every module a source names: static and dynamic imports, and re-exports. */
function importsOf(text: string): string[] {
  const found: string[] = [];
  for (const m of text.matchAll(/\b(?:import|export)\b[^;"']*?\bfrom\s*["']([^"']+)["']/g)) found.push(m[1]!);
  for (const name of dynamicImports(text)) if (name !== null) found.push(name);
  for (const m of text.matchAll(/^\s*import\s*["']([^"']+)["']/gm)) found.push(m[1]!);
  return found;
}

/** The dynamic imports whose module is chosen as the code runs, which no reading of the source can check. */
function computedImports(text: string): number {
  return dynamicImports(text).filter((name) => name === null).length;
}

// Comments may name anything; code may not.
const withoutComments = (text: string) => text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:])\/\/.*$/gm, "$1");

// The page's ways out: its endpoints and the host's dialogs and files.
const OUTSIDE = [/\bquorvantaFiles\b/, /\bXMLHttpRequest\b/, /\bpostFrame\b/, /\bpostPreflop\b/, /\bengineRequest\b/,
  /\bchooseSaveFile\b/, /\bchooseOpenFile\b/, /\bwriteFile\b/];

describe("core modules", () => {
  it("finds the sources it checks", () => {
    expect(modules.map((m) => m.name)).toContain("cards.ts");
  });

  it.each([
    ['import { a } from "../transport/files";', ["../transport/files"]],
    ['import type { B } from "./spot";\nexport { c } from "../solver/protocol";', ["./spot", "../solver/protocol"]],
    ['const m = await import("../transport/postFrame");', ["../transport/postFrame"]],
    ['import "../shell/theme.css";', ["../shell/theme.css"]],
    ['import {\n  a,\n  b,\n} from "preact/hooks";', ["preact/hooks"]],
    ["export const probe = () => import(`../transport/transfers`);", ["../transport/transfers"]],
    ['const m = import(\n  "../transport/files",\n  { with: { type: "json" } },\n);', ["../transport/files"]],
    ["const m = await import( '../solver/protocol' );", ["../solver/protocol"]],
    ["const n = import.meta.url;", []],
  ])("reads the imports of %j", (text, want) => {
    expect(importsOf(text)).toEqual(want);
  });

  it.each([
    ["import(`../transport/${name}`)", 1],
    ['import("../trans" + "port/files")', 1],
    ["import(where)", 1],
    ['import("../transport/\\u0066iles")', 1],
    ['import("./cards"); import(`./ranges`)', 0],
  ])("counts the imports of %j whose module is computed", (text, want) => {
    expect(computedImports(text)).toBe(want);
  });

  it.each(modules.map((m) => [m.name, m.text]))("%s imports only core modules and packages", (_name, text) => {
    const leaving = importsOf(text).filter((from) => from.startsWith(".") && !/^\.\/[^/]+$/.test(from));
    expect(leaving).toEqual([]);
  });

  it.each(modules.map((m) => [m.name, m.text]))("%s imports no module by a computed name", (_name, text) => {
    expect(computedImports(withoutComments(text))).toBe(0);
  });

  it.each(modules.map((m) => [m.name, m.text]))("%s reaches no endpoint or host file service", (_name, text) => {
    const code = withoutComments(text);
    expect(OUTSIDE.filter((p) => p.test(code)).map(String)).toEqual([]);
  });
});
