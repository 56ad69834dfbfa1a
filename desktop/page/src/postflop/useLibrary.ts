// The workspace's saved spots: read once on mount, then kept in memory and
// updated after each save or removal, with the database's failure text.
import { useEffect, useState } from "preact/hooks";
import { deleteSpot, libraryMessage, listSpots, saveSpot, type SavedSpot } from "../core/library";
import type { Draft } from "../core/spot";
import { withoutSpot, withSaved } from "./savedSpots";

export interface Library {
  spots: SavedSpot[];
  /** The list has been read (or its reading failed). */
  loaded: boolean;
  error: string | null;
  /** The name of the saved spot last opened. */
  opened: string | null;
  setOpened(name: string | null): void;
  save(name: string, draft: Draft): Promise<boolean>;
  remove(name: string): Promise<boolean>;
}

/**
 * A draft that replaces the setup as a whole ends the link to the opened spot, as an import does: only edits
 * of that spot may be saved back under its name. `replaced` counts such drafts.
 */
export function useLinkEndsOnReplace(library: Library, replaced: number): void {
  const { setOpened } = library;
  useEffect(() => {
    if (replaced > 0) setOpened(null);
  }, [replaced]);
}

export function useLibrary(): Library {
  const [spots, setSpots] = useState<SavedSpot[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [opened, setOpened] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    listSpots().then(
      (list) => {
        if (!live) return;
        setSpots(list);
        setLoaded(true);
      },
      (e: unknown) => {
        if (!live) return;
        setSpots([]);
        setError(libraryMessage(e));
        setLoaded(true);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  return {
    spots,
    loaded,
    error,
    opened,
    setOpened,
    async save(name, draft) {
      try {
        const record = await saveSpot(name, draft);
        setSpots((list) => withSaved(list, record));
        setError(null);
        return true;
      } catch (e) {
        setError(libraryMessage(e));
        return false;
      }
    },
    async remove(name) {
      try {
        await deleteSpot(name);
        setSpots((list) => withoutSpot(list, name));
        setOpened((o) => (o === name ? null : o));
        return true;
      } catch (e) {
        setError(libraryMessage(e));
        return false;
      }
    },
  };
}
