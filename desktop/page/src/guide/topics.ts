// The manual's topics, compiled into the page as text and read once when the
// page starts. The page build reads the same files first and stops on any
// error, so the throw below is never met by a user.
import { buildGuide, type Guide, type GuideSource } from "./guide";

const files = import.meta.glob<string>("./topics/*.md", { query: "?raw", import: "default", eager: true });

export const GUIDE_SOURCES: GuideSource[] = Object.entries(files).map(([path, text]) => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  text,
}));

function load(): Guide {
  const built = buildGuide(GUIDE_SOURCES);
  if (built.kind === "error") throw new Error(`${built.source}: ${built.text}`);
  return built.guide;
}

export const GUIDE: Guide = load();
