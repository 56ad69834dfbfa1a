import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { HandCards } from "../core/CardFace";
import { cardsText } from "../core/cards";
import { combosFormat, fixedText, percentText, type EvFormatter } from "../core/formats";
import { copyText, saveText } from "../transport/save";
import { VirtualList } from "../shell/VirtualList";
import type { NodeRecord } from "../solver/protocol";
import { actionWeight, cleanName, exportName, nodeTable, rangeText } from "./export";
import { ForumMenu } from "./ForumMenu";
import { lineText, shareFilter, shareRecord } from "./share";
import { SeatSwitch, useSeat } from "./StudyParts";
import { actionInfos, handMask, handOrder, rangeFrequencies, rangeOrder, rangeValue, type ActionInfo, type SortKey } from "./node";
import type { StudyViewProps } from "./views";

const ROW_PX = 30;
const COPIED_MS = 1500;
const BLOCKED = "The browser blocked copying. Use the download button beside it instead.";

export const SORTS: { key: SortKey; label: string }[] = [
  { key: "frequency", label: "Probability" },
  { key: "ev", label: "EV" },
  { key: "weight", label: "Weight" },
  { key: "strength", label: "Hand strength" },
];

type Outcome = "copied" | "blocked" | null;

/** One list of hands per action of the shown seat, or that seat's whole range where it does not act. */
export function HandsView(p: StudyViewProps) {
  const { node, meta, built, names } = p;
  const [sort, setSort] = useState<SortKey>("frequency");
  const [shown, setShown, setLocalSeat] = useSeat(p);
  const [copy, setCopy] = useState<{ outcome: Outcome; column: number }>({ outcome: null, column: -1 });
  const [saveError, setSaveError] = useState<string | null>(null);
  const pathKey = p.path.join(",");
  // Every move along the line returns to the actor's range.
  useEffect(() => setLocalSeat(null), [pathKey]);

  const decision = meta.kind === "decision";
  const actor = meta.player;
  const acting = decision && shown === actor;
  const infos = useMemo(() => actionInfos(meta), [meta]);
  const hands = built.hands[shown];
  const mask = useMemo(() => handMask(node, shown, hands, p.test, meta), [node, shown, hands, p.test, meta]);
  const frequencies = useMemo(() => (acting ? rangeFrequencies(node, shown, infos.length, mask) : null), [acting, node, shown, infos, mask]);
  const orders = useMemo(
    () => (acting ? infos.map((a) => handOrder(node, shown, mask, a.index, sort)) : [rangeOrder(node, shown, mask, sort)]),
    [acting, infos, node, shown, mask, sort],
  );
  const value = useMemo(() => (acting ? null : rangeValue(node, shown, mask)), [acting, node, shown, mask]);
  const seat = names[shown] ?? `Player ${shown + 1}`;
  const base = exportName(cardsText(meta.board), p.trail, names);
  const resetKey = `${p.filter}|${p.narrowing ?? ""}|${sort}|${pathKey}|${shown}`;
  const empty = p.test ? "No hands match the filter" : "No hands";

  const copied = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => { if (copied.current) clearTimeout(copied.current); }, []);
  const copyColumn = async (column: number, text: string) => {
    if (await copyText(text)) {
      setCopy({ outcome: "copied", column });
      if (copied.current) clearTimeout(copied.current);
      copied.current = setTimeout(() => setCopy((c) => (c.outcome === "copied" ? { outcome: null, column: -1 } : c)), COPIED_MS);
    } else setCopy({ outcome: "blocked", column });
  };
  const save = (name: string, text: string, type?: string) => {
    setSaveError(null);
    saveText(name, text, type)
      .then((written) => written !== null && p.onSaved?.(written))
      .catch((e: unknown) => setSaveError(`The file could not be saved: ${e instanceof Error ? e.message : String(e)}`));
  };
  const columnText = (action: number | null) =>
    rangeText(hands, action === null ? (h) => node.reach[shown][h] ?? 0 : actionWeight(node, shown, action), node.reach[shown].length);

  return (
    <div class="hands-view">
      <div class="hands-head">
        {acting && frequencies ? (
          <div class="frequency-bar" role="img" aria-label="Overall action frequencies">
            {infos.map((a, i) => {
              const f = frequencies.actions[i]?.frequency ?? 0;
              if (!(f > 0.001)) return null;
              return (
                <span key={a.index} class="segment" style={{ width: `${100 * f}%`, background: a.color }} title={`${a.label} ${percentText(f)}`}>
                  {f > 0.07 ? percentText(f, 0) : ""}
                </span>
              );
            })}
          </div>
        ) : (
          <p class="range-note">
            {decision ? `${names[actor] ?? ""} is acting. ` : ""}This is the range {seat} holds at this point.
          </p>
        )}
        <SeatSwitch names={names} seats={node.reach.length} shown={shown} onSeat={setShown} />
        <label class="sort">
          Sort{" "}
          <select value={sort} onChange={(e) => setSort((e.currentTarget as HTMLSelectElement).value as SortKey)}>
            {SORTS.map((o) => (
              <option key={o.key} value={o.key}>{o.label}</option>
            ))}
          </select>
        </label>
        {acting && (
          <ForumMenu record={() => shareRecord(node, meta, hands, infos, mask, lineText(p.trail, names), seat, shareFilter(p.filter, p.narrowing ?? ""))}
            pictureName={`${base}.png`} />
        )}
        <button type="button" title="Every hand at this point with its weight, frequencies and EV, as a spreadsheet"
          onClick={() => save(`${base}_${cleanName(seat)}.csv`, nodeTable(node, hands, shown, infos, acting), "text/csv")}>
          Export strategy
        </button>
      </div>
      {copy.outcome === "blocked" && <p class="error" role="alert">{BLOCKED}</p>}
      {saveError && <p class="error" role="alert">{saveError}</p>}
      <div class="hand-columns">
        {acting && frequencies
          ? infos.map((a, i) => (
              <ActionColumn key={a.index} info={a} order={orders[i] ?? new Int32Array()} node={node} hands={hands} actor={shown}
                frequency={frequencies.actions[i]?.frequency ?? 0} combos={frequencies.actions[i]?.combos ?? 0} ev={p.ev}
                resetKey={resetKey} empty={empty} copied={copy.outcome === "copied" && copy.column === i} onPlay={p.onPlay}
                onCopy={() => void copyColumn(i, columnText(a.index))}
                onSave={() => save(`${base}_${cleanName(seat)}_${cleanName(a.label)}.txt`, columnText(a.index))} />
            ))
          : (
            <RangeColumn seat={seat} order={orders[0] ?? new Int32Array()} node={node} hands={hands} player={shown} ev={p.ev}
              combos={value?.combos ?? 0} value={value?.ev ?? 0} resetKey={resetKey} empty={empty}
              copied={copy.outcome === "copied" && copy.column === -2}
              onCopy={() => void copyColumn(-2, columnText(null))}
              onSave={() => save(`${base}_${cleanName(seat)}_range.txt`, columnText(null))} />
          )}
      </div>
    </div>
  );
}

interface ColumnButtons {
  copied: boolean;
  onCopy: () => void;
  onSave: () => void;
}

function CopySave({ copied, onCopy, onSave, what }: ColumnButtons & { what: string }) {
  return (
    <span class="column-buttons">
      <button type="button" class="icon copy" title={`Copy ${what}`} aria-label={`Copy ${what}`} onClick={onCopy}>
        {copied ? "✓" : (
          <svg width="14" height="14" viewBox="0 0 14 14" fill="none" stroke="currentColor" stroke-width="1.4" aria-hidden="true">
            <rect x="4.5" y="4.5" width="8" height="8" rx="1.5" />
            <path d="M9.5 2.5v-.5a1 1 0 0 0-1-1h-6a1 1 0 0 0-1 1v6a1 1 0 0 0 1 1h.5" />
          </svg>
        )}
      </button>
      <button type="button" class="icon download" title={`Download ${what}`} aria-label={`Download ${what}`} onClick={onSave}>
        ↓
      </button>
    </span>
  );
}

function ActionColumn(props: ColumnButtons & {
  info: ActionInfo; order: Int32Array; node: NodeRecord; hands: Uint8Array; actor: number; frequency: number; combos: number;
  ev: EvFormatter; resetKey: string; empty: string; onPlay: (action: number) => void;
}) {
  const { info, order, node, hands, actor, ev } = props;
  const n = node.reach[actor].length;
  const row = info.index * n;
  return (
    <section class="hand-column" style={{ "--column": info.color }} aria-label={info.label}>
      <header>
        <button type="button" class="follow" title={`Follow ${info.label}`} onClick={() => props.onPlay(info.index)}>
          <strong>{info.label}</strong>
          {info.size !== "" && <span class="muted"> {info.size}</span>} →
        </button>
        <CopySave copied={props.copied} onCopy={props.onCopy} onSave={props.onSave} what="the range that takes this action" />
        <div class="column-figures">
          <span class="column-frequency">{percentText(props.frequency)}</span>{" "}
          <span class="muted">{combosFormat(props.combos)} combos</span>
        </div>
      </header>
      <div class="hand-row labels" aria-hidden="true"><span>Hand</span><span>Freq</span><span>EV</span><span>Weight</span></div>
      {order.length === 0 ? (
        <p class="muted empty">{props.empty}</p>
      ) : (
        <VirtualList count={order.length} rowHeight={ROW_PX} resetKey={props.resetKey} label={`Hands that ${info.label.toLowerCase()}`}
          render={(i) => {
            const h = order[i] ?? 0;
            const s = node.strategy[row + h] ?? 0;
            const locked = node.lockedHands[h] === 1;
            const reach = node.reach[actor][h] ?? 0;
            return (
              <div class={locked ? "hand-row locked" : "hand-row"} role="listitem"
                title={`${cardsText(Array.from(hands.subarray(4 * h, 4 * h + 4)))} · in range ${Math.floor(reach * 100 + 0.5)}%${locked ? " · locked" : ""}`}>
                <HandCards hands={hands} index={h} />
                <span class="freq"><span class="freq-bar" style={{ width: `${100 * s}%` }} />{fixedText(100 * s, 1)}%</span>
                <span class="num">{ev.format(node.actionEv[row + h] ?? NaN)}</span>
                <span class="num">{fixedText(reach, 2)}</span>
              </div>
            );
          }} />
      )}
    </section>
  );
}

function RangeColumn(props: ColumnButtons & {
  seat: string; order: Int32Array; node: NodeRecord; hands: Uint8Array; player: number; ev: EvFormatter; combos: number; value: number;
  resetKey: string; empty: string;
}) {
  const { order, node, hands, player, ev } = props;
  return (
    <section class="hand-column range" aria-label={`${props.seat} range`}>
      <header>
        <strong>{props.seat} range</strong>
        <CopySave copied={props.copied} onCopy={props.onCopy} onSave={props.onSave} what="this range" />
        <div class="column-figures muted">
          {combosFormat(props.combos)} combos · avg EV {ev.format(props.value)}{ev.unit === "pot" ? " of pot" : " mchip"}
        </div>
      </header>
      <div class="hand-row labels three" aria-hidden="true"><span>Hand</span><span>EV</span><span>Weight</span></div>
      {order.length === 0 ? (
        <p class="muted empty">{props.empty}</p>
      ) : (
        <VirtualList count={order.length} rowHeight={ROW_PX} resetKey={props.resetKey} label={`${props.seat} range`}
          render={(i) => {
            const h = order[i] ?? 0;
            return (
              <div class="hand-row three" role="listitem">
                <HandCards hands={hands} index={h} />
                <span class="num">{ev.format(node.ev[player][h] ?? NaN)}</span>
                <span class="num">{fixedText(node.reach[player][h] ?? 0, 2)}</span>
              </div>
            );
          }} />
      )}
    </section>
  );
}
