import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

/** Pixels a popover keeps from the window's left and right edges. */
const EDGE_PX = 8;

/**
 * A toolbar button with a popover under it. The popover closes on a click
 * outside it and on Escape, and is shifted sideways to stay inside the window.
 */
export function PopoverButton(p: {
  text: string;
  on: boolean;
  disabled: boolean;
  title: string;
  label: string;
  children: (close: () => void) => ComponentChildren;
}) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const [shift, setShift] = useState(0);
  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      if (anchor.current && e.target instanceof Node && !anchor.current.contains(e.target)) setOpen(false);
    };
    const escape = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      setOpen(false);
    };
    document.addEventListener("pointerdown", outside);
    window.addEventListener("keydown", escape, true);
    return () => {
      document.removeEventListener("pointerdown", outside);
      window.removeEventListener("keydown", escape, true);
    };
  }, [open]);
  useLayoutEffect(() => {
    if (!open || !box.current) return;
    const r = box.current.getBoundingClientRect();
    const left = r.left - shift;
    const right = left + r.width;
    const width = window.innerWidth;
    setShift(left < EDGE_PX ? EDGE_PX - left : right > width - EDGE_PX ? Math.max(EDGE_PX - left, width - EDGE_PX - right) : 0);
  }, [open]);
  useEffect(() => {
    if (!open) setShift(0);
  }, [open]);
  // A popover whose button turns disabled (a measurement starts) is gone with it.
  const shown = open && !p.disabled;
  return (
    <div class="menu-anchor lock-anchor" ref={anchor}>
      <button type="button" class={p.on ? "lock-button on" : "lock-button"} aria-haspopup="dialog" aria-expanded={shown}
        disabled={p.disabled} title={p.title} onClick={() => setOpen(!open)}>
        {p.text}
      </button>
      {shown && (
        <div class="lock-popover" role="dialog" aria-label={p.label} ref={box} style={{ transform: `translateX(${shift}px)` }}>
          {p.children(() => setOpen(false))}
        </div>
      )}
    </div>
  );
}
