import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

export interface MenuProps {
  /** The button's text. */
  label: string;
  /** The menu's accessible name; the button's text when not given. */
  menuLabel?: string;
  /** The button's title. */
  title?: string;
  /** The button cannot be pressed (the menu stays closed). */
  disabled?: boolean;
  /** A class for the menu, beside "menu". */
  menuClass?: string;
  /** Called as the menu opens, to get ready what its items need. */
  onOpen?: () => void;
  children: (close: () => void) => ComponentChildren;
}

/**
 * A button with a menu 8 px under it. Escape or a pointer press outside
 * closes it; Escape gives the focus back to the button.
 */
export function Menu({ label, menuLabel, title, disabled, menuClass, onOpen, children }: MenuProps) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>("button, [href], [tabindex]")?.focus();
    const outside = (e: PointerEvent) => {
      if (anchor.current && e.target instanceof Node && !anchor.current.contains(e.target)) setOpen(false);
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };
  return (
    <div class="menu-anchor" ref={anchor}>
      <button
        ref={button}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        title={title}
        disabled={disabled}
        onClick={() => {
          if (!open) onOpen?.();
          setOpen(!open);
        }}
      >
        {label}
      </button>
      {open && (
        <div
          ref={menu}
          class={menuClass ? `menu ${menuClass}` : "menu"}
          role="menu"
          aria-label={menuLabel ?? label}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.stopPropagation();
              close();
            }
          }}
        >
          {children(close)}
        </div>
      )}
    </div>
  );
}
