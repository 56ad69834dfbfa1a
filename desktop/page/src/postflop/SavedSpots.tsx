// The "Saved spots" panel at the top of the setup: save the draft under a
// name, open a saved one (with an Undo), export and import spot files, and
// remove a saved spot. Names and texts from files are shown as text only.
import { useMemo, useRef, useState } from "preact/hooks";
import { saveText } from "../transport/save";
import type { Draft } from "../core/spot";
import { readSpotFile, spotFileName, spotFileText } from "./files";
import { defaultSpotName, exportName, spotStatus } from "./savedSpots";
import { Section } from "./Section";
import type { Library } from "./useLibrary";

export interface SavedSpotsProps {
  draft: Draft;
  onDraft: (draft: Draft) => void;
  library: Library;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function SavedSpots({ draft, onDraft, library }: SavedSpotsProps) {
  const [naming, setNaming] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [undo, setUndo] = useState<{ name: string | null; draft: Draft } | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const { spots, opened } = library;

  const startNaming = () => setNaming(opened ?? defaultSpotName(draft));
  const trimmed = naming?.trim() ?? "";
  const taken = spots.some((s) => s.name === trimmed);
  const save = async () => {
    if (trimmed === "") return;
    if (await library.save(trimmed, draft)) {
      library.setOpened(trimmed);
      setNaming(null);
      setUndo(null);
    }
  };

  const importFile = async (file: File) => {
    let text: string;
    try {
      text = await file.text();
    } catch {
      setStatus(`${file.name} could not be read.`);
      return;
    }
    try {
      const spot = readSpotFile(text);
      setUndo({ name: null, draft });
      library.setOpened(null);
      onDraft(spot.draft);
      setStatus(`Opened "${spot.name}" from ${file.name}. Save it to keep it here.`);
    } catch (e) {
      setStatus(messageOf(e));
    }
  };

  // Compared with every saved draft only when one of these changes, not on each key typed in the name.
  const line = useMemo(() => spotStatus(spots, draft, opened, undo), [spots, draft, opened, undo]);
  const actions = naming === null && (
    <>
      <button type="button" disabled={!library.loaded} onClick={startNaming}>Save this spot…</button>
      <button type="button" title="Write this setup to a file, to open on another machine"
        onClick={() => {
          setStatus(null);
          const name = exportName(spots, draft, opened);
          saveText(spotFileName(name), spotFileText(name, draft), "application/json").catch((e: unknown) =>
            setStatus(`The spot file could not be written: ${messageOf(e)}`));
        }}>
        Export to file
      </button>
      <button type="button" title="Open a setup written to a file" onClick={() => fileInput.current?.click()}>
        Import file…
      </button>
    </>
  );
  return (
    <Section id="saved" help="spot-library" title="Saved spots" actions={actions}>
      <input ref={fileInput} type="file" accept=".plospot,.json,application/json" hidden
        onChange={(e) => {
          const input = e.currentTarget as HTMLInputElement;
          const file = input.files?.[0];
          input.value = "";
          if (file) void importFile(file);
        }} />
      {status && <p class="hint saved-status" role="status">{status}</p>}
      {library.error && <p class="error library-error" role="alert">{library.error}</p>}
      {naming !== null ? (
        <form class="field-row" onSubmit={(e) => { e.preventDefault(); void save(); }}>
          <label class="field" for="saved-name">
            <span class="field-label">Name of the saved spot</span>
            <input id="saved-name" maxLength={80} value={naming} autoFocus
              ref={(el) => el?.focus()}
              onInput={(e) => setNaming((e.currentTarget as HTMLInputElement).value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") {
                  // Closes the form only, not the setup.
                  e.preventDefault();
                  e.stopPropagation();
                  setNaming(null);
                }
              }} />
          </label>
          <button type="submit" class="primary" disabled={trimmed === ""}>{taken ? "Replace" : "Save"}</button>
          <button type="button" onClick={() => setNaming(null)}>Cancel</button>
        </form>
      ) : spots.length > 0 ? (
        <select id="saved-open" aria-label="Open a saved spot" value=""
          onChange={(e) => {
            const name = (e.currentTarget as HTMLSelectElement).value;
            const spot = spots.find((s) => s.name === name);
            if (!spot) return;
            setUndo({ name: spot.name, draft });
            setAsking(null);
            library.setOpened(spot.name);
            onDraft(spot.draft);
          }}>
          <option value="" disabled>Open a saved spot ({spots.length})…</option>
          {spots.map((s) => <option key={s.name} value={s.name}>{s.name}</option>)}
        </select>
      ) : (
        library.loaded && (
          <p class="hint muted">Nothing saved yet. Save this spot to open it again with one click, from here or the start screen.</p>
        )
      )}
      {line && (
        <p class="hint spot-status">
          {line.equal !== null && `This is ${line.equal}. `}
          {line.changed !== null && (
            <>
              {`Changed since you opened ${line.changed}. `}
              <button type="button" onClick={() => line.changed !== null && void library.save(line.changed, draft)}>
                Save the changes
              </button>{" "}
            </>
          )}
          {line.undo && undo && (
            <>
              <button type="button" onClick={() => { library.setOpened(null); onDraft(undo.draft); setUndo(null); }}>Undo</button>{" "}
            </>
          )}
          {line.equal !== null && (asking === line.equal ? (
            <>
              Remove it?{" "}
              <button type="button" onClick={() => {
                const name = asking;
                void library.remove(name).then((ok) => {
                  if (!ok) return;
                  setUndo(null);
                  setAsking(null);
                });
              }}>Remove</button>{" "}
              <button type="button" onClick={() => setAsking(null)}>Keep</button>
            </>
          ) : (
            <button type="button" onClick={() => setAsking(line.equal)}>Remove from saved</button>
          ))}
        </p>
      )}
    </Section>
  );
}
