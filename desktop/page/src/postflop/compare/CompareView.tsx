// The solve on screen beside the baseline at the point on screen: the
// ranges' values, how the range plays, kinds of hand and the hands that moved
// most; keeping and clearing the baseline, the turn pair and the rounding.
import { useMemo, useState } from "preact/hooks";
import { HandCards } from "../../core/CardFace";
import { groupingOn } from "../../core/handClasses";
import type { EvFormatter } from "../../core/formats";
import { HelpMark } from "../../guide/HelpMark";
import { Busy } from "../../shell/Busy";
import type { NodeRecord } from "../../solver/protocol";
import { actionInfos, handMask, readMeta, type ActionInfo, type NodeMeta } from "../node";
import { GroupingSwitch, SeatSwitch, useGrouping, useSeat } from "../StudyParts";
import type { StudyViewProps } from "../views";
import {
  changedHands,
  changedHandsText,
  changeText,
  classRows,
  combosChange,
  differentBoardsText,
  matchActions,
  matchHands,
  playTitle,
  rangePlay,
  ROUNDINGS,
  sameDecision,
  valuesHere,
  wholePercent,
  type HandRanking,
  type Side,
  type Units,
} from "./compare";
import type { CompareData } from "./useCompare";

export function CompareView(p: StudyViewProps) {
  const c = p.compare;
  if (!c) return null;
  const busy = c.busy !== null;
  const head = (
    <>
      <SourceButtons c={c} />
      {c.busy && <Busy text={c.busy} />}
      {c.error && <p class="error" role="alert">{c.error}</p>}
      {c.turnPair && <TurnPairPanel c={c} />}
      {c.onRound && <RoundingPanel c={c} busy={busy} />}
    </>
  );
  if (!c.baseline)
    return (
      <div class="compare-view study-panel">
        <section class="panel compare-intro">
          <h3>Compare two solutions</h3>
          <p>
            Keep this solve as a baseline, then change something, such as a lock or the bet sizes, and solve again. This view then shows, at
            every point in the hand, how the play and the values moved: for the whole range, by kind of hand and hand by hand.
          </p>
          <p class="muted">A saved solve of the same board can be the baseline too.</p>
          {head}
        </section>
      </div>
    );
  return (
    <div class="compare-view study-panel">
      <section class="panel compare-head">
        <p>Comparing with <b>{c.baseline.label}</b></p>
        {head}
      </section>
      <CompareBody p={p} c={c} />
    </div>
  );
}

function SourceButtons({ c }: { c: CompareData }) {
  const busy = c.busy !== null;
  return (
    <div class="compare-sources">
      <button type="button" disabled={busy} onClick={c.onKeep}>
        {c.baseline ? "Keep this solve instead" : "Keep this solve as the baseline"}
      </button>
      <button type="button" disabled={busy} onClick={c.onOpenSaved}>Compare with a saved solve…</button>
      {c.baseline && <button type="button" class="link" disabled={busy} onClick={c.onClear}>Clear the baseline</button>}
    </div>
  );
}

function TurnPairPanel({ c }: { c: CompareData }) {
  const t = c.turnPair;
  if (!t) return null;
  const busy = t.busy || c.busy !== null;
  return (
    <div class="compare-turn">
      <h4>What the buckets cost <HelpMark id="compare-turn" /></h4>
      <p class="muted">
        Set this exact solve beside the same turn in the flop solve of {t.flopBoard}, which groups hands into buckets and samples boards: here,
        with the flop solve as the baseline, or back in the flop solve, with this turn as the baseline.
      </p>
      {t.blocked ? (
        <p class="hint">{t.blocked}</p>
      ) : (
        <div class="compare-sources">
          <button type="button" disabled={busy} onClick={t.onCompare}>Compare with the flop solve</button>
          <button type="button" disabled={busy} onClick={t.onBack}>Back to the flop solve, comparing with this turn</button>
        </div>
      )}
    </div>
  );
}

function RoundingPanel({ c, busy }: { c: CompareData; busy: boolean }) {
  const [units, setUnits] = useState<Units>(4);
  const round = c.onRound;
  if (!round) return null;
  return (
    <div class="compare-rounding">
      <h4>The cost of rounding <HelpMark id="compare-rounding" /></h4>
      <p>
        Round every hand's play here to{" "}
        <select aria-label="Round to" value={units} onChange={(e) => setUnits(Number((e.currentTarget as HTMLSelectElement).value) as Units)}>
          {ROUNDINGS.map((r) => <option key={r.units} value={r.units}>{r.label}</option>)}
        </select>{" "}
        and lock it, after keeping this solve as the baseline. Solving on, {c.threePlayers ? "the other players adapt" : "the other player adapts"}, and
        the values here show what the rounding costs.
      </p>
      <button type="button" disabled={busy} onClick={() => round(units)}>Round, lock and solve on</button>
    </div>
  );
}

function CompareBody({ p, c }: { p: StudyViewProps; c: CompareData }) {
  const baseline = c.baseline;
  if (!baseline) return null;
  if (baseline.against !== c.board)
    return (
      <section class="panel compare-boards">
        <h3>Different boards</h3>
        <p>{differentBoardsText(baseline.board, c.board)}</p>
      </section>
    );
  const view = c.view;
  if (!view && !c.viewError) return <Busy text="Reading the baseline at this point…" />;
  if (!view || view.data === null)
    return (
      <section class="panel compare-missing">
        <h3>Not in the baseline</h3>
        <p>{view && view.data === null ? view.reason : c.viewError}</p>
      </section>
    );
  return <Sections p={p} baseNode={view.data} baseHands={baseline.hands} />;
}

/** The hand masks with the filter on one side of the comparison. */
function sideOf(node: NodeRecord, meta: NodeMeta, hands: Uint8Array[], test: StudyViewProps["test"]): Side {
  return { node, meta, hands, masks: node.reach.map((_, s) => handMask(node, s, hands[s] ?? new Uint8Array(0), test, meta)) };
}

function Sections({ p, baseNode, baseHands }: { p: StudyViewProps; baseNode: NodeRecord; baseHands: Uint8Array[] }) {
  const [picked, setSeat] = useSeat(p);
  const [asked, setGrouping] = useGrouping(p);
  const [ranking, setRanking] = useState<HandRanking>("play");
  const baseMeta = useMemo(() => readMeta(baseNode.meta), [baseNode]);
  const now = useMemo(() => sideOf(p.node, p.meta, p.built.hands, p.test), [p.node, p.meta, p.built, p.test]);
  const base = useMemo(() => sideOf(baseNode, baseMeta, baseHands, p.test), [baseNode, baseMeta, baseHands, p.test]);
  const same = sameDecision(p.meta, baseMeta);
  const seat = same ? p.meta.player : picked;
  const infos = useMemo(() => actionInfos(p.meta), [p.meta]);
  const baseInfos = useMemo(() => actionInfos(baseMeta), [baseMeta]);
  const match = useMemo(() => (same ? matchActions(p.meta, baseMeta) : null), [same, p.meta, baseMeta]);
  const handMatch = useMemo(() => matchHands(p.built.hands[seat] ?? new Uint8Array(0), baseHands[seat] ?? new Uint8Array(0)), [p.built, baseHands, seat]);
  const name = p.names[seat] ?? `Player ${seat + 1}`;
  const grouping = groupingOn(asked, p.meta.board.length);
  const players = Math.min(p.node.reach.length, baseNode.reach.length);
  return (
    <>
      {!same && (
        <div class="view-head">
          <p class="note muted">Not the same decision on both sides: the shown player's range is compared.</p>
          <SeatSwitch names={p.names} seats={players} shown={seat} onSeat={setSeat} />
        </div>
      )}
      <ValuesPanel now={now} base={base} names={p.names} ev={p.ev} />
      {same && match && <PlayPanel now={now} base={base} infos={infos} baseInfos={baseInfos} match={match} name={name} />}
      <ClassesPanel now={now} base={base} seat={seat} name={name} grouping={grouping} onGrouping={setGrouping} match={match} infos={infos} ev={p.ev} />
      <HandsPanel now={now} base={base} seat={seat} handMatch={handMatch} match={match} infos={infos} ev={p.ev}
        ranking={same ? ranking : "value"} onRanking={same ? setRanking : null} />
    </>
  );
}

function Change({ value, ev }: { value: number; ev: EvFormatter }) {
  const t = changeText(value, ev);
  return <td class={t.tone ? `num ${t.tone}` : "num"}>{t.text}</td>;
}

function ValuesPanel({ now, base, names, ev }: { now: Side; base: Side; names: string[]; ev: EvFormatter }) {
  const rows = valuesHere(now, base);
  return (
    <section class="panel compare-values" aria-label="Values here">
      <h3>Values here <HelpMark id="compare-values" /></h3>
      <p class="muted">Each range's value at this point, in the baseline and now.</p>
      <table class="class-table">
        <thead><tr><th>Player</th><th class="num">Baseline</th><th class="num">Now</th><th class="num">Change</th></tr></thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.player}>
              <td>{names[r.player] ?? `Player ${r.player + 1}`}</td>
              <td class="num">{ev.format(r.base)}</td>
              <td class="num">{ev.format(r.now)}</td>
              <Change value={r.change} ev={ev} />
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

function PlayPanel({ now, base, infos, baseInfos, match, name }: {
  now: Side; base: Side; infos: ActionInfo[]; baseInfos: ActionInfo[]; match: ReturnType<typeof matchActions>; name: string;
}) {
  const rows = rangePlay(now, base, infos, baseInfos, match);
  return (
    <section class="panel compare-play" aria-label={`How ${name} plays`}>
      <h3>How {name} plays <HelpMark id="compare-play" /></h3>
      <p class="muted">How often the range takes each action, in the baseline and now, in points.</p>
      <table class="class-table">
        <thead><tr><th>Action</th><th class="num">Baseline</th><th class="num">Now</th><th class="num">Change</th></tr></thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={i}>
              <td><span class="swatch" style={{ background: r.color }} aria-hidden="true" /> {r.label}</td>
              <td class="num">{r.base === null ? "not there" : wholePercent(r.base)}</td>
              <td class="num">{r.now === null ? "not there" : wholePercent(r.now)}</td>
              <td class="num">{r.change}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

/** Two bars of action colours, the baseline's above. */
function PlayBars({ infos, then, now }: { infos: ActionInfo[]; then: number[]; now: number[] }) {
  const bar = (shares: number[]) => (
    <span class="play-bar" aria-hidden="true">
      {infos.map((a, i) => ((shares[i] ?? 0) > 0.001 ? <span key={a.index} style={{ width: `${100 * (shares[i] ?? 0)}%`, background: a.color }} /> : null))}
    </span>
  );
  return (
    <span class="compare-bars" title={playTitle(infos, then, now)}>
      {bar(then)}
      {bar(now)}
    </span>
  );
}

function ClassesPanel({ now, base, seat, name, grouping, onGrouping, match, infos, ev }: {
  now: Side; base: Side; seat: number; name: string; grouping: ReturnType<typeof groupingOn>; onGrouping: (g: ReturnType<typeof groupingOn>) => void;
  match: ReturnType<typeof matchActions> | null; infos: ActionInfo[]; ev: EvFormatter;
}) {
  const rows = useMemo(() => classRows(now, base, seat, grouping, match), [now, base, seat, grouping, match]);
  return (
    <section class="panel compare-classes" aria-label="By kind of hand">
      <h3>By kind of hand <HelpMark id="compare-classes" /></h3>
      <div class="view-head">
        <GroupingSwitch grouping={grouping} boardSize={now.meta.board.length} onGrouping={onGrouping} />
        <p class="note muted">
          {match
            ? `How each kind of hand in ${name}'s range plays, the baseline's bar above, now below, and what it is worth.`
            : `${name}'s range by kind of hand, in the baseline and now, and what each is worth.`}
        </p>
      </div>
      <table class="class-table">
        <thead>
          <tr><th>Hand</th><th class="num">Combos then → now</th>{match && <th>Play then / now</th>}<th class="num">Value then → now</th><th class="num">Change</th></tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id} title={r.hint}>
              <td>{r.label}</td>
              <td class="num">{combosChange(r.combosBase, r.combosNow)}</td>
              {match && <td><PlayBars infos={infos} then={r.playBase ?? []} now={r.playNow ?? []} /></td>}
              <td class="num">{ev.format(r.valueBase)} → {ev.format(r.valueNow)}</td>
              <Change value={r.valueNow - r.valueBase} ev={ev} />
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

function HandsPanel({ now, base, seat, handMatch, match, infos, ev, ranking, onRanking }: {
  now: Side; base: Side; seat: number; handMatch: Int32Array; match: ReturnType<typeof matchActions> | null; infos: ActionInfo[];
  ev: EvFormatter; ranking: HandRanking; onRanking: ((r: HandRanking) => void) | null;
}) {
  const changed = useMemo(() => changedHands(now, base, seat, handMatch, match, ranking), [now, base, seat, handMatch, match, ranking]);
  const hands = now.hands[seat] ?? new Uint8Array(0);
  return (
    <section class="panel compare-hands" aria-label="Hands that changed most">
      <h3>Hands that changed most <HelpMark id="compare-hands" /></h3>
      <div class="view-head">
        <p class="note muted">{changedHandsText(Math.min(40, changed.total), changed.total, ranking)}</p>
        {onRanking && (
          <div class="segmented" role="group" aria-label="Rank hands by">
            {(["play", "value"] as const).map((r) => (
              <button key={r} type="button" aria-pressed={ranking === r} class={ranking === r ? "on" : ""} onClick={() => onRanking(r)}>
                {r === "play" ? "Play" : "Value"}
              </button>
            ))}
          </div>
        )}
      </div>
      <table class="class-table">
        <thead>
          <tr><th>Hand</th>{match && <th>Play then / now</th>}{match && <th class="num">Moved</th>}<th class="num">Value then → now</th><th class="num">Change</th></tr>
        </thead>
        <tbody>
          {changed.rows.map((r) => (
            <tr key={r.hand}>
              <td><HandCards hands={hands} index={r.hand} /></td>
              {match && <td><PlayBars infos={infos} then={r.playBase ?? []} now={r.playNow ?? []} /></td>}
              {match && <td class="num">{wholePercent(r.moved)}</td>}
              <td class="num">{ev.format(r.valueBase)} → {ev.format(r.valueNow)}</td>
              <Change value={r.valueNow - r.valueBase} ev={ev} />
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

