// Where a help mark's popover goes, apart from the DOM.

export const POPOVER_WIDTH = 320;
/** The height assumed until the popover has been measured. */
export const POPOVER_FIRST_HEIGHT = 140;
/** The popover's distance from the mark and from the window's edges. */
export const POPOVER_GAP = 8;

export type Box = { left: number; top: number; width: number; height: number };

/**
 * Centred on the mark but kept 8 px inside the window; 8 px below the mark
 * when it fits there, else 8 px above it.
 */
export function placePopover(mark: Box, height: number, view: { width: number; height: number }): { left: number; top: number } {
  const centred = mark.left + mark.width / 2 - POPOVER_WIDTH / 2;
  const left = Math.max(POPOVER_GAP, Math.min(centred, view.width - POPOVER_WIDTH - POPOVER_GAP));
  const below = mark.top + mark.height + POPOVER_GAP;
  const top = below + height + POPOVER_GAP <= view.height ? below : mark.top - POPOVER_GAP - height;
  return { left, top };
}
