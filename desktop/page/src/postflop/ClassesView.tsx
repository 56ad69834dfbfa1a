import { useMemo } from "preact/hooks";
import { classList, classTable, groupingOn } from "../core/handClasses";
import { combosFormat, percentText } from "../core/formats";
import { actionInfos, handMask, type ActionInfo } from "./node";
import { classSums } from "./study";
import { GroupingSwitch, SeatSwitch, useGrouping, useSeat } from "./StudyParts";
import type { StudyViewProps } from "./views";

/** Least share of a class for an action's segment in its bar. */
const LEAST_SEGMENT = 0.001;

/** The shown seat's range folded into kinds of hand: combos, share, play and value per class. */
export function ClassesView(p: StudyViewProps) {
  const { node, meta, built, names } = p;
  const [shown, setShown] = useSeat(p);
  const [asked, setGrouping] = useGrouping(p);
  const grouping = groupingOn(asked, meta.board.length);
  const infos = useMemo(() => actionInfos(meta), [meta]);
  const acting = meta.kind === "decision" && meta.player === shown;
  const hands = built.hands[shown];
  const mask = useMemo(() => handMask(node, shown, hands, p.test, meta), [node, shown, hands, p.test, meta]);
  const classes = useMemo(() => classList(hands, meta.board, node.score[shown], grouping), [hands, meta.board, node, shown, grouping]);
  const table = classTable(grouping);
  const sums = useMemo(() => classSums(node, shown, mask, classes, table.length, acting ? infos.length : 0), [node, shown, mask, classes, table, acting, infos]);
  const seat = names[shown] ?? `Player ${shown + 1}`;
  const rows = table.map((c, id) => ({ ...c, id })).filter((c) => (sums.combos[c.id] ?? 0) > 0);

  return (
    <div class="classes-view study-panel">
      <div class="view-head">
        <GroupingSwitch grouping={grouping} boardSize={meta.board.length} onGrouping={setGrouping} />
        <p class="note muted">
          {acting ? `How ${seat} plays each kind of hand here. Click a row to see its hands.` : `The range ${seat} holds here, by kind of hand. Click a row to see its hands.`}
        </p>
        <SeatSwitch names={names} seats={node.reach.length} shown={shown} onSeat={setShown} />
      </div>
      {rows.length === 0 ? (
        <p class="muted empty">No hands match the filter</p>
      ) : (
        <table class="class-table">
          <thead>
            <tr><th>Hand</th><th class="num">Combos</th><th class="num">Of range</th>{acting && <th>Plays</th>}<th class="num">EV</th></tr>
          </thead>
          <tbody>
            {rows.map((c) => {
              const combos = sums.combos[c.id] ?? 0;
              const weight = sums.weight[c.id] ?? 0;
              const pick = () => p.onPickClass?.(c.id, "classes");
              return (
                <tr key={c.id} class="pickable" tabIndex={0} title={`${c.label}: ${c.hint}`} onClick={pick}
                  onKeyDown={(e) => { if (e.key === "Enter") pick(); }}>
                  <td>{c.label}</td>
                  <td class="num">{combosFormat(combos)}</td>
                  <td class="num">{percentText(sums.total > 0 ? combos / sums.total : 0)}</td>
                  {acting && <td><PlayBar infos={infos} shares={infos.map((_, a) => (combos > 0 ? (sums.plays[c.id * infos.length + a] ?? 0) / combos : 0))} /></td>}
                  <td class="num">{weight > 0 ? p.ev.format((sums.value[c.id] ?? 0) / weight) : "–"}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}

/** A bar of action colours, one segment per action used, with every action's whole per cent beside it. */
export function PlayBar({ infos, shares }: { infos: ActionInfo[]; shares: number[] }) {
  return (
    <span class="play">
      <span class="play-bar" aria-hidden="true">
        {infos.map((a, i) => ((shares[i] ?? 0) > LEAST_SEGMENT ? <span key={a.index} style={{ width: `${100 * (shares[i] ?? 0)}%`, background: a.color }} /> : null))}
      </span>
      <span class="play-text">
        {infos.map((a, i) => (
          <span key={a.index}>{a.label} {percentText(shares[i] ?? 0, 0)}</span>
        ))}
      </span>
    </span>
  );
}
