// Fails the build when page code could turn outside text into markup: names,
// files and engine sentences are always shown as text.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../src", import.meta.url));
const forbidden = [/\binnerHTML\b/, /\bouterHTML\b/, /\bdangerouslySetInnerHTML\b/, /\binsertAdjacentHTML\b/];

function* files(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* files(path);
    else if (/\.(ts|tsx|js|mjs)$/.test(name)) yield path;
  }
}

let failed = false;
for (const path of files(root)) {
  readFileSync(path, "utf8")
    .split("\n")
    .forEach((line, i) => {
      for (const pattern of forbidden)
        if (pattern.test(line)) {
          console.error(`${relative(process.cwd(), path)}:${i + 1}: ${pattern.source} would render text as markup`);
          failed = true;
        }
    });
}
process.exit(failed ? 1 : 0);
