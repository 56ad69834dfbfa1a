import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import type { NodeRecord, Path } from "../solver/protocol";
import { CO_VS_BB } from "./fixtures";
import { splitHands } from "./read";
import { spotFromHand, type HandSpot, type LineStep } from "./spot";
import { heroOutsideRange, matchStep, traceHand } from "./trace";
import { readMeta } from "../postflop/node";

const card = (t: string) => parseCards(t)![0]!;
const board = parseCards("QsJd8h")!;
const decision = (player: number, actions: { kind: string; amount?: number }[], streetCommit = [0, 0], commit = streetCommit) =>
  ({ kind: "decision", player, board, pot: 15, commit, streetCommit, stack: 193, actions: actions.map((a) => ({ amount: 0, ...a })) });
const names = ["BB", "CO"];

describe("step match", () => {
  const bets = decision(1, [{ kind: "check" }, { kind: "bet", amount: 500 }, { kind: "bet", amount: 1125 }, { kind: "bet", amount: 19300 }]);
  const move = (act: Extract<LineStep, { kind: "move" }>["act"], to: number, allIn = false, player: 0 | 1 = 1): LineStep => ({ kind: "move", player, act, to, allIn });

  it.each([
    ["a bet goes to the nearest size", bets, move("bet", 10), 2, "Bet 75%"],
    ["a tie goes to the earlier size", bets, move("bet", 8.125), 1, "Bet 33%"],
    ["an all-in move to the size that puts the actor all in", bets, move("bet", 150, true), 3, "All-in"],
    ["a check to the check", bets, move("check", 0), 0, "Check"],
  ])("%s", (_, meta, step, index, label) => {
    const m = matchStep(readMeta(meta), step, names);
    expect(m).toMatchObject({ step: index, label, trail: { text: label, player: 1 } });
  });

  it.each([
    [decision(1, [{ kind: "check" }]), move("bet", 10), "The solve has no bet or raise for CO here."],
    [decision(0, [{ kind: "check" }]), move("check", 0), "It is BB's turn here in the solve, not CO's."],
    [decision(1, [{ kind: "check" }, { kind: "bet", amount: 500 }]), move("call", 5), "CO cannot call here in the solve."],
    [{ kind: "fold", board }, move("check", 0), "The hand is over here in the solve: its bet sizes ended the betting sooner."],
    [decision(1, [{ kind: "check" }]), { kind: "card", card: card("7c"), street: 2 } as LineStep, "The solve has no card to deal here, so the 7♣ cannot follow."],
    [{ kind: "chance", board, dealable: [card("2c")] }, { kind: "card", card: card("7c"), street: 2 } as LineStep, "The 7♣ cannot come here in the solve."],
  ])("%#: refusals", (meta, step, reason) => {
    expect(matchStep(readMeta(meta), step, names)).toEqual({ reason });
  });

  it("a dealt card reads its street", () => {
    expect(matchStep(readMeta({ kind: "chance", board, dealable: [card("7c")] }), { kind: "card", card: card("7c"), street: 2 }, names))
      .toEqual({ step: -(card("7c") + 1), trail: { text: "Turn 7♣" }, label: "" });
  });
});

describe("trace", () => {
  const entry = splitHands(CO_VS_BB)[0]!;
  const spot: HandSpot = spotFromHand("hand" in entry ? entry.hand : (null as never), 1, 2);
  // A small solve of the spot: BB checks, CO checks or bets 7.5 or 11, BB folds, calls or raises; the turn card, BB checks, showdown.
  const tree = new Map<string, Record<string, unknown>>([
    ["", decision(0, [{ kind: "check" }, { kind: "bet", amount: 1000 }])],
    ["0", decision(1, [{ kind: "check" }, { kind: "bet", amount: 750 }, { kind: "bet", amount: 1100 }])],
    ["0,2", decision(0, [{ kind: "fold" }, { kind: "call" }, { kind: "raise", amount: 6000 }], [0, 11], [0, 11])],
    ["0,2,1", { kind: "chance", board, dealable: [card("7c"), card("2c")] }],
    [`0,2,1,${-(card("7c") + 1)}`, { ...decision(0, [{ kind: "check" }]), board: parseCards("QsJd8h7c") }],
    [`0,2,1,${-(card("7c") + 1)},0`, { kind: "showdown", board }],
  ]);
  const view = (path: Path) => {
    const meta = tree.get(path.join(","));
    return meta ? Promise.resolve({ path, meta } as unknown as NodeRecord) : Promise.reject(new Error("No such node."));
  };

  it("follows the line, the bet to the nearest size, until the solve's tree ends the betting", async () => {
    const t = await traceHand(view, spot);
    const turn = -(card("7c") + 1);
    expect(t.labels).toEqual(["Check", "Bet 73%", "Call", "", "Check"]);
    expect(t.points.map((p) => p.path.join(","))).toEqual(["", "0", "0,2", "0,2,1", `0,2,1,${turn}`, `0,2,1,${turn},0`]);
    expect(t.points[5]!.trail.map((s) => s.text)).toEqual(["Check", "Bet 73%", "Call", "Turn 7♣", "Check"]);
    expect(t.reason).toBe("The hand is over here in the solve: its bet sizes ended the betting sooner.");
  });

  it("a view that fails leaves the root alone with the message", async () => {
    const t = await traceHand(() => Promise.reject(new Error("The solver is not running.")), spot);
    expect(t).toEqual({ points: [{ path: [], trail: [] }], labels: [], reason: "The solver is not running." });
  });

  it("the hero's hand is inside the range only when a hand holds the same four cards in any order", () => {
    const hands = (text: string) => Uint8Array.from(parseCards(text)!);
    expect(heroOutsideRange(spot, [hands("9cTdKhAh2c3c4c5c"), new Uint8Array(0)])).toBe(false);
    expect(heroOutsideRange(spot, [hands("9cTdKhAs"), new Uint8Array(0)])).toBe(true);
    expect(heroOutsideRange({ ...spot, hero: null }, [new Uint8Array(0)])).toBe(false);
  });
});
