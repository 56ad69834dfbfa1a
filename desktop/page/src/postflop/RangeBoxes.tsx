// The setup's Ranges section: one box per player with its tools, range
// files (by name or by order, dropped or chosen), the range builder, Swap,
// and what the solver will make of each text. Texts from files stay text.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { countText } from "../core/cards";
import { exampleSpot } from "../core/example";
import { rangeFromFilter } from "../core/filter";
import { holdEdits } from "../core/pendingEdits";
import { copyText, saveText } from "../transport/save";
import type { Draft } from "../core/spot";
import { HelpMark } from "../guide/HelpMark";
import { assignFiles, boxStats, rangeHead, readBackLines, tooManyFiles, withEntries, type LoadedNote } from "./rangeBoxes";
import { Section } from "./Section";
import { situationFacts, situationOf } from "./situations";
import { KeptRangesPart } from "./SpotSection";
import { seatNames } from "../threeway/seats";

const ACCEPT = ".txt,.csv,.rng,text/plain";

export interface RangesProps {
  draft: Draft;
  onDraft: (draft: Draft) => void;
  names: string[];
  board: number[];
  three: boolean;
  /** Takes a draft that replaces the whole setup (the example spot); else it goes to `onDraft`. */
  onReplace?: (draft: Draft) => void;
}

const thirdText = (draft: Draft): string => {
  const t = draft.third;
  if (typeof t === "string") return t;
  return t && typeof t === "object" && typeof (t as { range?: unknown }).range === "string" ? (t as { range: string }).range : "";
};

export function Ranges({ draft, onDraft, names, board, three, onReplace = onDraft }: RangesProps) {
  const [notes, setNotes] = useState<(LoadedNote | null)[]>([null, null]);
  const [message, setMessage] = useState<string | null>(null);
  const both = useRef<HTMLInputElement>(null);
  const live = useRef(draft);
  live.current = draft;

  // A file dropped beside the boxes must not replace the page.
  useEffect(() => {
    const ignore = (e: DragEvent) => e.preventDefault();
    document.addEventListener("dragover", ignore);
    document.addEventListener("drop", ignore);
    return () => {
      document.removeEventListener("dragover", ignore);
      document.removeEventListener("drop", ignore);
    };
  }, []);

  const ranges = [draft.ranges[0] ?? "", draft.ranges[1] ?? ""];
  const setRange = (seat: number, text: string) => {
    const now = live.current;
    if (seat === 2) {
      const third = now.third && typeof now.third === "object" ? now.third : {};
      onDraft({ ...now, third: { ...third, range: text } });
      return;
    }
    const next = [...now.ranges];
    next[seat] = text;
    onDraft({ ...now, ranges: next });
  };

  const load = async (files: File[], box: 0 | 1 | 2 | null) => {
    const first = files.slice(0, box === 2 ? 1 : 2);
    let texts: string[];
    try {
      texts = await Promise.all(first.map((f) => f.text()));
    } catch {
      setMessage("The file could not be read.");
      return;
    }
    if (box === 2) {
      setRange(2, texts[0] ?? "");
      setMessage(null);
      return;
    }
    const now = live.current;
    const next = [...now.ranges];
    const nextNotes = [...notes];
    for (const a of assignFiles(first.map((f) => f.name), names, box)) {
      const text = texts[a.file] ?? "";
      next[a.player] = text;
      nextNotes[a.player] = { file: first[a.file]?.name ?? "", how: a.how, text };
    }
    onDraft({ ...now, ranges: next });
    setNotes(nextNotes);
    setMessage(tooManyFiles(files.length));
  };

  const swap = () => {
    const now = live.current;
    onDraft({ ...now, ranges: [now.ranges[1] ?? "", now.ranges[0] ?? "", ...now.ranges.slice(2)] });
    const moved = (n: LoadedNote | null) => (n ? { ...n, how: "moved here by Swap" } : null);
    setNotes([moved(notes[1] ?? null), moved(notes[0] ?? null)]);
  };

  const facts = useMemo(() => {
    const s = situationOf(draft);
    const f = s ? situationFacts(s) : null;
    return f && !("error" in f) ? f : null;
  }, [draft.situation]);
  const places = three ? ["acts first", "acts second", "acts third, has position"] : ["acts first", "acts second, has position"];
  const place = (seat: number) => {
    const role = seat < 2 && facts ? facts.roles[seat] : null;
    return role ? `${role}; ${places[seat]}` : (places[seat] ?? "");
  };
  // The third seat is named where every view names it, so setup and Study read the same.
  const thirdName = seatNames({ ...draft, players: 3 })[2] ?? "";

  const actions = (
    <>
      <button type="button" title="Choose both players' range files at once" onClick={() => both.current?.click()}>Load both files…</button>
      <button type="button" title="Give each player the other's range" disabled={ranges.every((r) => r === "")} onClick={swap}>Swap</button>
      <HelpMark id="range-import" />
      <button type="button" onClick={() => exampleSpot().then((d) => onReplace(d), (e: unknown) =>
        setMessage(e instanceof Error ? e.message : String(e)))}>
        Load example spot
      </button>
    </>
  );
  return (
    <Section id="ranges" help="ranges" title="Ranges" actions={actions}>
      <input ref={both} type="file" multiple accept={ACCEPT} hidden onChange={(e) => {
        const input = e.currentTarget as HTMLInputElement;
        const files = [...(input.files ?? [])];
        input.value = "";
        if (files.length) void load(files, null);
      }} />
      {message && <p class="hint ranges-message" role="status">{message}</p>}
      <KeptRangesPart draft={draft} onDraft={onDraft} onMessage={setMessage} />
      {[0, 1].map((seat) => (
        <RangeBox key={seat} seat={seat} name={names[seat] ?? ""} place={place(seat)} text={ranges[seat] ?? ""} board={board}
          note={notes[seat] ?? null} other={{ name: names[seat === 0 ? 1 : 0] ?? "", blank: (ranges[seat === 0 ? 1 : 0] ?? "").trim() === "" }}
          onText={(t) => setRange(seat, t)}
          onMove={(parts) => {
            const now = live.current;
            const next = [...now.ranges];
            next[seat] = parts[0];
            next[seat === 0 ? 1 : 0] = parts[1];
            onDraft({ ...now, ranges: next });
          }}
          onFiles={(files) => void load(files, seat as 0 | 1)} />
      ))}
      {three && (
        <RangeBox seat={2} name={thirdName} place={place(2)} text={thirdText(draft)} board={board} note={null}
          other={null} onText={(t) => setRange(2, t)} onMove={() => {}} onFiles={(files) => void load(files, 2)} />
      )}
      <FormatHelp />
    </Section>
  );
}

interface BoxProps {
  seat: number;
  name: string;
  place: string;
  text: string;
  board: number[];
  note: LoadedNote | null;
  /** The box a second range would move to; none for the third player's box. */
  other: { name: string; blank: boolean } | null;
  onText: (text: string) => void;
  onMove: (parts: [string, string]) => void;
  onFiles: (files: File[]) => void;
}

/**
 * Above this many characters a keystroke changes only the box: the draft
 * (which redraws the whole workspace) and the read-back (which reads every
 * hand: 0.4 to 0.8 s for the example's 14,730-hand range) follow after a
 * pause in typing, or at once when the box loses the focus.
 */
export const LONG_RANGE_CHARS = 2_000;
export const RANGE_PAUSE_MS = 250;

/**
 * A long range written without spaces ("AsKh…@100,AdKc…@50,…") is one word of
 * 180,000 characters to WebKit, which measures and breaks it whole on every
 * keystroke (about 110 ms a key for the example's range, against 20 to 30 ms
 * with a break chance after each comma, measured in the window). So a long
 * box shows a zero-width space after each comma, and everything read from the
 * box drops them again: the draft, what is solved and what is copied hold the
 * player's text exactly. A zero-width space is no separator to the range
 * readers, so one pasted from elsewhere would only spoil an entry; it goes too.
 */
const BREAK = "\u200b";
// Past this size WebKit's layout of the broken text costs far more than the
// break chances save: a hand-over's full-deck range (2.6 million characters)
// froze the page for minutes with them, against about a second without.
export const MOST_BROKEN_CHARS = 400_000;
// Past the same size the box is not laid out at all until the player asks: a preflop line's
// whole-deck ranges (about 4 million characters each) held the page for 29 s unwrapped and 141 s
// wrapped on a busy machine, against 2.4 s with the boxes hidden (measured in the window).
export const MOST_SHOWN_CHARS = MOST_BROKEN_CHARS;
export const shownRange = (text: string): string =>
  text.length > LONG_RANGE_CHARS && text.length <= MOST_BROKEN_CHARS
    ? text.replaceAll(BREAK, "").replace(/,(?=[^\s])/g, "," + BREAK)
    : text.replaceAll(BREAK, "");
export const typedRange = (shown: string): string => (shown.includes(BREAK) ? shown.replaceAll(BREAK, "") : shown);

/** The caret's place in the player's text, from its place in the box. */
const plainOffset = (shown: string, at: number): number => typedRange(shown.slice(0, at)).length;

/** The caret's place in the box, from its place in the player's text. */
function caretIn(shown: string, at: number): number {
  let i = 0;
  for (let t = 0; t < at && i < shown.length; i++) if (shown[i] !== BREAK) t++;
  return i;
}

/** Commas without a break chance after a few typed ones are no cost; a pasted range's thousands are. */
const UNBROKEN_COMMAS = 64;
const lacksBreaks = (shown: string): boolean => {
  if (shown.length <= LONG_RANGE_CHARS || shown.length > MOST_BROKEN_CHARS) return false;
  const unbroken = /,(?=[^\s\u200b])/g;
  for (let n = 0; unbroken.exec(shown) !== null; ) if (++n > UNBROKEN_COMMAS) return true;
  return false;
};

/**
 * The box's text while a range is typed, and when the draft hears of it. The
 * text area is left to itself while the player types (no redraw a keystroke);
 * it is written only for a text from elsewhere (a file, Swap, the builder,
 * another spot) and, after a pause, to put break chances into a long text
 * pasted into it.
 */
function useTypedRange(text: string, onText: (text: string) => void) {
  // The text area, kept past its unmounting (the page clears a ref first): the last keystrokes are read from it as
  // the box goes.
  const area = useRef<HTMLTextAreaElement | null>(null);
  const attach = useRef((element: HTMLTextAreaElement | null) => {
    if (element) area.current = element;
  }).current;
  const sent = useRef(text);
  const latest = useRef(text);
  const written = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pass = useRef(onText);
  pass.current = onText;
  // A folded box holds no text: a hidden text area of megabytes is the web view's own copy of them, kept (with the
  // editing history that refers to it) after the text is replaced.
  const folded = useRef(false);
  // Writes the box; in a box being typed in, the caret and the scroll stay where they were in the player's text.
  const show = (next: string) => {
    const box = area.current;
    if (!box) return;
    const was = box.value;
    const shown = folded.current ? "" : shownRange(next);
    if (was === shown) return;
    // Reading the caret or the scroll lays the box out with the text it still holds, so only a box being typed in
    // reads them: a folded whole-deck range, unfolded to be replaced by the example's, held the page for minutes.
    if (!(document.activeElement === box && typedRange(was) === next)) {
      box.value = shown;
      return;
    }
    const [from, to, top] = [plainOffset(was, box.selectionStart), plainOffset(was, box.selectionEnd), box.scrollTop];
    box.value = shown;
    box.setSelectionRange(caretIn(shown, from), caretIn(shown, to));
    box.scrollTop = top;
  };
  // The player's text, read from the box only when needed: reading 180,000 characters (and dropping the break
  // chances) on every keystroke costs more than WebKit's own edit.
  const dirty = useRef(false);
  const current = (): string => {
    if (dirty.current && area.current) latest.current = typedRange(area.current.value);
    dirty.current = false;
    return latest.current;
  };
  const flush = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    if (current() === sent.current) return;
    sent.current = latest.current;
    pass.current(latest.current);
  };
  // A text from elsewhere (a file, Swap, the builder) replaces what was typed; the draft coming back with what the
  // box sent leaves the box alone (it may hold newer keystrokes).
  useLayoutEffect(() => {
    if (written.current && text === sent.current) return;
    written.current = true;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    sent.current = text;
    latest.current = text;
    dirty.current = false;
    show(text);
  }, [text]);
  // The page being hidden or closed takes the last keystrokes with it at once, not after the pause.
  useEffect(() => {
    const release = holdEdits(flush);
    return () => {
      release();
      flush();
    };
  }, []);
  const settle = () => {
    flush();
    if (area.current && lacksBreaks(area.current.value)) show(latest.current);
  };
  // A keystroke at a caret (no selection) in a long text leaves it long: only its pause matters then.
  const wide = useRef(false);
  const before = (e: InputEvent) => {
    const box = e.currentTarget as HTMLTextAreaElement;
    wide.current = box.selectionStart !== box.selectionEnd;
  };
  const type = (e: InputEvent) => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const small = !wide.current && (e.inputType === "insertText" || e.inputType === "deleteContentBackward" ||
      e.inputType === "deleteContentForward" || e.inputType === "insertLineBreak") && (e.data ?? "").length < 64;
    dirty.current = true;
    if (small && latest.current.length > LONG_RANGE_CHARS + 64) {
      timer.current = setTimeout(settle, RANGE_PAUSE_MS);
      return;
    }
    // A short text (a paste or a replace) is cheap to read and redraws once: it reaches the draft at once, so a
    // situation's kept ranges are compared with what the box holds, not with the long text it replaced.
    if (current().length <= LONG_RANGE_CHARS) flush();
    else timer.current = setTimeout(settle, RANGE_PAUSE_MS);
  };
  // What leaves the box by copy or cut is the player's text, without the break chances.
  const copy = (e: ClipboardEvent, cut: boolean) => {
    const box = area.current;
    if (!box || !e.clipboardData) return;
    const picked = box.value.slice(box.selectionStart, box.selectionEnd);
    if (!picked.includes(BREAK)) return;
    e.preventDefault();
    e.clipboardData.setData("text/plain", typedRange(picked));
    if (cut) document.execCommand("delete");
  };
  // Whether a text is the one this box last sent to the draft (the player's own), not one from elsewhere.
  const own = (t: string): boolean => t === sent.current;
  // Set while drawing, so the text's own write above already leaves a folded box empty; the box is filled or
  // emptied when that changes.
  const fold = (now: boolean) => {
    folded.current = now;
  };
  const foldSeen = useRef(false);
  useLayoutEffect(() => {
    if (foldSeen.current === folded.current) return;
    foldSeen.current = folded.current;
    show(latest.current);
  });
  return { attach, before, type, flush: settle, copy, own, fold };
}

function RangeBox({ seat, name, place, text, board, note, other, onText, onMove, onFiles }: BoxProps) {
  const box = useTypedRange(text, onText);
  const stats = useMemo(() => boxStats(text, board, seat), [text, board, seat]);
  const lines = useMemo(() => readBackLines(text, stats, note), [text, stats, note]);
  const head = rangeHead(text, stats);
  // The text the player asked to see although it is long, then as they edit it; a long text from elsewhere is folded
  // again.
  const [shownAnyway, setShownAnyway] = useState<string | null>(null);
  const edited = shownAnyway !== null && shownAnyway !== text && box.own(text);
  const folded = text.length > MOST_SHOWN_CHARS && shownAnyway !== text && !edited;
  box.fold(folded);
  useEffect(() => {
    if (edited) setShownAnyway(text);
    // A text from elsewhere replaced the one shown: that one is let go.
    else if (shownAnyway !== null && shownAnyway !== text) setShownAnyway(null);
  }, [text]);
  const [dragging, setDragging] = useState(false);
  const [copied, setCopied] = useState<"copied" | "blocked" | null>(null);
  const [pattern, setPattern] = useState("");
  const [weight, setWeight] = useState(100);
  const [built, setBuilt] = useState<{ text: string; error: boolean } | null>(null);
  const file = useRef<HTMLInputElement>(null);
  const id = `setup-range-${seat}`;
  const empty = text === "";

  const add = () => {
    if (pattern.trim() === "") return;
    const w = Math.min(100, Math.max(1, Math.round(Number.isFinite(weight) ? weight : 100)));
    const r = rangeFromFilter(pattern, board, w);
    if (r.error !== null) {
      setBuilt({ text: r.error, error: true });
      return;
    }
    onText(withEntries(text, r.text));
    setBuilt({ text: `Added ${countText(r.count)} ${r.count === 1 ? "hand" : "hands"} at ${w}%.`, error: false });
    setPattern("");
  };

  return (
    <div class={dragging ? "range-box dragging" : "range-box"}
      onDragOver={(e) => { e.preventDefault(); setDragging(true); }}
      onDragLeave={() => setDragging(false)}
      onDrop={(e) => {
        e.preventDefault();
        setDragging(false);
        const files = [...(e.dataTransfer?.files ?? [])];
        if (files.length) onFiles(files);
      }}>
      <div class="range-head">
        <label for={id}>
          <strong>{name}</strong> <span class="muted range-place" title={place}>{place}</span>
        </label>
        <span class="range-stats">
          {head.kind === "counted" ? (
            <>
              <span class="range-combos">{head.combos} · </span>
              <span class="muted range-count">{head.hands}</span>
            </>
          ) : head.kind === "every" ? (
            <span class="muted range-count">Every hand</span>
          ) : (
            <span class="range-count error">0 hands</span>
          )}
          <HelpMark id="range-formats" />
        </span>
      </div>
      {folded && (
        <p class="hint range-folded">
          {`This range is ${countText(text.length)} characters long, too long to show here without holding up the page. It is solved as it is; Copy all and Save file take it whole.`}{" "}
          <button type="button" onClick={() => setShownAnyway(text)}>Show the text</button>
        </p>
      )}
      <textarea ref={box.attach} id={id} class="mono" rows={3} spellcheck={false} aria-label={`${name} range`} hidden={folded}
        placeholder="AsKhQcTd@100, AdKcJhTc@50 …  Leave empty for every hand."
        onBeforeInput={(e) => box.before(e as InputEvent)} onInput={(e) => box.type(e as InputEvent)} onFocusOut={box.flush}
        onCopy={(e) => box.copy(e, false)} onCut={(e) => box.copy(e, true)} />
      <div class="range-tools">
        <input ref={file} type="file" accept={ACCEPT} hidden onChange={(e) => {
          const input = e.currentTarget as HTMLInputElement;
          const files = [...(input.files ?? [])];
          input.value = "";
          if (files.length) onFiles(files.slice(0, 1));
        }} />
        <button type="button" onClick={() => file.current?.click()}>Load file</button>
        <button type="button" disabled={empty} onClick={() => void copyText(text).then((ok) => {
          setCopied(ok ? "copied" : "blocked");
          if (ok) setTimeout(() => setCopied((c) => (c === "copied" ? null : c)), 1500);
        })}>
          {copied === "copied" ? "Copied" : "Copy all"}
        </button>
        <button type="button" disabled={empty} onClick={() => void saveText(`${name}_range.txt`, text).catch(() => undefined)}>Save file</button>
        <button type="button" disabled={empty} onClick={() => onText("")}>Clear</button>
      </div>
      {copied === "blocked" && <p class="hint muted">Copying was blocked by the browser; use Save file.</p>}
      <form class="range-builder" onSubmit={(e) => { e.preventDefault(); add(); }}>
        <input class="mono" value={pattern} placeholder="Add hands by shape: AA, A:hh, AxKx ds, [T+][T+][T+] …"
          aria-label={`Add hands to the ${name} range by shape`} spellcheck={false}
          onInput={(e) => { setPattern((e.currentTarget as HTMLInputElement).value); setBuilt(null); }} />
        <input type="number" min={1} max={100} step={1} value={weight} aria-label="Weight in per cent" class="builder-weight"
          onInput={(e) => setWeight(Number((e.currentTarget as HTMLInputElement).value))} />
        <span>%</span>
        <button type="submit" disabled={pattern.trim() === ""}>Add</button>
        <HelpMark id="range-builder" />
      </form>
      {built && <p class={built.error ? "error builder-message" : "hint builder-message"}>{built.text}</p>}
      {lines.map((l) => (
        <p key={l.kind} class={l.kind === "refused" ? "error readback" : "hint readback"}>
          {l.text}
          {l.kind === "skipped" && <><code>{l.example}</code>.</>}
          {l.kind === "two" && other && (
            <>
              {" "}
              <button type="button" onClick={() => onMove(l.parts)}>
                Move the second to {other.name}{other.blank ? "" : ", replacing its range"}
              </button>
            </>
          )}
        </p>
      ))}
    </div>
  );
}

function FormatHelp() {
  return (
    <details class="format-help">
      <summary>Accepted range formats</summary>
      <ul>
        <li><code>AsKhQcTd@86</code>: a hand and its weight in per cent, entries separated by commas; what this page exports, and the PPT range export of MonkerSolver.</li>
        <li><code>AsKhQcTd:0.86</code> or <code>AsKhQcTd=0.86</code>: the weight as a fraction.</li>
        <li>Spreadsheet or tab-separated rows such as <code>AsKhQcTd,0.86,1250</code>: the first number after the hand is the weight; headings and further columns are ignored. This is MonkerSolver's CSV export, which keeps the weights that the PPT export rounds to whole per cent.</li>
        <li>A hand on one line and <code>0.86;1250</code> on the next.</li>
        <li><code>AsKhQcTd</code> alone for full weight, also with the cards apart, <code>As Kh Qc Td</code>.</li>
      </ul>
      <p class="hint muted">
        Plain numbers are fractions unless any is above 1, when all are percentages. A hand listed twice keeps its larger weight.
        Hands that use a board card are dropped. Drop a file on a box to load it; both players' files can be dropped at once, and a
        name such as BTN.txt or firsttoact.txt says whose range a file is, else the first goes to the first player.
      </p>
    </details>
  );
}
