// The Drill view's bar of saved drills: pick one of the spot's drills, save
// the decision on screen with the filter, or forget the drill on screen.
import { useState } from "preact/hooks";
import { DRILL_NAME_LENGTH, type Drill } from "./drills";

export interface DrillsBarProps {
  drills: Drill[];
  current: Drill | null;
  suggested: string;
  canSave: boolean;
  onOpen(drill: Drill): void;
  onSave(name: string): void;
  onRemove(drill: Drill): void;
}

export function DrillsBar(p: DrillsBarProps) {
  const [naming, setNaming] = useState<string | null>(null);
  const at = p.current ? p.drills.indexOf(p.current) : -1;
  const save = () => {
    if (naming === null || naming.trim() === "") return;
    p.onSave(naming);
    setNaming(null);
  };
  return (
    <div class="drills-bar">
      {p.drills.length > 0 && (
        <select aria-label="Saved drills for this spot" value={at >= 0 ? String(at) : ""}
          onChange={(e) => {
            const d = p.drills[Number((e.currentTarget as HTMLSelectElement).value)];
            if (d) p.onOpen(d);
          }}>
          <option value="" disabled>{p.drills.length === 1 ? "1 saved" : `${p.drills.length} saved`}</option>
          {p.drills.map((d, i) => (
            <option key={i} value={String(i)}>{d.name}</option>
          ))}
        </select>
      )}
      {naming !== null ? (
        <form class="drill-naming" onSubmit={(e) => { e.preventDefault(); save(); }}>
          <input type="text" aria-label="Name of the drill" maxLength={DRILL_NAME_LENGTH} value={naming} autoFocus
            ref={(el) => el?.focus()}
            onInput={(e) => setNaming((e.currentTarget as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.stopPropagation();
                setNaming(null);
              }
            }} />
          <button type="submit" class="primary" disabled={naming.trim() === ""}>Save</button>
          <button type="button" onClick={() => setNaming(null)}>Cancel</button>
        </form>
      ) : (
        <>
          {p.current && (
            <button type="button" class="link" title={`Forget the drill "${p.current.name}"`} onClick={() => p.current && p.onRemove(p.current)}>
              Remove this drill
            </button>
          )}
          {p.canSave && (
            <button type="button" class="link" title="Keep this decision and the filter that is on, to come back to"
              onClick={() => setNaming(p.suggested.slice(0, DRILL_NAME_LENGTH))}>
              Save as a drill
            </button>
          )}
        </>
      )}
    </div>
  );
}
