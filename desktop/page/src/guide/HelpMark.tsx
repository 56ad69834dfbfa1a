import { createPortal } from "preact/compat";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Guide } from "./guide";
import { GuideNavigate, InlineText } from "./GuideText";
import { openGuide } from "./navigation";
import { placePopover, POPOVER_FIRST_HEIGHT, POPOVER_WIDTH } from "./placement";
import { GUIDE } from "./topics";

/** How long the popover waits after the pointer or the focus left before it closes. */
export const CLOSE_DELAY_MS = 180;

export interface HelpMarkProps {
  /** The guide section it explains. */
  id: string;
  /** The accessible name; "About " and the section's title when not given. */
  label?: string;
  /** For tests: another guide, another way into it. */
  guide?: Guide;
  navigate?: (id: string) => void;
}

/**
 * The small "?" beside a setting or a figure. Hover or focus shows the
 * section's title and first paragraph, a click pins it open, and "Learn
 * more in the guide →" leads to the section. A mark whose section does not
 * exist shows nothing.
 */
export function HelpMark({ id, label, guide = GUIDE, navigate = openGuide }: HelpMarkProps) {
  const found = guide.find(id);
  const [open, setOpen] = useState(false);
  const [pinned, setPinned] = useState(false);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const mark = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const closing = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pinnedNow = useRef(false);
  pinnedNow.current = pinned;
  // Escape hands the focus back to the mark, which must not open it again.
  const quietFocus = useRef(false);

  const cancelClose = () => {
    if (closing.current !== null) clearTimeout(closing.current);
    closing.current = null;
  };
  const close = () => {
    cancelClose();
    setOpen(false);
    setPinned(false);
    setPlace(null);
  };
  const closeSoon = () => {
    cancelClose();
    closing.current = setTimeout(() => {
      closing.current = null;
      if (!pinnedNow.current) close();
    }, CLOSE_DELAY_MS);
  };
  const show = () => {
    cancelClose();
    setOpen(true);
  };

  useEffect(() => cancelClose, []);

  // Placed from the mark's box and the popover's measured height (an
  // assumed height until it has been drawn once).
  useLayoutEffect(() => {
    if (!open || !mark.current) return;
    const r = mark.current.getBoundingClientRect();
    const height = popover.current?.offsetHeight || POPOVER_FIRST_HEIGHT;
    const next = placePopover(r, height, { width: window.innerWidth, height: window.innerHeight });
    if (!place || place.left !== next.left || place.top !== next.top) setPlace(next);
  });

  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      const t = e.target;
      if (t instanceof Node && (mark.current?.contains(t) || popover.current?.contains(t))) return;
      close();
    };
    const away = () => close();
    document.addEventListener("pointerdown", outside, true);
    window.addEventListener("resize", away);
    window.addEventListener("scroll", away, true);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("resize", away);
      window.removeEventListener("scroll", away, true);
    };
  }, [open]);

  if (!found) return null;
  const title = found.section.title;
  const lead = guide.lead(id);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || !open) return;
    e.stopPropagation();
    close();
    quietFocus.current = true;
    mark.current?.focus();
    quietFocus.current = false;
  };
  const onBlur = (e: FocusEvent) => {
    const to = e.relatedTarget;
    if (to instanceof Node && (popover.current?.contains(to) || mark.current?.contains(to))) return;
    closeSoon();
  };

  return (
    <>
      <button
        ref={mark}
        type="button"
        class="help-mark"
        aria-label={label ?? `About ${title}`}
        aria-expanded={open}
        onPointerEnter={show}
        onPointerLeave={closeSoon}
        onFocus={() => {
          if (!quietFocus.current) show();
        }}
        onBlur={onBlur}
        onKeyDown={onKeyDown}
        onClick={(e) => {
          e.stopPropagation();
          e.preventDefault();
          if (pinned) close();
          else {
            setPinned(true);
            show();
          }
        }}
      />
      {open &&
        createPortal(
          <div
            ref={popover}
            class="help-popover"
            role="dialog"
            aria-label={title}
            style={{
              width: `${POPOVER_WIDTH}px`,
              left: `${place?.left ?? 0}px`,
              top: `${place?.top ?? 0}px`,
              visibility: place ? "visible" : "hidden",
            }}
            onPointerEnter={show}
            onPointerLeave={closeSoon}
            onKeyDown={onKeyDown}
            onFocusOut={onBlur}
          >
            <strong class="help-title">{title}</strong>
            {lead && (
              <p>
                <GuideNavigate.Provider value={navigate}>
                  <InlineText content={lead} />
                </GuideNavigate.Provider>
              </p>
            )}
            <button
              type="button"
              class="help-more"
              onClick={() => {
                close();
                navigate(id);
              }}
            >
              Learn more in the guide →
            </button>
          </div>,
          document.body,
        )}
    </>
  );
}
