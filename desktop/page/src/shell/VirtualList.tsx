import type { ComponentChildren } from "preact";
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
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(START_VIEWPORT_PX);

  // Measured before the first paint, then kept current. A hidden pane
  // measures 0: keep the last height until it shows again.
  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    const measure = () => {
      if (node.clientHeight > 0) setViewport(node.clientHeight);
    };
    measure();
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);

  const firstReset = useRef(true);
  useEffect(() => {
    if (firstReset.current) {
      firstReset.current = false;
      return;
    }
    if (element.current) element.current.scrollTop = 0;
    setScrollTop(0);
  }, [resetKey]);

  const [first, end] = visibleRows(count, rowHeight, scrollTop, viewport);
  const rows = [];
  for (let i = first; i < end; i++) rows.push(<div key={i} style={{ height: `${rowHeight}px` }}>{render(i)}</div>);
  return (
    <div
      ref={element}
      class={className ? `vlist ${className}` : "vlist"}
      role="list"
      aria-label={label}
      tabIndex={0}
      onScroll={(e) => setScrollTop((e.currentTarget as HTMLDivElement).scrollTop)}
    >
      <div style={{ height: `${count * rowHeight}px`, position: "relative" }}>
        <div style={{ transform: `translateY(${first * rowHeight}px)` }}>{rows}</div>
      </div>
    </div>
  );
}
