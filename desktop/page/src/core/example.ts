// The example spot: a turn on QsJd8h7h with two ranges shipped as page files.
import { defaultDraft, type Draft } from "./spot";

let loaded: Promise<[string, string]> | null = null;

async function fetchText(path: string): Promise<string> {
  const response = await fetch(path);
  if (!response.ok) throw new Error("The example ranges could not be loaded.");
  return response.text();
}

/** The two example ranges (first and second player), loaded once per page. */
export function exampleRanges(): Promise<[string, string]> {
  if (!loaded) {
    loaded = Promise.all([fetchText("samples/example-oop.txt"), fetchText("samples/example-ip.txt")]);
    // A failed load is forgotten, so the next call asks again.
    loaded.catch(() => {
      loaded = null;
    });
  }
  return loaded;
}

export async function exampleSpot(): Promise<Draft> {
  const [oop, ip] = await exampleRanges();
  return { ...defaultDraft(), board: "QsJd8h7h", pot: 54, stack: 108, targetPct: 0.1, maxIterations: 300, ranges: [oop, ip] };
}
