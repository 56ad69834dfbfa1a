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

/** Every module a source names: static and dynamic imports, and re-exports. */
function importsOf(text: string): string[] {
  const found: string[] = [];
  for (const m of text.matchAll(/\b(?:import|export)\b[^;"']*?\bfrom\s*["']([^"']+)["']/g)) found.push(m[1]!);
  for (const m of text.matchAll(/\bimport\s*\(\s*["']([^"']+)["']\s*\)/g)) found.push(m[1]!);
  for (const m of text.matchAll(/^\s*import\s*["']([^"']+)["']/gm)) found.push(m[1]!);
  return found;
}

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
  ])("reads the imports of %j", (text, want) => {
    expect(importsOf(text)).toEqual(want);
  });

  it.each(modules.map((m) => [m.name, m.text]))("%s imports only core modules and packages", (_name, text) => {
    const leaving = importsOf(text).filter((from) => from.startsWith(".") && !/^\.\/[^/]+$/.test(from));
    expect(leaving).toEqual([]);
  });

  it.each(modules.map((m) => [m.name, m.text]))("%s reaches no endpoint or host file service", (_name, text) => {
    // Comments may name them; code may not.
    const code = text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:])\/\/.*$/gm, "$1");
    expect(OUTSIDE.filter((p) => p.test(code)).map(String)).toEqual([]);
  });
});
