// The Postflop workspace's File menu: save the solve on screen, open a saved
// solve or a MonkerSolver turn save. Items whose flows come later are left out.
import type { ComponentChildren } from "preact";
import { useRef, useState } from "preact/hooks";
import { Menu } from "../shell/Menu";
import { openMonkerSave, openSavedBaseline, openSavedSolve, saveSolve, type FileServices } from "./solveFlows";
import type { HeadsUp } from "./useHeadsUp";

export type IconName = "save" | "resume" | "open" | "monker" | "preflop" | "history" | "compare";

const ICON_PATHS: Record<IconName, ComponentChildren> = {
  save: <><path d="M5 4h11l3 3v13H5z" /><path d="M8 4v5h7V4" /><rect x="8" y="13" width="8" height="5" /></>,
  resume: <><path d="M5 4h11l3 3v13H5z" /><path d="M8 4v4h6V4" /><path d="M10 11v7l5-3.5z" /></>,
  open: <><path d="M3 7h6l2 2h9v9H3z" /><path d="M3 18l3-7h16l-2 7" /></>,
  monker: <><path d="M6 3h9l4 4v14H6z" /><path d="M9 17v-6l3 3.5 3-3.5v6" /></>,
  preflop: <><circle cx="5" cy="12" r="2" /><path d="M7 12h5M12 12l7-6M12 12h7M12 12l7 6" /></>,
  history: <><path d="M6 3h12v18H6z" /><path d="M9 8h6M9 12h6M9 16h4" /></>,
  compare: <><rect x="3" y="5" width="7" height="14" /><rect x="14" y="5" width="7" height="14" /><path d="M12 3v18" /></>,
};

export function MenuIcon({ name }: { name: IconName }) {
  return (
    <svg class="menu-icon" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.5"
      stroke-linejoin="round" stroke-linecap="round" aria-hidden="true">
      {ICON_PATHS[name]}
    </svg>
  );
}

export function MenuGroup({ name, children }: { name: string; children: ComponentChildren }) {
  return (
    <div class="menu-group" role="group" aria-label={name}>
      <div class="menu-group-name" aria-hidden="true">{name}</div>
      {children}
    </div>
  );
}

export function MenuEntry({ icon, title, text, disabled, onClick }: {
  icon: IconName; title: string; text: string; disabled?: boolean; onClick: () => void;
}) {
  return (
    <button type="button" role="menuitem" class="menu-item file-item" disabled={disabled} onClick={onClick}>
      <MenuIcon name={icon} />
      <span class="file-item-text">
        <strong>{title}</strong>
        <span class="muted">{text}</span>
      </span>
    </button>
  );
}

export const STUDY_SAVE = "Strategy and values, in the smallest file. Solving cannot go on from it.";
export const STUDY_SAVE_THREE = "A three-player solve is saved whole, the same file as to keep solving.";

/** The desktop program's file services, when the page runs in it. */
export const fileServices = (): FileServices | null => {
  const f = globalThis.quorvantaFiles;
  return f ? { chooseSaveFile: f.chooseSaveFile, readFile: f.readFile, chooseOpenFile: () => f.chooseOpenFile() } : null;
};

/** What the save and open flows need of the workspace. */
export function fileTarget(solve: HeadsUp) {
  return {
    solvedDraft: solve.solvedDraft,
    solvedConfig: solve.solvedConfig,
    hasSolve: solve.built !== null,
    progress: solve.progress,
    stop: solve.stop,
    saveTo: solve.saveTo,
    readAhead: solve.readAhead,
    readMonker: solve.readMonker,
    openSolve: solve.openSolve,
    setStepError: solve.setStepError,
    setNote: solve.setNote,
    clearFileNote: solve.clearFileNote,
    threePlayers: solve.threePlayers,
    openingFile: solve.openingFile,
    savingFile: solve.savingFile,
  };
}

/** The File menu's "Open a Quorvanta solve…", for the start screen too. */
export function openQuorvantaSolve(solve: HeadsUp): void {
  const files = fileServices();
  if (files) void openSavedSolve(fileTarget(solve), files);
}

export function FileMenu({ solve, onFromHandHistory, onFromPreflop }: {
  solve: HeadsUp;
  onFromHandHistory?: () => void;
  onFromPreflop?: () => void;
}) {
  const [saving, setSaving] = useState(false);
  const monker = useRef<HTMLInputElement>(null);
  const target = fileTarget(solve);
  const resumable = solve.built?.info.resumable !== false;
  const canSave = solve.built !== null && !saving;
  // The three-way engine keeps no study-only form: its save is the whole solve.
  const threePlayers = solve.solvedConfig?.third !== undefined;
  const save = (compact: boolean) => {
    const files = fileServices();
    if (!files) return;
    setSaving(true);
    void saveSolve(target, files, compact).finally(() => setSaving(false));
  };
  return (
    <>
      <input ref={monker} type="file" accept=".mkr" hidden onChange={(e) => {
        const input = e.currentTarget as HTMLInputElement;
        const file = input.files?.[0];
        input.value = "";
        if (file) void openMonkerSave(target, { name: file.name, bytes: async () => new Uint8Array(await file.arrayBuffer()) });
      }} />
      <Menu label={saving ? "Saving…" : "File"} menuLabel="File" disabled={solve.building} menuClass="file-menu">
        {(close) => (
          <>
            <MenuGroup name="Save this solve">
              <MenuEntry icon="save" title="Save for study" disabled={!canSave}
                text={threePlayers ? STUDY_SAVE_THREE : STUDY_SAVE}
                onClick={() => { close(); save(true); }} />
              <MenuEntry icon="resume" title="Save to keep solving" disabled={!canSave || !resumable}
                text="A larger file. Open it later and solving carries on."
                onClick={() => { close(); save(false); }} />
            </MenuGroup>
            <MenuGroup name="Open">
              <MenuEntry icon="open" title="Open a Quorvanta solve…" text="A .plosolve file saved here. Replaces the spot on screen."
                onClick={() => { close(); openQuorvantaSolve(solve); }} />
              <MenuEntry icon="monker" title="Open a MonkerSolver turn save…" text="A heads-up .mkr file that starts on the turn. Study only."
                onClick={() => { close(); monker.current?.click(); }} />
            </MenuGroup>
            <MenuGroup name="Compare">
              <MenuEntry icon="compare" title="Compare with a saved solve…" text="Keeps it beside this spot, in the Compare view."
                disabled={solve.built === null || solve.baselineBusy !== null}
                onClick={() => {
                  close();
                  const files = fileServices();
                  if (files) void openSavedBaseline(solve, files);
                }} />
            </MenuGroup>
            {(onFromPreflop || onFromHandHistory) && (
              <MenuGroup name="New spot">
                {onFromPreflop && (
                  <MenuEntry icon="preflop" title="From a preflop solution…" text="Pick a line in a MonkerSolver .mkr save. Its ranges, pot and rake fill the setup."
                    onClick={() => { close(); onFromPreflop(); }} />
                )}
                {onFromHandHistory && (
                  <MenuEntry icon="history" title="From a hand history…" text="Sets up the spot a hand reached, to follow it in the solve."
                    onClick={() => { close(); onFromHandHistory(); }} />
                )}
              </MenuGroup>
            )}
          </>
        )}
      </Menu>
    </>
  );
}
