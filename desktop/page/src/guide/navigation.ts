// The page-wide way into the guide: help marks, the guide's own links and
// buttons ask for a section here, and the Postflop workspace, which shows
// the Guide tab, listens.

/** `n` grows with every request, so asking for the same section again still counts. */
export type GuideTarget = { id: string; n: number };

type Listener = (target: GuideTarget) => void;

const listeners = new Set<Listener>();
let count = 0;

export function openGuide(id: string): void {
  count += 1;
  const target = { id, n: count };
  for (const listener of [...listeners]) listener(target);
}

/** Calls `listener` on every request until the returned remover runs. */
export function onGuideRequest(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
