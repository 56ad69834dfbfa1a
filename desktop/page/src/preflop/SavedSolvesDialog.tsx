import { useState } from "preact/hooks";
import { countedText } from "../core/cards";
import { Dialog } from "../shell/Dialog";
import type { SavedSolve } from "./engine";
import { memoryText, spotSummary, spotText, type PreflopSettings } from "./settings";
import type { PreflopWorkspace } from "./workspace";

/** "SB v BB 100 bb perfect small small", "6-max 100 bb perfect large large cap 3". */
export function suggestedName(s: PreflopSettings): string {
  const g = s.grades;
  return `${spotText(s.players, s.stackBb, s.anteBb)} ${g.flop} ${g.turn} ${g.river}` + (s.players >= 3 && s.cap !== null ? ` cap ${s.cap}` : "");
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
/** "3 Jan, 09:05", in local time. */
export function savedText(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${d.getDate()} ${MONTHS[d.getMonth()]}, ${two(d.getHours())}:${two(d.getMinutes())}`;
}


function Entry({ w, entry, armed, onArm }: { w: PreflopWorkspace; entry: SavedSolve; armed: boolean; onArm: (armed: boolean) => void }) {
  const filing = w.filing !== null;
  const canStart = w.shape !== null && w.shape === entry.shape;
  return (
    <li class="saved-entry">
      <div>
        <b>{entry.name}</b>
        <div class="muted">
          {spotSummary(entry.spot)} · {countedText(entry.iteration, "iteration")} · {memoryText(entry.bytes)} · {savedText(entry.saved)}
        </div>
      </div>
      <div class="saved-buttons">
        <button type="button" disabled={w.busy || filing} title={w.busy ? "Stop the solve to open another" : "Open it to look at it or solve it further"}
          onClick={() => void w.openSaved(entry)}>
          {w.filing === "opening" ? "Opening…" : "Open"}
        </button>
        {canStart && (
          <button type="button" disabled={w.busy || filing || w.tooBig}
            title="Solve the spot set up now, starting from this solve's play: it has the same tree and accuracy, so it settles sooner when the two spots are alike, for example with other rake"
            onClick={() => void w.solve(entry)}>
            Start from this
          </button>
        )}
        <button type="button" class={armed ? "danger" : undefined} disabled={filing} onBlur={() => onArm(false)} onPointerLeave={() => onArm(false)}
          onClick={() => {
            if (!armed) return onArm(true);
            onArm(false);
            void w.deleteSaved(entry);
          }}>
          {armed ? "Delete for good?" : "Delete"}
        </button>
      </div>
    </li>
  );
}

/** Saves the engine's solve under a name, and lists, opens, starts from and deletes saved ones. */
export function SavedSolvesDialog({ w }: { w: PreflopWorkspace }) {
  const [typed, setTyped] = useState(w.lastName);
  const [armed, setArmed] = useState<string | null>(null);
  const suggested = suggestedName(w.settings);
  const canSave = w.solved !== null && w.engineState !== "building";
  const filing = w.filing !== null;
  const name = typed.trim() === "" ? suggested : typed.trim();
  const listed = (w.saves ?? []).some((e) => e.name.toLowerCase() === name.toLowerCase());
  // The name on screen is the solve just saved: it is listed because of that save, not a solve it would replace.
  const justSaved = w.savedTo !== null && w.lastName.toLowerCase() === name.toLowerCase();
  const close = () => {
    if (!filing) w.set({ savedDialog: null });
  };
  const save = () => {
    if (canSave && !filing) void w.saveSolve(name);
  };
  return (
    <Dialog title="Saved solves" onClose={close} closeOnBackdrop={!filing} width={720}>
      <button type="button" class="icon dialog-close" aria-label="Close" onClick={close}>
        ✕
      </button>
      <section class="setup-section">
        <h3>
          Save this solve <span class="section-hint muted">everything, so it can be opened and solved further</span>
        </h3>
        <div class="field-row">
          <input type="text" maxLength={80} placeholder={suggested} aria-label="Name to save under" value={typed} disabled={!canSave}
            data-autofocus={w.savedDialog?.focusSave ? "" : undefined}
            onInput={(e) => setTyped((e.currentTarget as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") save();
            }} />
          <button type="button" class="primary" disabled={!canSave || filing} onClick={save}>
            {w.filing === "saving" ? "Saving…" : listed ? "Replace" : "Save"}
          </button>
        </div>
        {!canSave && <p class="hint muted">Solve a spot first; a MonkerSolver solution is not saved here.</p>}
        {w.filing === "saving" && (
          <p class="hint">
            Writing {w.lastStatus ? memoryText(w.lastStatus.memoryBytes) : "the tables"} to disk. A big solve can take a minute or two; a running solve pauses meanwhile and carries on afterwards.
          </p>
        )}
        {listed && !filing && !justSaved && <p class="hint warning-line">A solve of this name is saved already; saving replaces it.</p>}
        {w.savedTo && !filing && <p class="hint">Saved to {w.savedTo}</p>}
        <div class="field-row">
          <span class="field-label">Folder</span>
          <span class="mono saved-folder" title={w.folder}>
            {w.folder || "…"}
          </span>
          <button type="button" disabled={w.folder === "" || filing} onClick={() => void w.changeFolder()}>
            Change…
          </button>
        </div>
      </section>
      <section class="setup-section">
        <h3>
          Open <span class="section-hint muted">{w.saves === null ? "reading…" : `${w.saves.length} saved`}</span>
        </h3>
        {w.dialogError && <p class="error" role="alert">{w.dialogError}</p>}
        {w.saves !== null && w.saves.length === 0 && <p class="hint muted">None yet.</p>}
        <ul class="saved-list">
          {(w.saves ?? []).map((entry) => (
            <Entry key={entry.file} w={w} entry={entry} armed={armed === entry.file} onArm={(on) => setArmed(on ? entry.file : null)} />
          ))}
        </ul>
      </section>
    </Dialog>
  );
}
