import type { ComponentChildren, RefObject } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

// Rows drawn beyond each edge of the viewport, so a quick scroll shows no gap.
const OVERSCAN = 6;
const START_VIEWPORT_PX = 400;

/** The rows [first, end) drawn for a scroll offset and viewport height. */
export function visibleRows(count: number, rowHeight: number, scrollTop: number, viewport: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - OVERSCAN);
  const end = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + OVERSCAN);
  return [first, Math.max(first, end)];
}

const CLIPPING = new Set(["auto", "scroll", "hidden", "clip", "overlay"]);

/**
 * The stretch of the list's own content, from its top, that the window can show: the element's scrolled box cut by
 * the window and by every scrolling ancestor. A list whose box grew to its whole content (an ancestor's height left
 * open at some window size) is thus still drawn only where it can be seen.
 */
export function shownStretch(node: HTMLElement, height = node.clientHeight, scrolled = node.scrollTop): { top: number; height: number } {
  const box = node.getBoundingClientRect();
  let top = Math.max(box.top, 0);
  let bottom = Math.min(box.top + height, window.innerHeight);
  for (let up = node.parentElement; up; up = up.parentElement) {
    if (!CLIPPING.has(getComputedStyle(up).overflowY)) continue;
    const clip = up.getBoundingClientRect();
    top = Math.max(top, clip.top);
    bottom = Math.min(bottom, clip.bottom);
  }
  return { top: scrolled + Math.max(0, top - box.top), height: Math.max(0, bottom - top) };
}

export interface VirtualListProps {
  count: number;
  rowHeight: number;
  render: (index: number) => ComponentChildren;
  className?: string;
  /** A change scrolls back to the top. */
  resetKey?: unknown;
  label: string;
}

/** A long list that draws only the rows in view (all rows of one height). */
export function VirtualList({ count, rowHeight, render, className, resetKey, label }: VirtualListProps) {
  const element = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: START_VIEWPORT_PX });

  // Measured before the first paint, then kept current: on the list's own scroll, on any scroll around it (the
  // workspace scrolls as a whole in a small window) and on every change of its size or the window's. A hidden pane
  // measures 0: keep the last stretch until it shows again.
  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    const measure = () => {
      // Not laid out (a hidden pane, or a page without layout): follow the scroll offset and keep the last height.
      const next = node.clientHeight > 0 ? shownStretch(node) : null;
      setView((last) => {
        const top = next ? next.top : node.scrollTop;
        const height = next ? next.height : last.height;
        return last.top === top && last.height === height ? last : { top, height };
      });
    };
    return followLayout(node, measure);
  }, []);

  const firstReset = useRef(true);
  useEffect(() => {
    if (firstReset.current) {
      firstReset.current = false;
      return;
    }
    if (element.current) element.current.scrollTop = 0;
    setView((last) => ({ ...last, top: 0 }));
  }, [resetKey]);

  const [first, end] = visibleRows(count, rowHeight, view.top, view.height);
  const rows = [];
  for (let i = first; i < end; i++) rows.push(<div key={i} style={{ height: `${rowHeight}px` }}>{render(i)}</div>);
  return (
    <div ref={element} class={className ? `vlist ${className}` : "vlist"} role="list" aria-label={label} tabIndex={0}>
      <div style={{ height: `${count * rowHeight}px`, position: "relative" }}>
        <div style={{ transform: `translateY(${first * rowHeight}px)` }}>{rows}</div>
      </div>
    </div>
  );
}

/** Calls `measure` now and on any scroll, on each resize of the window and of `node`, until the returned end. */
function followLayout(node: HTMLElement, measure: () => void): () => void {
  measure();
  window.addEventListener("scroll", measure, { capture: true, passive: true });
  window.addEventListener("resize", measure);
  const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
  observer?.observe(node);
  return () => {
    window.removeEventListener("scroll", measure, { capture: true });
    window.removeEventListener("resize", measure);
    observer?.disconnect();
  };
}

export interface ShownRows {
  /** Set on the table body. */
  body: RefObject<HTMLTableSectionElement | null>;
  first: number;
  end: number;
  /** Heights of the spacer rows before and after the rows drawn. */
  above: number;
  below: number;
}

/**
 * A long table's rows the window shows, for a body whose rows share one height (measured from a drawn row marked
 * `data-row`, `guessPx` until one is drawn): the table draws rows [first, end) between spacer rows `above` and
 * `below` high, so its columns keep their widths and its head stays.
 */
export function useShownRows(count: number, guessPx: number): ShownRows {
  const body = useRef<HTMLTableSectionElement>(null);
  const [view, setView] = useState({ top: 0, height: START_VIEWPORT_PX, rowPx: guessPx });
  useLayoutEffect(() => {
    const node = body.current;
    if (!node) return;
    return followLayout(node, () => {
      const height = node.getBoundingClientRect().height;
      if (height === 0) return;
      const drawn = node.querySelector("tr[data-row]")?.getBoundingClientRect().height ?? 0;
      const next = { ...shownStretch(node, height, 0), rowPx: drawn > 0 ? drawn : guessPx };
      setView((last) => (last.top === next.top && last.height === next.height && last.rowPx === next.rowPx ? last : next));
    });
  }, [guessPx]);
  const [first, end] = visibleRows(count, view.rowPx, view.top, view.height);
  return { body, first, end, above: first * view.rowPx, below: (count - end) * view.rowPx };
}
