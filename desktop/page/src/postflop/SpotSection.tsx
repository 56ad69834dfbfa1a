// The setup's Spot section (a standard preflop history in place of typed pot
// and stacks) and the line about the ranges kept for the draft's situation.
import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { forgetRanges, getKeptRanges, keepRanges, libraryMessage, listKeptRanges, type KeptRanges } from "../core/library";
import { rangeStats } from "../core/rangeStats";
import type { Draft } from "../core/spot";
import { HelpMark } from "../guide/HelpMark";
import { Section } from "./Section";
import {
  bbText,
  openersOf,
  opponentsOf,
  pickSituation,
  readSituationKey,
  POT_KINDS,
  situationFacts,
  situationKey,
  situationOf,
  situationTitle,
  STANDARD_DEPTHS,
  TABLES,
  type PotKind,
  type Situation,
  type Table,
} from "./situations";

export interface SpotSectionProps {
  draft: Draft;
  onDraft: (draft: Draft) => void;
}

/** Picks that wait for their kept ranges; only the latest one may apply them. */
let lookups = 0;

export function SpotSection({ draft, onDraft, children }: SpotSectionProps & { children: ComponentChildren }) {
  const live = useRef(draft);
  live.current = draft;
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);
  const [refused, setRefused] = useState<string | null>(null);
  const situation = situationOf(draft);

  const pick = (change: Partial<Situation>) => {
    const r = pickSituation(live.current, change);
    if ("error" in r) {
      setRefused(r.error);
      return;
    }
    setRefused(null);
    onDraft(r.draft);
    const record = situationOf(r.draft);
    if (!record) return;
    const key = situationKey(record);
    const seq = ++lookups;
    getKeptRanges(key).then(
      (kept) => {
        const now = live.current;
        const still = situationOf(now);
        if (!kept || seq !== lookups || !mounted.current || !still || situationKey(still) !== key) return;
        onDraft({ ...now, ranges: [...kept.ranges, ...now.ranges.slice(2)] });
      },
      () => undefined, // a failed lookup leaves the ranges as they are
    );
  };

  const facts = situation ? situationFacts(situation) : null;
  const depthIsStandard = situation !== null && (STANDARD_DEPTHS as readonly number[]).includes(situation.depth);
  const kind = situation?.pot ?? null;
  return (
    <Section id="spot" help="setup-spot" title="Spot" hint="how the hand got to the flop">
      <div class="field">
      <span class="field-label">Pot</span>
      <div class="segmented" role="group" aria-label="Kind of pot">
        {(Object.keys(POT_KINDS) as PotKind[]).map((k) => (
          <button key={k} type="button" aria-pressed={kind === k} class={kind === k ? "on" : ""} onClick={() => pick({ pot: k })}>
            {POT_KINDS[k].label}
          </button>
        ))}
        <button type="button" aria-pressed={kind === null} class={kind === null ? "on" : ""}
          onClick={() => { setRefused(null); onDraft({ ...live.current, situation: null }); }}>
          Custom
        </button>
      </div>
      </div>
      {situation && (
        <>
          <div class="field-row">
            <div class="field">
              <span class="field-label">Table</span>
              <div class="segmented" role="group" aria-label="Table">
                {(Object.keys(TABLES) as Table[]).map((t) => (
                  <button key={t} type="button" aria-pressed={situation.table === t} class={situation.table === t ? "on" : ""}
                    onClick={() => pick({ table: t })}>
                    {TABLES[t].label}
                  </button>
                ))}
              </div>
            </div>
            <label class="field" for="setup-opener">
              <span class="field-label">Opens</span>
              <select id="setup-opener" aria-label="Who opens" value={situation.opener}
                onChange={(e) => pick({ opener: (e.currentTarget as HTMLSelectElement).value })}>
                {openersOf(situation.table).map((p) => <option key={p} value={p}>{p}</option>)}
              </select>
            </label>
            <label class="field" for="setup-other">
              <span class="field-label">{situation.pot === "3bet" ? "3-bets" : "Calls"}</span>
              <select id="setup-other" aria-label={situation.pot === "3bet" ? "Who 3-bets" : "Who calls"} value={situation.other}
                onChange={(e) => pick({ other: (e.currentTarget as HTMLSelectElement).value })}>
                {opponentsOf(situation.table, situation.opener).map((p) => <option key={p} value={p}>{p}</option>)}
              </select>
            </label>
          </div>
          <div class="field spot-stacks">
            <span class="field-label">Stacks</span>
            <div class="field-row">
              <div class="segmented" role="group" aria-label="Stacks at the start of the hand">
                {STANDARD_DEPTHS.map((d) => (
                  <button key={d} type="button" aria-pressed={situation.depth === d} class={situation.depth === d ? "on" : ""}
                    onClick={() => pick({ depth: d })}>
                    {d} bb
                  </button>
                ))}
              </div>
              <OtherDepth value={depthIsStandard ? null : situation.depth} onDepth={(depth) => pick({ depth })} />
            </div>
          </div>
          <p class={facts && "error" in facts ? "error situation-facts" : "hint situation-facts"}>
            {facts && ("error" in facts
              ? facts.error
              : `${facts.story}: pot ${bbText(facts.pot)} bb, ${bbText(facts.behind)} bb behind. ${facts.names[0]} acts first after the flop, ${facts.names[1]} has position.`)}
          </p>
        </>
      )}
      {refused && <p class="error situation-refused" role="alert">{refused}</p>}
      {situation ? (
        <details class="by-hand">
          <summary>Change pot, stacks or names by hand</summary>
          <p class="hint muted">Changing them makes this a custom spot.</p>
          {children}
        </details>
      ) : (
        children
      )}
    </Section>
  );
}

/** Any other positive depth; empty while one of the offered depths is chosen. */
function OtherDepth({ value, onDepth }: { value: number | null; onDepth: (d: number) => void }) {
  const [text, setText] = useState(value === null ? "" : String(value));
  useEffect(() => {
    setText((t) => (value === null ? "" : Number(t) === value ? t : String(value)));
  }, [value]);
  return (
    <label class="field inline" for="setup-depth">
      <input id="setup-depth" type="number" min={10} step={10} placeholder="other" aria-label="Other stack depth in big blinds"
        value={text}
        onInput={(e) => {
          const t = (e.currentTarget as HTMLInputElement).value;
          setText(t);
          const n = Number(t);
          if (t.trim() !== "" && Number.isFinite(n) && n > 0) onDepth(n);
        }} />
      <span>bb</span>
    </label>
  );
}

export interface KeptRangesProps extends SpotSectionProps {
  /** The Ranges section's message line: where storing and forgetting failures show. */
  onMessage: (text: string | null) => void;
}

/**
 * The line about the ranges kept for the draft's situation, and the folded
 * list of everything kept. Both are read again after every change either makes.
 */
export function KeptRangesPart({ draft, onDraft, onMessage }: KeptRangesProps) {
  const [changes, setChanges] = useState(0);
  const changed = () => setChanges((n) => n + 1);
  return (
    <>
      <KeptRangesLine draft={draft} onDraft={onDraft} onMessage={onMessage} changes={changes} onChanged={changed} />
      <AllKeptRanges draft={draft} onDraft={onDraft} changes={changes} onChanged={changed} />
    </>
  );
}

interface ChangesProps {
  changes: number;
  onChanged: () => void;
}

/** The line about the ranges kept for the draft's situation. */
function KeptRangesLine({ draft, onDraft, onMessage, changes, onChanged }: KeptRangesProps & ChangesProps) {
  const situation = situationOf(draft);
  const key = situation ? situationKey(situation) : null;
  const [kept, setKept] = useState<{ key: string; record: KeptRanges | null } | null>(null);
  useEffect(() => {
    if (key === null) return;
    let live = true;
    getKeptRanges(key).then(
      (record) => live && setKept({ key, record }),
      (e: unknown) => {
        if (!live) return;
        setKept(null);
        onMessage(libraryMessage(e));
      },
    );
    return () => {
      live = false;
    };
  }, [key, changes]);
  if (!situation || key === null) return null;
  const title = situationTitle(situation);
  const record = kept?.key === key ? kept.record : undefined;
  const ranges = [draft.ranges[0] ?? "", draft.ranges[1] ?? ""];
  const keep = () =>
    keepRanges(key, ranges).then(
      () => { onMessage(null); onChanged(); },
      (e: unknown) => onMessage(`The ranges could not be kept: ${libraryMessage(e)}`),
    );
  return (
    <div class="kept-ranges" data-help="kept-ranges">
      {record === undefined ? null : record === null ? (
        <p class="hint">
          No ranges kept for {title} yet.{" "}
          <button type="button" disabled={ranges.every((r) => r.trim() === "")} onClick={() => void keep()}>
            Keep these for this spot
          </button>
          <HelpMark id="kept-ranges" />
        </p>
      ) : record.ranges[0] === ranges[0] && record.ranges[1] === ranges[1] ? (
        <p class="hint">
          These are the ranges kept for {title}.{" "}
          <button type="button" onClick={() => void forgetRanges(key).then(
            () => { onMessage(null); onChanged(); },
            (e: unknown) => onMessage(`The kept ranges could not be forgotten: ${libraryMessage(e)}`),
          )}>
            Forget them
          </button>
          <HelpMark id="kept-ranges" />
        </p>
      ) : (
        <p class="hint">
          Not the ranges kept for {title}.{" "}
          <button type="button" onClick={() => onDraft({ ...draft, ranges: [...record.ranges, ...draft.ranges.slice(2)] })}>Put the kept ones back</button>{" "}
          <button type="button" onClick={() => void keep()}>Keep these instead</button>
          <HelpMark id="kept-ranges" />
        </p>
      )}
    </div>
  );
}

/** "{count} hands" for a kept range text; an empty text stands for every hand. */
export function keptSize(text: string): string {
  if (text.trim() === "") return "every hand";
  const n = rangeStats(text).hands;
  return `${n.toLocaleString("en-US")} ${n === 1 ? "hand" : "hands"}`;
}

/** Every kept record, newest first, with Use, Swap players and Forget. */
function AllKeptRanges({ draft, onDraft, changes, onChanged }: SpotSectionProps & ChangesProps) {
  const [list, setList] = useState<KeptRanges[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [asking, setAsking] = useState<string | null>(null);
  const live = useRef(draft);
  live.current = draft;
  useEffect(() => {
    let current = true;
    listKeptRanges().then(
      (records) => {
        if (!current) return;
        setList(records);
        setFailure(null);
      },
      (e: unknown) => current && setFailure(libraryMessage(e)),
    );
    return () => {
      current = false;
    };
  }, [changes]);
  // Counting a large range is not free: only while the list is shown, once per text.
  const sizes = useMemo(() => new Map<string, string>(), [list]);
  const size = (text: string) => {
    let s = sizes.get(text);
    if (s === undefined) sizes.set(text, (s = keptSize(text)));
    return s;
  };
  const fold = (summary: string, inside: () => ComponentChildren) => (
    <details class="kept-list" open={open} onToggle={(e) => setOpen((e.currentTarget as HTMLDetailsElement).open)}>
      <summary>{summary}</summary>
      {open && inside()}
    </details>
  );
  // The failure takes the list's place inside the fold, so that the saved-spots
  // panel's alert about the same database is not repeated above the boxes.
  if (failure !== null) return fold(list ? `All kept ranges (${list.length})` : "All kept ranges", () => (
    <p class="error kept-list-error" role="alert">{failure}</p>
  ));
  if (!list || list.length === 0) return null;
  const own = situationOf(draft);
  const ownKey = own ? situationKey(own) : null;
  const act = (work: Promise<unknown>) =>
    work.then(
      () => { setAsking(null); onChanged(); },
      (e: unknown) => setFailure(libraryMessage(e)),
    );
  const use = (record: KeptRanges, situation: Situation) => {
    const r = pickSituation(live.current, situation);
    if ("error" in r) {
      setFailure(r.error);
      return;
    }
    onDraft({ ...r.draft, ranges: [...record.ranges, ...r.draft.ranges.slice(2)] });
  };
  return fold(`All kept ranges (${list.length})`, () => (
        <ul>
          {list.map((record) => {
            const situation = readSituationKey(record.key);
            const facts = situation ? situationFacts(situation) : null;
            const names = facts && !("error" in facts) ? facts.names : ["First to act", "Second to act"];
            return (
              <li key={record.key}>
                <span class="kept-title">{situation ? situationTitle(situation) : record.key}{record.key === ownKey ? " · this spot" : ""}</span>
                <span class="hint">{` ${names[0]}: ${size(record.ranges[0])} · ${names[1]}: ${size(record.ranges[1])} `}</span>
                {situation && (
                  <button type="button" title="Pick this spot in setup, with these ranges" onClick={() => use(record, situation)}>Use</button>
                )}{" "}
                <button type="button" title="Give each player the other's range, for ranges kept the wrong way round"
                  onClick={() => void act(keepRanges(record.key, [record.ranges[1], record.ranges[0]]))}>
                  Swap players
                </button>{" "}
                {asking === record.key ? (
                  <>
                    Forget them?{" "}
                    <button type="button" onClick={() => void act(forgetRanges(record.key))}>Forget</button>{" "}
                    <button type="button" onClick={() => setAsking(null)}>Keep</button>
                  </>
                ) : (
                  <button type="button" onClick={() => setAsking(record.key)}>Forget…</button>
                )}
              </li>
            );
          })}
        </ul>
  ));
}
