import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";
import { buildGuide } from "./src/guide/guide.ts";

const require = createRequire(import.meta.url);

// The page's fonts come from the @fontsource packages and are written under
// /fonts/ with fixed names (the stylesheet names them there), beside their
// licence texts. Latin for the text; Roboto's symbol subset for the suit
// signs, so they never come from a system font.
const fontFiles: Record<string, string> = {
  "fonts/roboto-400.woff2": "@fontsource/roboto/files/roboto-latin-400-normal.woff2",
  "fonts/roboto-500.woff2": "@fontsource/roboto/files/roboto-latin-500-normal.woff2",
  "fonts/roboto-700.woff2": "@fontsource/roboto/files/roboto-latin-700-normal.woff2",
  "fonts/roboto-symbols-400.woff2": "@fontsource/roboto/files/roboto-symbols-400-normal.woff2",
  "fonts/roboto-symbols-700.woff2": "@fontsource/roboto/files/roboto-symbols-700-normal.woff2",
  "fonts/inter-tight-700.woff2": "@fontsource/inter-tight/files/inter-tight-latin-700-normal.woff2",
  "fonts/Roboto-OFL.txt": "@fontsource/roboto/LICENSE",
  "fonts/Inter-Tight-OFL.txt": "@fontsource/inter-tight/LICENSE",
};

// The desktop program's version and its support and change-log addresses are
// set once, in desktop/config.h; the page reads them from there at build time.
function desktopConfig() {
  const header = readFileSync(new URL("../config.h", import.meta.url), "utf8");
  const value = (name: string) => {
    const found = new RegExp(`\\b${name}(?:\\[\\])?\\s*=\\s*"([^"\\\\]*)"`).exec(header);
    if (!found?.[1]) throw new Error(`desktop/config.h does not set ${name}`);
    return found[1];
  };
  return {
    version: value("kVersion"),
    supportAddress: value("kSupportAddress"),
    changeLogAddress: value("kChangeLogAddress"),
  };
}

function pageFonts(): Plugin {
  return {
    name: "quorvanta-fonts",
    apply: "build",
    generateBundle() {
      for (const [fileName, from] of Object.entries(fontFiles))
        this.emitFile({ type: "asset", fileName, source: readFileSync(require.resolve(from)) });
    },
  };
}

// The guide's topics are read when the page starts; a topic without its
// title or two sections of one id must stop the build instead.
function guideCheck(): Plugin {
  return {
    name: "quorvanta-guide",
    buildStart() {
      const folder = new URL("./src/guide/topics/", import.meta.url);
      const sources = readdirSync(folder)
        .filter((name) => name.endsWith(".md"))
        .map((name) => ({ name, text: readFileSync(new URL(name, folder), "utf8") }));
      const built = buildGuide(sources);
      if (built.kind === "error") this.error(`src/guide/topics/${built.source}: ${built.text}`);
    },
  };
}

export default defineConfig({
  plugins: [preact(), pageFonts(), guideCheck()],
  base: "/",
  define: { __QUORVANTA_CONFIG__: JSON.stringify(desktopConfig()) },
  build: {
    target: "es2022",
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    modulePreload: { polyfill: false },
    // The stylesheet names the fonts under /fonts/, which the plugin above
    // writes at the end of the build: they are the page's files, not inputs.
    // The page is served from the program's memory over its own scheme: one
    // script file loads sooner than several, so it is not split by size.
    chunkSizeWarningLimit: 1024,
    rolldownOptions: { external: [/^\/fonts\//], checks: { bundlerTimings: false } },
  },
  worker: { format: "es" },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    // CTest runs this beside the C++ tests on a shared machine: allow for a slow turn.
    testTimeout: 30_000,
  },
});
