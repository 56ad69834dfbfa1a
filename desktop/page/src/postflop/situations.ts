// Standard preflop histories (who opened, who called or 3-bet, at which
// depth) and what they leave at the flop: pot, stacks behind, who acts first.
import { followBigBlind, type Draft } from "../core/spot";

export type Table = "6max" | "hu";
export type PotKind = "srp" | "3bet";

export interface Situation {
  table: Table;
  pot: PotKind;
  opener: string;
  other: string;
  depth: number;
}

export interface Facts {
  pot: number;
  behind: number;
  names: [string, string];
  roles: [string, string];
  story: string;
}

export const TABLES: Record<Table, { seats: string[]; acting: string[]; label: string; title: string }> = {
  "6max": {
    seats: ["UTG", "HJ", "CO", "BTN", "SB", "BB"],
    acting: ["SB", "BB", "UTG", "HJ", "CO", "BTN"],
    label: "6-max",
    title: "6-max",
  },
  hu: { seats: ["BTN", "BB"], acting: ["BB", "BTN"], label: "Heads-up", title: "Heads-up" },
};

export const POT_KINDS: Record<PotKind, { label: string; title: string }> = {
  srp: { label: "Single-raised", title: "single-raised" },
  "3bet": { label: "3-bet", title: "3-bet" },
};

export const STANDARD_DEPTHS = [50, 100, 200] as const;

export const DEFAULT_SITUATION: Situation = { table: "6max", pot: "srp", opener: "BTN", other: "BB", depth: 100 };

export const openersOf = (table: Table): string[] => TABLES[table].seats.slice(0, -1);

export function opponentsOf(table: Table, opener: string): string[] {
  const seats = TABLES[table].seats;
  const at = seats.indexOf(opener);
  return at < 0 ? [] : seats.slice(at + 1);
}

/** Rounded to hundredths, written without trailing zeros. */
export const bbText = (x: number): string => String(Math.round(x * 100) / 100);
const hundredths = (x: number) => Math.round(x * 100) / 100;

/** The facts of a situation, or the sentence saying why it cannot happen. */
export function situationFacts(s: Situation): Facts | { error: string } {
  const t = TABLES[s.table];
  if (!t || !openersOf(s.table).includes(s.opener) || !opponentsOf(s.table, s.opener).includes(s.other))
    return {
      error:
        s.pot === "3bet"
          ? `${s.other} cannot 3-bet ${s.opener}'s open at this table.`
          : `${s.other} cannot call ${s.opener}'s open at this table.`,
    };
  const put = new Map<string, number>(t.seats.map((p) => [p, 0]));
  if (s.table === "hu") {
    put.set("BTN", 0.5);
    put.set("BB", 1);
  } else {
    put.set("SB", 0.5);
    put.set("BB", 1);
  }
  const potNow = () => [...put.values()].reduce((a, b) => a + b, 0);
  // A pot-sized raise facing `facing`: call first, then raise by the pot after the call.
  const raise = (p: string, facing: number) => {
    const afterCall = potNow() + (facing - (put.get(p) ?? 0));
    const to = facing + afterCall;
    put.set(p, to);
    return to;
  };
  const d = raise(s.opener, 1);
  let f: number;
  let story: string;
  if (s.pot === "srp") {
    put.set(s.other, d);
    f = d;
    story = `${s.opener} opens to ${bbText(d)}, ${s.other} calls`;
  } else {
    const v = raise(s.other, d);
    put.set(s.opener, v);
    f = v;
    story = `${s.opener} opens to ${bbText(d)}, ${s.other} 3-bets to ${bbText(v)}, ${s.opener} calls`;
  }
  const behind = s.depth - f;
  if (!(behind > 0)) return { error: `At ${bbText(s.depth)} bb the stacks are all in before the flop.` };
  const openerFirst = t.acting.indexOf(s.opener) < t.acting.indexOf(s.other);
  const role = (p: string) =>
    s.pot === "srp"
      ? p === s.opener ? `opened, ${s.other} called` : `called ${s.opener}'s open`
      : p === s.opener ? "opened and called the 3-bet" : `3-bet ${s.opener}'s open`;
  const names: [string, string] = openerFirst ? [s.opener, s.other] : [s.other, s.opener];
  return { pot: hundredths(potNow()), behind: hundredths(behind), names, roles: [role(names[0]), role(names[1])], story };
}

export const situationKey = (s: Situation): string => `${s.table}-${s.pot}-${s.opener}-${s.other}-${String(s.depth)}`;

/** The situation a key names, or null. */
export function readSituationKey(key: string): Situation | null {
  const parts = key.split("-");
  if (parts.length !== 5) return null;
  const [table, pot, opener, other, depthText] = parts as [string, string, string, string, string];
  if (!(table in TABLES) || !(pot in POT_KINDS)) return null;
  const depth = depthText.trim() === "" ? NaN : Number(depthText);
  if (!(Number.isFinite(depth) && depth > 0)) return null;
  const s: Situation = { table: table as Table, pot: pot as PotKind, opener, other, depth };
  return "error" in situationFacts(s) ? null : s;
}

export const situationTitle = (s: Situation): string =>
  `${TABLES[s.table].title}, ${POT_KINDS[s.pot].title}, ${s.opener} vs ${s.other}, ${bbText(s.depth)} bb`;

/** A draft's situation as a record, or null when it has none or it is malformed. */
export function situationOf(draft: Pick<Draft, "situation">): Situation | null {
  const s = draft.situation;
  if (!s || typeof s !== "object") return null;
  const { table, pot, opener, other, depth } = s as Record<string, unknown>;
  if (typeof table !== "string" || !(table in TABLES) || typeof pot !== "string" || !(pot in POT_KINDS)) return null;
  if (typeof opener !== "string" || typeof other !== "string" || typeof depth !== "number" || !Number.isFinite(depth)) return null;
  return { table: table as Table, pot: pot as PotKind, opener, other, depth };
}

/** The wanted record with its opener and caller kept only where the table allows them. */
export function fitSituation(wanted: Situation): Situation {
  const openers = openersOf(wanted.table);
  const opener = openers.includes(wanted.opener) ? wanted.opener : (openers[openers.length - 1] ?? wanted.opener);
  const others = opponentsOf(wanted.table, opener);
  const other = others.includes(wanted.other) ? wanted.other : (others[others.length - 1] ?? wanted.other);
  return { ...wanted, opener, other };
}

/**
 * Picking a changed member of the draft's situation (or of the default one):
 * the draft with the situation's pot, stacks, big blind 1 and names, or the
 * failure sentence, in which case the draft stays as it was.
 */
export function pickSituation(draft: Draft, change: Partial<Situation>): { draft: Draft } | { error: string } {
  const record = fitSituation({ ...(situationOf(draft) ?? DEFAULT_SITUATION), ...change });
  const facts = situationFacts(record);
  if ("error" in facts) return facts;
  const next: Draft = {
    ...draft,
    situation: { ...record },
    pot: facts.pot,
    stack: facts.behind,
    bigBlind: 1,
    names: [...facts.names],
  };
  return { draft: followBigBlind(draft, next) };
}
