import { useMemo } from "preact/hooks";
import { HandCards } from "../core/CardFace";
import { fixedText } from "../core/formats";
import { VirtualList } from "../shell/VirtualList";
import type { ActionLook } from "./actions";
import type { ChildKind, ClassTable, PreflopDecision } from "./engine";
import { gridCells, handColumns, SHAPE_NOTES, shapesOf, SUIT_KINDS, SUIT_NOTES, suitName, type GridCell, type HandSort } from "./views";

const pct = (x: number, d = 1) => `${(100 * x).toFixed(d)}%`;
const grouped = (x: number) => Math.round(x).toLocaleString("en-US");
const combosText = (x: number) => (x >= 100 ? grouped(x) : x.toFixed(1));
export const CHILD_NOTES: Partial<Record<ChildKind, string>> = { fold: "hand over", allin: "all in", flop: "to the flop", equity: "flop by equity" };

export interface HandsViewProps {
  decision: PreflopDecision;
  table: ClassTable;
  actions: ActionLook[];
  shown: (c: number) => boolean;
  sort: HandSort;
  resetKey: string;
  filtered: boolean;
  onFollow: (i: number) => void;
  onFlop: (i: number) => void;
}

/** One column per action: the hands that take it, their frequency, value, class size and reach. */
export function HandsView({ decision: d, table, actions, shown, sort, resetKey, filtered, onFollow, onFlop }: HandsViewProps) {
  const columns = useMemo(() => handColumns(d, table, shown, sort), [d, table, shown, sort]);
  const C = table.count;
  return (
    <div class="hand-columns preflop-hands">
      {columns.map((col, a) => {
        const look = actions[a] ?? { text: d.labels[a] ?? "", color: "" };
        const kind = d.children[a];
        const lower = look.text.toLowerCase();
        const head =
          kind === "decision" ? (
            <button type="button" class="follow" title={`Follow ${look.text}`} onClick={() => onFollow(a)}>
              {look.text} →
            </button>
          ) : kind === "flop" || kind === "equity" ? (
            <button type="button" class="follow" title="Pick a flop and solve it from this line" onClick={() => onFlop(a)}>
              {look.text} <span class="muted">{CHILD_NOTES[kind]}</span>
            </button>
          ) : (
            <span class="follow">
              {look.text} <span class="muted">{kind ? CHILD_NOTES[kind] : ""}</span>
            </span>
          );
        return (
          <section key={a} class="hand-column" style={{ "--column": look.color }} aria-label={look.text}>
            <header>
              <strong>{head}</strong>
              <span class="column-figures">
                {pct(col.frequency)} · {combosText(col.combos)} combos
              </span>
            </header>
            <div class="hand-row labels">
              <span>Hand</span>
              <span class="num">Freq</span>
              <span class="num" title={d.actionValues
                ? `What the hand wins or loses on average when it takes ${lower} here, in big blinds, counted from the start of the hand`
                : "What the hand wins or loses from here on average, in big blinds, counted from the start of the hand"}>EV</span>
              <span class="num">Combos</span>
              <span class="num" title="How often the hand's own play brings it here">Weight</span>
            </div>
            {col.rows.length === 0 ? (
              <p class="empty muted">{filtered ? "No hands match the filter" : "No hands"}</p>
            ) : (
              <VirtualList count={col.rows.length} rowHeight={30} resetKey={resetKey} label={`Hands that ${lower}`}
                render={(i) => {
                  const c = col.rows[i] ?? 0;
                  const f = d.strategy[a * C + c] ?? 0;
                  const v = col.values[c] ?? NaN;
                  const r = d.reach[c] ?? 0;
                  return (
                    <div class="hand-row five" role="listitem" title={`Gets here ${Math.round(r * 100)}% of the time`}>
                      <HandCards hands={table.cards} index={c} />
                      <span class="num freq">
                        {pct(f)}
                        <span class="freq-bar" style={{ width: pct(f) }} />
                      </span>
                      <span class="num">{Number.isFinite(v) ? fixedText(v, 2) : "–"}</span>
                      <span class="num">{table.size[c]}</span>
                      <span class="num">{r >= 0.995 ? "1" : r.toFixed(2)}</span>
                    </div>
                  );
                }} />
            )}
          </section>
        );
      })}
    </div>
  );
}

export interface GridViewProps {
  decision: PreflopDecision;
  table: ClassTable;
  actions: ActionLook[];
  picked: string | null;
  onPick: (cell: GridCell | null) => void;
}

export const cellKey = (cell: { shape: string; suits: string }) => `${cell.shape}, ${cell.suits}`;

/** Hand shapes by suit kind, each cell coloured by how its hands play here. */
export function GridView({ decision: d, table, actions, picked, onPick }: GridViewProps) {
  const shapes = useMemo(() => shapesOf(table), [table]);
  const cells = useMemo(() => gridCells(d, table, shapes), [d, table, shapes]);
  return (
    <div class="preflop-grid">
      <table class="grid-table">
        <thead>
          <tr>
            <th />
            {SUIT_KINDS.map((k) => (
              <th key={k} title={SUIT_NOTES[k]}>
                {k}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {cells.map((row) => (
            <tr key={row[0]?.shape}>
              <th scope="row" title={row[0] ? SHAPE_NOTES[row[0].shape] : undefined}>
                {row[0]?.shape}
              </th>
              {row.map((cell) => {
                const label =
                  `${cell.shape}, ${suitName(cell.suits).toLowerCase()}: ${grouped(cell.combos)} of ${grouped(cell.all)} combos get here` +
                  (cell.combos > 0 ? ". " + cell.shares.map((s, a) => `${actions[a]?.text ?? ""} ${Math.round(100 * s)}%`).join(", ") : "");
                const key = cellKey(cell);
                return (
                  <td key={key}>
                    <button type="button" class={picked === key ? "grid-cell picked" : "grid-cell"} disabled={cell.combos === 0} title={label}
                      aria-label={label} aria-pressed={picked === key} onClick={() => onPick(picked === key ? null : cell)}>
                      <span>{cell.combos > 0 ? grouped(cell.combos) : "–"}</span>
                      <span class="grid-bar">
                        {cell.shares.map((s, a) =>
                          s > 0.002 ? <span key={a} style={{ width: pct(s, 3), background: actions[a]?.color }} /> : null,
                        )}
                      </span>
                    </button>
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <p class="hint muted">
        Each cell is a hand shape by its suits, coloured by how its hands play here and labelled with the combos that get here. Pick one to list its hands.
      </p>
    </div>
  );
}
