// Edits a field holds back for a moment (a long range typed into its box
// reaches the draft after a pause) are handed on at once when the page must
// keep the draft now: the page is being hidden or closed.

const holders = new Set<() => void>();

/** Registers a field's hand-on; the returned function unregisters it. */
export function holdEdits(handOn: () => void): () => void {
  holders.add(handOn);
  return () => {
    holders.delete(handOn);
  };
}

/** Every held edit reaches its owner now. */
export function handOnEdits(): void {
  for (const handOn of [...holders]) handOn();
}
