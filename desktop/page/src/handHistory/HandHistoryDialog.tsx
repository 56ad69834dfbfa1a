// The dialog "Spot from a hand history": paste or open hands, pick one and
// the street to start on, and hand the spot to the setup. What the paste
// holds is only ever shown as text.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { CardRow } from "../core/CardFace";
import { countText, parseCards } from "../core/cards";
import { getKeptRanges } from "../core/library";
import { HelpMark } from "../guide/HelpMark";
import { situationKey, situationTitle } from "../postflop/situations";
import { Dialog } from "../shell/Dialog";
import { VirtualList } from "../shell/VirtualList";
import { dropListing, EMPTY_LISTING, handEntry, listedHand, listHands, type ListedHand } from "./listing";
import { STREET_NAMES } from "./read";
import { spotFromHand, stepText, type HandSpot } from "./spot";

export const TITLE = "Spot from a hand history";
/** Larger than any paste of hands a user keeps; a file beyond it is not read. */
export const MOST_FILE_BYTES = 32 * 1024 * 1024;

const NOTE =
  "Paste a pot-limit Omaha hand as PokerStars, GGPoker or Winamax write it, or open a file of them. The heads-up spot it reached goes to setup: board, pot, stacks and positions. The ranges are not in a hand history, so bring the ones for this spot.";
const PLACEHOLDER = "PokerStars Hand #254117820391: Omaha Pot Limit ($0.25/$0.50 USD) - 2026/12/01 21:04:12 ET\nTable 'Aludra III' 6-max Seat #4 is the button\n…";

export interface HandHistoryDialogProps {
  /** The draft's big blind: the spot's amounts come in the setup's chips. */
  chipsPerBigBlind: number;
  onClose(): void;
  onUse(spot: HandSpot, ranges: [string, string] | null): void;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const capital = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);

/** A hand's entry in the list. */
const handLabel = (h: ListedHand, i: number) =>
  `${h.failed ? `${countText(i + 1)}, cannot be read` : `#${h.id || i + 1}`}${h.streets.length === 0 ? ", no heads-up spot" : ""}`;
const LIST_ROW_PX = 26;
/** The largest text the box is given: editing a text area costs the web view about 0.1 s a key per megabyte. */
export const BOX_MOST_CHARS = 256 * 1024;
const megabytes = (bytes: number) => (bytes / 1e6).toFixed(1);
/**
 * A file of hands is read in pieces this large: each is decoded and let go before the next comes, so what the
 * reading leaves for the web view's collector is a megabyte at a time, not the transport's 16 MiB pieces.
 */
export const HAND_FILE_PIECE_BYTES = 1024 * 1024;

export function HandHistoryDialog({ chipsPerBigBlind, onClose, onUse }: HandHistoryDialogProps) {
  // The text box is not redrawn from the page's state: a file of hands runs to tens of megabytes, which the web view
  // would lay out again on every key. The box is read on each input, written only for a file opened.
  const box = useRef<HTMLTextAreaElement>(null);
  const [listing, setListing] = useState<typeof EMPTY_LISTING>(EMPTY_LISTING);
  const [index, setIndex] = useState(0);
  const [street, setStreet] = useState<number | null>(null);
  const [fileError, setFileError] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  // Closed, the dialog lets its file go: a file of hands is tens of megabytes, and the web view keeps the text box's
  // editing history (and through its handlers this dialog's state) long after the box is gone.
  const shown = useRef(listing);
  shown.current = listing;
  useEffect(() => {
    const area = box.current;
    return () => {
      dropListing(shown.current);
      if (area) area.value = "";
    };
  }, []);

  const count = listing.starts.length;
  const picked = Math.max(0, Math.min(index, count - 1));
  const entry = useMemo(() => handEntry(listing, picked), [listing, picked]);
  const streets = count > 0 ? listedHand(listing, picked).streets : [];
  const chosen = street ?? streets[0] ?? 1;
  const result = useMemo((): { spot: HandSpot } | { error: string } | null => {
    if (!entry) return null;
    if ("error" in entry) return { error: entry.error };
    try {
      return { spot: spotFromHand(entry.hand, chosen, chipsPerBigBlind) };
    } catch (e) {
      return { error: messageOf(e) };
    }
  }, [entry, chosen, chipsPerBigBlind]);
  const spot = result && "spot" in result ? result.spot : null;

  const [kept, setKept] = useState<[string, string] | null>(null);
  const [useKept, setUseKept] = useState(true);
  const key = spot?.situation ? situationKey(spot.situation) : null;
  useEffect(() => {
    setKept(null);
    setUseKept(true);
    if (!key) return;
    let live = true;
    getKeptRanges(key).then((r) => live && setKept(r ? r.ranges : null), () => live && setKept(null));
    return () => {
      live = false;
    };
  }, [key]);

  const changeText = (next: string) => {
    setListing((before) => listHands(next, before));
    setIndex(0);
    setStreet(null);
  };
  // A large file stays out of the box: the web view takes seconds a key to edit a text area of megabytes.
  const [heldFile, setHeldFile] = useState<{ name: string; bytes: number } | null>(null);
  const openText = (next: string, name: string, bytes: number) => {
    const held = next.length > BOX_MOST_CHARS;
    if (box.current) box.current.value = held ? "" : next;
    setHeldFile(held ? { name, bytes } : null);
    changeText(next);
  };
  const typed = (next: string) => {
    setHeldFile(null);
    changeText(next);
  };
  const tooLarge = (name: string) => setFileError(`${name} is too large to be a file of hand histories.`);
  const openFile = async (file: File) => {
    setFileError(null);
    if (file.size > MOST_FILE_BYTES) return tooLarge(file.name);
    try {
      openText(await file.text(), file.name, file.size);
    } catch (e) {
      setFileError(`The file could not be opened: ${messageOf(e)}`);
    }
  };
  // In the desktop window the host's own dialog chooses the file and its bytes come in pieces.
  const openHostFile = async () => {
    const files = globalThis.quorvantaFiles;
    if (!files) return fileInput.current?.click();
    setFileError(null);
    try {
      const path = await files.chooseOpenFile({ title: "Open hand histories", name: "Hand histories", extensions: ["txt"] });
      if (path === null) return;
      const name = path.split(/[\\/]/).pop() ?? path;
      // Each piece is decoded as it comes and let go: no second copy of the whole file in bytes.
      const decoder = new TextDecoder();
      const parts: string[] = [];
      let size = 0;
      for (;;) {
        let piece: Uint8Array;
        try {
          piece = await files.readFile(path, size, HAND_FILE_PIECE_BYTES);
        } catch (e) {
          // The system's reason ("No such file or directory") says nothing of which file it was.
          return setFileError(`${name} could not be opened. ${messageOf(e)}`);
        }
        size += piece.length;
        if (size > MOST_FILE_BYTES) return tooLarge(name);
        const last = piece.length < HAND_FILE_PIECE_BYTES;
        parts.push(decoder.decode(piece, { stream: !last }));
        if (last) break;
      }
      openText(parts.join(""), name, size);
    } catch (e) {
      setFileError(`The file could not be opened: ${messageOf(e)}`);
    }
  };

  return (
    <Dialog title={TITLE} onClose={onClose} width={680} closeOnBackdrop={false}>
      <div class="dialog-tools">
        <HelpMark id="hand-history" />
        <button type="button" class="icon" aria-label="Close" title="Close" onClick={onClose}>
          ✕
        </button>
      </div>
      <p class="muted">{NOTE}</p>
      <label class="hand-history-text">
        <span>Hand history</span>
        <textarea ref={box} class="mono" rows={8} spellcheck={false} placeholder={PLACEHOLDER} data-autofocus
          onInput={(e) => typed((e.currentTarget as HTMLTextAreaElement).value)} />
      </label>
      {heldFile && (
        <p class="hint muted held-file">
          {heldFile.name} ({megabytes(heldFile.bytes)} MB) is open but not shown in the box, being this large; typing or pasting there
          replaces it.
        </p>
      )}
      <div class="hand-history-tools">
        <input ref={fileInput} type="file" accept=".txt,text/plain" hidden onChange={(e) => {
          const input = e.currentTarget as HTMLInputElement;
          const file = input.files?.[0];
          input.value = "";
          if (file) void openFile(file);
        }} />
        <button type="button" onClick={() => void openHostFile()}>Open a file…</button>
        {count > 1 && (
          <div class="hand-pick">
            <span>Hand</span>
            <VirtualList className="hand-list" count={count} rowHeight={LIST_ROW_PX} label="Hand" resetKey={listing}
              render={(i) => {
                const h = listedHand(listing, i);
                return (
                  <div role="listitem">
                    <button type="button" class={i === picked ? "hand-entry on" : "hand-entry"} aria-current={i === picked ? "true" : undefined}
                      onClick={() => {
                        setIndex(i);
                        setStreet(null);
                      }}>
                      {handLabel(h, i)}
                    </button>
                  </div>
                );
              }} />
            <span>of {countText(count)}</span>
          </div>
        )}
        {streets.length > 1 && (
          <span class="hand-street">
            <span id="hand-street-label">Start the spot on</span>{" "}
            <span class="segmented" role="group" aria-labelledby="hand-street-label">
              {streets.map((s) => (
                <button key={s} type="button" aria-pressed={chosen === s} class={chosen === s ? "on" : ""} onClick={() => setStreet(s)}>
                  {capital(STREET_NAMES[s] ?? "")}
                </button>
              ))}
            </span>
          </span>
        )}
      </div>
      {fileError && <p class="error" role="alert">{fileError}</p>}
      {result && "error" in result && <p class="error" role="alert">{result.error}</p>}
      {spot && <SpotFacts spot={spot} />}
      {spot && (spot.situation && kept ? (
        <label class="check">
          <input type="checkbox" checked={useKept} onChange={(e) => setUseKept((e.currentTarget as HTMLInputElement).checked)} />{" "}
          Use the ranges kept for {situationTitle(spot.situation)}
        </label>
      ) : (
        <p class="hint muted">Setup keeps the ranges it has; replace them with this spot's before solving.</p>
      ))}
      <div class="dialog-actions">
        <button type="button" onClick={onClose}>Cancel</button>
        {spot && (
          <button type="button" class="primary" onClick={() => onUse(spot, kept && useKept ? kept : null)}>
            Set up this spot
          </button>
        )}
      </div>
    </Dialog>
  );
}

/** "BB (Fay)", or the position alone when the name is the position. */
const who = (position: string, name: string) => (name === position ? position : `${position} (${name})`);

function SpotFacts({ spot }: { spot: HandSpot }) {
  const rows: [string, preact.ComponentChildren][] = [
    ["Board", <CardRow cards={parseCards(spot.board) ?? []} size="sm" />],
    ["Players", `${who(spot.names[0], spot.players[0])} acts first, ${who(spot.names[1], spot.players[1])} second`],
    ["Pot", `${spot.pot} chips`],
    ["Stack behind", `${spot.stack} chips`],
  ];
  if (spot.story !== "") rows.push(["Before", spot.story]);
  if (spot.line.length > 0) rows.push(["Then", spot.line.map((s) => stepText(s, spot.names)).join(" · ")]);
  return (
    <dl class="facts hand-spot">
      {rows.map(([k, v]) => (
        <div key={k} class="fact"><dt>{k}</dt><dd>{v}</dd></div>
      ))}
    </dl>
  );
}
