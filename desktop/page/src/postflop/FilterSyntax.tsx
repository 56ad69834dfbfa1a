// The filter box's "?": the word tables of the guide's filter section in a
// popover under the toolbar, and the way on to the whole section.
import { useEffect, useRef, useState } from "preact/hooks";
import { sectionBody } from "../guide/guide";
import { GuideBlock } from "../guide/GuideText";
import { openGuide } from "../guide/navigation";
import { GUIDE } from "../guide/topics";

export const FILTER_SECTION = "filter";

export function FilterSyntax() {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      if (anchor.current && e.target instanceof Node && !anchor.current.contains(e.target)) setOpen(false);
    };
    const escape = (e: KeyboardEvent) => e.key === "Escape" && setOpen(false);
    document.addEventListener("pointerdown", outside);
    window.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("pointerdown", outside);
      window.removeEventListener("keydown", escape);
    };
  }, [open]);
  const found = GUIDE.find(FILTER_SECTION);
  if (!found) return null;
  const tables = sectionBody(found.topic, found.section).filter((b) => b.kind === "table");
  return (
    <div class="filter-syntax" ref={anchor}>
      <button ref={button} type="button" class="help-mark" aria-label="Filter syntax" aria-expanded={open}
        onClick={() => setOpen(!open)} />
      {open && (
        <div class="filter-syntax-popover" role="dialog" aria-label="Filter syntax">
          <strong class="help-title">{found.section.title}</strong>
          {tables.map((b, i) => <GuideBlock key={i} block={b} flash={false} />)}
          <button type="button" class="help-more" onClick={() => { setOpen(false); openGuide(FILTER_SECTION); }}>
            Learn more in the guide →
          </button>
        </div>
      )}
    </div>
  );
}
