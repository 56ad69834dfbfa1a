import { useMemo, useState } from "preact/hooks";
import { CATEGORY_NAMES, cardName, cardsText, cardText, RANKS, SUIT_SYMBOLS } from "../core/cards";
import { classList, classTable, groupingOn, type Grouping } from "../core/handClasses";
import { combosFormat, percentText, pointsText } from "../core/formats";
import { PlayBar } from "./ClassesView";
import { StackedChart } from "./charts";
import { equityText, workingText } from "./GraphsView";
import { actionInfos, handMask, type ActionInfo, type NodeMeta } from "./node";
import {
  binAt, bucketMask, cardSums, cardsRemoved, classSums, defaultBlockerAction, diverging, EQUITY_BUCKETS, equitiesFit, equityBuckets,
  LEAST_CARD_SHARE, PLAYER_COLORS, readHeldCards, seatList, strengthBins, tint, type Equities, type Player, type StrengthBin,
} from "./study";
import { GroupingSwitch, TableToggle, useGrouping } from "./StudyParts";
import type { StudyViewProps } from "./views";
import type { NodeRecord } from "../solver/protocol";

interface Shared {
  node: NodeRecord;
  meta: NodeMeta;
  /** Every seat, two or three. */
  seats: Player[];
  hands: Uint8Array[];
  masks: Uint8Array[];
  names: string[];
  infos: ActionInfo[];
  actor: Player;
  equities: Equities | null;
  waiting: string;
  grouping: Grouping;
}

const seatName = (names: string[], p: number) => names[p] ?? `Player ${p + 1}`;
/** "range" heads-up; with three players each range meets two others. */
const others = (s: Shared) => (s.seats.length > 2 ? "the other ranges" : "the other range");

/** The node in aggregate: play by strength, what each action is made of, equity buckets, blockers and held cards. */
export function BreakdownView(p: StudyViewProps) {
  const { node, meta, built, names } = p;
  const [asked, setGrouping] = useGrouping(p);
  const grouping = groupingOn(asked, meta.board.length);
  const infos = useMemo(() => actionInfos(meta), [meta]);
  const decision = meta.kind === "decision";
  const seats = useMemo(() => seatList(node), [node.reach.length]);
  const actor: Player = decision && meta.player < seats.length ? meta.player : 0;
  const masks = useMemo(() => seats.map((pl) => handMask(node, pl, built.hands[pl]!, p.test, meta)), [node, built, p.test, meta, seats]);
  const equities = equitiesFit(p.equities ?? null, seats.map((pl) => node.reach[pl]!.length)) ? p.equities! : null;
  const s: Shared = {
    node, meta, seats, hands: built.hands, masks, names, infos, actor, equities, waiting: p.equityError ?? workingText(p.equityStep), grouping,
  };
  return (
    <div class="breakdown-view study-panel">
      <p class="note muted">
        {decision
          ? `${seatName(names, actor)} to act. The filter applies to every part.`
          : `Nobody acts here; the equity buckets compare the ${seats.length > 2 ? seats.length : "two"} ranges. Move to a decision for the rest.`}
      </p>
      {decision && <StrengthPanel s={s} />}
      {decision && <MadeOfPanel s={s} onGrouping={setGrouping} onPick={(id) => p.onPickClass?.(id, "breakdown")} />}
      <BucketsPanel s={s} decision={decision} onPick={p.onPickBucket} />
      {decision && <BlockersPanel s={s} onPick={p.onPickCard} />}
      <YourCardsPanel s={s} decision={decision} />
    </div>
  );
}

function Panel({ title, label, children }: { title: string; label?: string; children: preact.ComponentChildren }) {
  return (
    <section class="panel" aria-label={label ?? title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

type Order = "equity" | "made";

/** The strength of a bin's end as text: equity in per cent, or the made-hand category of a score. */
const strengthText = (order: Order, v: number) => (order === "equity" ? equityText(v) : (CATEGORY_NAMES[v >> 20] ?? "–"));

function spanText(order: Order, low: number, high: number) {
  const a = strengthText(order, low);
  const b = strengthText(order, high);
  return a === b ? a : `${a} to ${b}`;
}

const ROW_HEADS = ["Weakest", ...Array.from({ length: 8 }, (_, d) => `${(d + 1) * 10} to ${(d + 2) * 10}%`), "Strongest"];

function StrengthPanel({ s }: { s: Shared }) {
  const [order, setOrder] = useState<Order>("equity");
  const [table, setTable] = useState(false);
  const strength = order === "equity" ? (s.equities?.[s.actor] ?? null) : s.node.score[s.actor];
  const bins = useMemo(
    () => (strength ? strengthBins(s.node, s.actor, s.masks[s.actor]!, strength, s.infos.length) : null),
    [strength, s.node, s.actor, s.masks, s.infos],
  );
  const seat = seatName(s.names, s.actor);
  const last = (b: StrengthBin[]) => b[b.length - 1]!;
  const xLabels = (b: StrengthBin[]) => (t: number) => {
    if (order !== "equity") return [`${t * 100}%`];
    const bin = b[binAt(t)]!;
    const e = t === 0 ? (b[0]?.low ?? NaN) : t === 1 ? last(b).high : (bin.low + bin.high) / 2;
    return [`${t * 100}%`, `eq ${equityText(e)}`];
  };
  return (
    <Panel title="Play by hand strength">
      <p class="muted">
        {seat}'s range from its weakest hand on the left to its strongest on the right, and how often each part takes each action.
        {order === "equity" ? ` Strength is equity against ${others(s)} here.` : " Strength is the hand made now, so draws count as weak."}
      </p>
      <div class="panel-controls">
        <div class="segmented" role="group" aria-label="Order hands by">
          {(["equity", "made"] as const).map((o) => (
            <button key={o} type="button" aria-pressed={order === o} class={order === o ? "on" : ""} onClick={() => setOrder(o)}>
              {o === "equity" ? "Equity" : "Made hand"}
            </button>
          ))}
        </div>
        {bins && bins.length > 0 && <TableToggle table={table} onToggle={() => setTable(!table)} />}
      </div>
      {!bins ? (
        <p class="muted waiting" role="status">{s.waiting}</p>
      ) : bins.length === 0 ? (
        <p class="muted">No hands to plot.</p>
      ) : table ? (
        <table class="chart-table strength-table">
          <thead><tr><th>Share</th><th>Strength</th>{s.infos.map((a) => <th key={a.index} class="num">{a.label}</th>)}</tr></thead>
          <tbody>
            {ROW_HEADS.map((head, r) => {
              const group = bins.slice(4 * r, 4 * r + 4);
              const weight = group.reduce((t, b) => t + b.combos, 0);
              return (
                <tr key={head}>
                  <td>{head}</td>
                  <td>{spanText(order, group[0]!.low, group[group.length - 1]!.high)}</td>
                  {s.infos.map((a, i) => (
                    <td key={a.index} class="num">
                      {percentText(weight > 0 ? group.reduce((t, b) => t + b.combos * (b.frequency[i] ?? 0), 0) / weight : 0, 0)}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
      ) : (
        <StackedChart label={`${seat}'s play by hand strength`} colors={s.infos.map((a) => a.color)} frequencies={bins.map((b) => b.frequency)}
          xLabels={xLabels(bins)}
          readout={(i) => {
            const b = bins[i]!;
            const lowText = strengthText(order, b.low);
            const highText = strengthText(order, b.high);
            return (
              <>
                <span>
                  Stronger than {percentText(b.from, 1)} to {percentText(b.to, 1)} of the range ·{" "}
                  {order === "equity" ? `equity ${lowText}${highText !== lowText ? ` to ${highText}` : ""}` : spanText(order, b.low, b.high)}
                </span>
                {s.infos.map((a, k) => (
                  <span key={a.index} class="readout-item">
                    <span class="swatch" style={{ background: a.color }} /> {a.label} {percentText(b.frequency[k] ?? 0)}
                  </span>
                ))}
              </>
            );
          }} />
      )}
    </Panel>
  );
}

function MadeOfPanel({ s, onGrouping, onPick }: { s: Shared; onGrouping: (g: Grouping) => void; onPick: (id: number) => void }) {
  const hands = s.hands[s.actor]!;
  const classes = useMemo(() => classList(hands, s.meta.board, s.node.score[s.actor], s.grouping), [hands, s.meta.board, s.node, s.actor, s.grouping]);
  const table = classTable(s.grouping);
  const n = s.infos.length;
  const sums = useMemo(() => classSums(s.node, s.actor, s.masks[s.actor]!, classes, table.length, n), [s.node, s.actor, s.masks, classes, table, n]);
  const rows = table.map((c, id) => ({ ...c, id })).filter((c) => (sums.combos[c.id] ?? 0) > 0);
  const share = (id: number, a: number) => ((sums.actionTotal[a] ?? 0) > 0 ? (sums.plays[id * n + a] ?? 0) / sums.actionTotal[a]! : 0);
  const largest = s.infos.map((_, a) => Math.max(0.0001, ...rows.map((c) => share(c.id, a))));
  return (
    <Panel title="What each action is made of">
      <p class="muted">
        Each column splits the combos {seatName(s.names, s.actor)} plays that way into kinds of hand, and adds up to 100%. Compare it with the
        share of the range, on the left. Click a row to see its hands.
      </p>
      <GroupingSwitch grouping={s.grouping} boardSize={s.meta.board.length} onGrouping={onGrouping} />
      {rows.length === 0 ? (
        <p class="muted empty">No hands match the filter</p>
      ) : (
        <table class="class-table made-of">
          <thead>
            <tr>
              <th>Hand</th><th class="num">Of range</th>
              {s.infos.map((a, i) => (
                <th key={a.index} class="num">{a.label}<br /><span class="muted">{combosFormat(sums.actionTotal[i] ?? 0)} combos</span></th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((c) => {
              const combos = sums.combos[c.id] ?? 0;
              return (
                <tr key={c.id} class="pickable" tabIndex={0} title={`${c.label}: ${c.hint}. ${combosFormat(combos)} combos.`}
                  onClick={() => onPick(c.id)} onKeyDown={(e) => { if (e.key === "Enter") onPick(c.id); }}>
                  <td>{c.label}</td>
                  <td class="num">{percentText(sums.total > 0 ? combos / sums.total : 0)}</td>
                  {s.infos.map((a, i) => {
                    const has = (sums.actionTotal[i] ?? 0) > 0;
                    const v = share(c.id, i);
                    return (
                      <td key={a.index} class="num" style={has ? { background: tint(a.color, (0.55 * v) / (largest[i] ?? 1)) } : undefined}>
                        {has ? percentText(v) : "–"}
                      </td>
                    );
                  })}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </Panel>
  );
}

function BucketsPanel({ s, decision, onPick }: { s: Shared; decision: boolean; onPick?: (player: Player, bucket: number, mask: Uint8Array) => void }) {
  const eq = s.equities;
  const buckets = useMemo(
    () => (eq ? s.seats.map((pl) => equityBuckets(s.node, pl, s.masks[pl]!, eq[pl]!, decision && pl === s.actor ? s.infos.length : null)) : null),
    [eq, s.node, s.seats, s.masks, decision, s.actor, s.infos],
  );
  const largest = Math.max(0.0001, ...(buckets ?? []).flatMap((b) => b.share));
  const actorName = seatName(s.names, s.actor);
  return (
    <Panel title="Equity buckets">
      <p class="muted">
        Share of each range by equity against {others(s)} here. The top rows show who has more of the nuts. Click a bar to see its hands.
      </p>
      <div class="legend">
        {s.seats.map((pl) => (
          <span key={pl} class="legend-item">
            <span class="swatch" style={{ background: PLAYER_COLORS[pl] }} /> {seatName(s.names, pl)}{" "}
            {buckets ? `${combosFormat(buckets[pl]!.total)} combos` : ""}
          </span>
        ))}
      </div>
      {decision && <p class="muted">The bars at the right show how {actorName}, to act, plays each bucket.</p>}
      {!buckets && <p class="muted waiting" role="status">{s.waiting}</p>}
      <div class="buckets">
        {EQUITY_BUCKETS.map((bucket, k) => {
          const mine = buckets?.[s.actor];
          const freq = mine?.frequency?.[k] ?? [];
          return (
            <div key={bucket.label} class="bucket-row">
              <span class="bucket-label">{bucket.label}</span>
              <span class="bucket-bars">
                {s.seats.map((pl) => {
                  const b = buckets?.[pl];
                  const share = b?.share[k] ?? 0;
                  const combos = b?.combos[k] ?? 0;
                  return (
                    <button key={pl} type="button" class="bucket-bar" disabled={!b || !(combos > 0)}
                      title={`${seatName(s.names, pl)}: ${combosFormat(combos)} combos, ${percentText(share)} of the range`}
                      onClick={() => eq && onPick?.(pl, k, bucketMask(s.masks[pl]!, eq[pl]!, k))}>
                      <span class="fill" style={{ width: `${(100 * share) / largest}%`, background: PLAYER_COLORS[pl] }} />
                      <span class="bar-text">{b ? percentText(share) : "–"}</span>
                    </button>
                  );
                })}
              </span>
              {decision && (
                <span class="bucket-play" aria-label={`How ${actorName} plays these hands`}>
                  {mine && (mine.share[k] ?? 0) >= 0.001 ? (
                    <PlayBar infos={s.infos.filter((_, i) => (freq[i] ?? 0) >= 0.005)} shares={freq.filter((f) => f >= 0.005)} />
                  ) : (
                    <span class="muted">{mine && (mine.combos[k] ?? 0) > 0 ? "too few hands" : "no hands"}</span>
                  )}
                </span>
              )}
            </div>
          );
        })}
      </div>
    </Panel>
  );
}

const GRID_SUITS = [3, 2, 1, 0];
const GRID_RANKS = Array.from({ length: 13 }, (_, i) => 12 - i);
const LEAST_SCALE = 0.05;
const NOTABLE = 0.02;

function BlockersPanel({ s, onPick }: { s: Shared; onPick?: (card: number) => void }) {
  const hands = s.hands[s.actor]!;
  const n = s.infos.length;
  const sums = useMemo(() => cardSums(s.node, s.actor, s.masks[s.actor]!, hands, n), [s.node, s.actor, s.masks, hands, n]);
  const labels = s.infos.map((a) => a.label).join("|");
  const [chosen, setChosen] = useState<{ labels: string; action: number } | null>(null);
  const action = chosen && chosen.labels === labels ? chosen.action : defaultBlockerAction(s.infos.map((a) => a.aggressive), sums.overall);
  const info = s.infos[action];
  const overall = sums.overall[action] ?? 0;
  const board = new Set(s.meta.board);
  const shown = (c: number) => !board.has(c) && sums.total > 0 && (sums.combos[c] ?? 0) >= LEAST_CARD_SHARE * sums.total;
  const effect = (c: number) => (sums.frequency[c * n + action] ?? 0) - overall;
  const cards = Array.from({ length: 52 }, (_, c) => c).filter(shown);
  const scale = Math.max(LEAST_SCALE, ...cards.map((c) => Math.abs(effect(c))));
  const byEffect = [...cards].sort((a, b) => effect(b) - effect(a) || a - b);
  const most = byEffect.filter((c) => effect(c) >= NOTABLE).slice(0, 3);
  const least = byEffect.filter((c) => effect(c) <= -NOTABLE).reverse().slice(0, 3);
  const short = (c: number) => `${RANKS[c >> 2]}${SUIT_SYMBOLS[c & 3]} ${pointsText(effect(c))}`;
  if (!info) return null;
  return (
    <Panel title="Blockers">
      <p class="muted">
        How many points more or less often {seatName(s.names, s.actor)}'s hands holding each card choose {info.label} than the whole range
        does ({percentText(overall)}). Click a card to see its hands.
      </p>
      <div class="segmented" role="group" aria-label="Action">
        {s.infos.map((a, i) => (
          <button key={a.index} type="button" aria-pressed={i === action} class={i === action ? "on" : ""} onClick={() => setChosen({ labels, action: i })}>
            {a.label}
          </button>
        ))}
      </div>
      <div class="blocker-grid" role="grid">
        {GRID_SUITS.map((suit) => (
          <div key={suit} class="blocker-row" role="row">
            {GRID_RANKS.map((rank) => {
              const c = rank * 4 + suit;
              const name = cardName(c);
              if (board.has(c))
                return <button key={c} type="button" role="gridcell" class="blocker board" disabled title={`${name}: on the board`}><b>{RANKS[rank]}{SUIT_SYMBOLS[suit]}</b><span>board</span></button>;
              if (!shown(c))
                return <button key={c} type="button" role="gridcell" class="blocker rare" disabled title={`${name}: too few hands hold it`}><b>{RANKS[rank]}{SUIT_SYMBOLS[suit]}</b><span>–</span></button>;
              const title = `With the ${name.toLowerCase()}: ${combosFormat(sums.combos[c] ?? 0)} combos, ${percentText((sums.combos[c] ?? 0) / sums.total)} of the range. ` +
                s.infos.map((a, i) => `${a.label} ${percentText(sums.frequency[c * n + i] ?? 0)} (range ${percentText(sums.overall[i] ?? 0)})`).join(", ");
              return (
                <button key={c} type="button" role="gridcell" class="blocker" style={{ background: diverging(effect(c) / scale) }} title={title}
                  data-card={cardText(c)} onClick={() => onPick?.(c)}>
                  <b>{RANKS[rank]}{SUIT_SYMBOLS[suit]}</b><span>{pointsText(effect(c))}</span>
                </button>
              );
            })}
          </div>
        ))}
      </div>
      <p class="blocker-scale muted">
        <span>less often</span>
        <span class="scale-bar" style={{ background: `linear-gradient(to right, ${diverging(-1)}, ${diverging(0)}, ${diverging(1)})` }} />
        <span>more often</span> <span>±{Math.floor(scale * 100 + 0.5)} points</span>
      </p>
      <p class="muted">
        {most.length === 0 && least.length === 0
          ? "No card moves this action by 2 points or more."
          : `${most.length > 0 ? `Most: ${most.map(short).join(", ")}. ` : ""}${least.length > 0 ? `Least: ${least.map(short).join(", ")}.` : ""}`}
      </p>
    </Panel>
  );
}

const MOVED_CLASSES = 8;

function YourCardsPanel({ s, decision }: { s: Shared; decision: boolean }) {
  const [text, setText] = useState("");
  const [picked, setHolder] = useState<Player | null>(null);
  const [against, setAgainst] = useState<Player | null>(null);
  const count = s.seats.length;
  const holder: Player = picked !== null && picked < count ? picked : decision ? s.actor : 0;
  // Heads-up the cards meet the next player's range; with three the user picks which, the next one until then.
  const other: Player = count > 2 && against !== null && against < count && against !== holder ? against : (holder + 1) % count;
  const held = readHeldCards(text, s.meta.board);
  const acts = decision && s.actor === other;
  const otherHands = s.hands[other]!;
  const classes = useMemo(() => classList(otherHands, s.meta.board, s.node.score[other], s.grouping), [otherHands, s.meta.board, s.node, other, s.grouping]);
  const table = classTable(s.grouping);
  const cards = held && "cards" in held ? held.cards : null;
  const removal = useMemo(
    () => (cards ? cardsRemoved(s.node, other, s.masks[other]!, otherHands, cards, classes, table.length, acts ? s.infos.length : 0) : null),
    [cards?.join(","), s.node, other, s.masks, otherHands, classes, table, acts, s.infos],
  );
  const name = seatName(s.names, other);
  const moved = removal
    ? table.map((c, id) => ({ ...c, id, before: removal.classBefore[id] ?? 0, after: removal.classAfter[id] ?? 0 }))
      .filter((c) => c.before > 0 || c.after > 0)
      .sort((a, b) => Math.abs(b.after - b.before) - Math.abs(a.after - a.before) || a.id - b.id)
      .slice(0, MOVED_CLASSES)
    : [];
  return (
    <Panel title="Your cards">
      <p class="muted">The cards one player holds, and what they take out of {count > 2 ? "another" : "the other"} player's range here.</p>
      <div class="panel-controls">
        <input class="mono held-cards" value={text} placeholder="Cards, such as AhKh" aria-label="Your cards" spellcheck={false}
          aria-invalid={held !== null && "error" in held} onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)} />
        <div class="segmented" role="group" aria-label="Cards held by">
          {s.seats.map((pl) => (
            <button key={pl} type="button" aria-pressed={holder === pl} class={holder === pl ? "on" : ""} onClick={() => setHolder(pl)}>
              {seatName(s.names, pl)} holds
            </button>
          ))}
        </div>
        {count > 2 && (
          <div class="segmented" role="group" aria-label="Range the cards are set against">
            {s.seats.filter((pl) => pl !== holder).map((pl) => (
              <button key={pl} type="button" aria-pressed={other === pl} class={other === pl ? "on" : ""} onClick={() => setAgainst(pl)}>
                {seatName(s.names, pl)}'s range
              </button>
            ))}
          </div>
        )}
      </div>
      {held && "error" in held && <p class="error" role="alert">{held.error}</p>}
      {removal && cards && (
        <>
          <p>
            {name} has {combosFormat(removal.before)} combos here; {combosFormat(removal.after)} of them can be held beside {cardsText(cards)}, so{" "}
            {percentText(removal.before > 0 ? 1 - removal.after / removal.before : 0)} of the range is gone.
          </p>
          {acts && (
            <table class="chart-table">
              <thead><tr><th>{name} plays</th><th class="num">Whole range</th><th class="num">With your cards</th><th class="num">Change</th></tr></thead>
              <tbody>
                {s.infos.map((a, i) => (
                  <tr key={a.index}>
                    <td>{a.label}</td>
                    <td class="num">{percentText(removal.playsBefore[i] ?? 0, 0)}</td>
                    <td class="num">{percentText(removal.playsAfter[i] ?? 0, 0)}</td>
                    <td class="num">{pointsText((removal.playsAfter[i] ?? 0) - (removal.playsBefore[i] ?? 0))}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <table class="chart-table">
            <thead><tr><th>{name}'s hands</th><th class="num">Of the range</th><th class="num">With your cards</th><th class="num">Change</th></tr></thead>
            <tbody>
              {moved.map((c) => (
                <tr key={c.id}>
                  <td>{c.label}</td>
                  <td class="num">{percentText(c.before, 0)}</td>
                  <td class="num">{percentText(c.after, 0)}</td>
                  <td class="num">{pointsText(c.after - c.before)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </Panel>
  );
}
