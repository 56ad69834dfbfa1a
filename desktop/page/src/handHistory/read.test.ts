import { describe, expect, it } from "vitest";
import { parseCards } from "../core/cards";
import { situationTitle } from "../postflop/situations";
import {
  CO_VS_BB, ENDS_PREFLOP, GG_THREE_BET, HEADERS, headsUpHand, MISSED_BLINDS, NINE_HANDED, THREE_SEE_THE_FLOP, WINAMAX_ANTES,
} from "./fixtures";
import { NOT_A_HAND_HISTORY, readAmount, readHand, splitHands, type ParsedHand } from "./read";
import { availableStreets, spotFromHand, stepText } from "./spot";

const read = (text: string): ParsedHand => {
  const entries = splitHands(text);
  expect(entries).toHaveLength(1);
  const e = entries[0]!;
  if ("error" in e) throw new Error(e.error);
  return e.hand;
};
const bySeat = (h: ParsedHand) => [...h.players].sort((a, b) => a.seat - b.seat).map((p) => p.position);
const readFails = (text: string): string => {
  try {
    readHand(text.split("\n"));
  } catch (e) {
    return (e as Error).message;
  }
  return "read";
};

describe("the CO vs BB hand", () => {
  const hand = read(CO_VS_BB);

  it("reads seats, positions, hero, streets and the pot after the uncalled bet", () => {
    expect(hand.id).toBe("240001");
    expect(hand.bigBlind).toBe(0.5);
    expect(bySeat(hand)).toEqual(["UTG", "HJ", "CO", "BTN", "SB", "BB"]);
    expect(hand.players.map((p) => p.position)).toEqual(["SB", "BB", "UTG", "HJ", "CO", "BTN"]);
    expect(hand.hero).toBe("Fay");
    expect(hand.heroCards).toEqual(parseCards("AhKhTd9c"));
    expect(hand.streets.map((s) => s.cards.length)).toEqual([0, 3, 1]);
    // 3.75 preflop, 8.75 after the flop; the turn's 24 raise less the 18 returned.
    expect(hand.pot).toEqual([3.75, 8.75, 20.75]);
    expect(hand.spent.get("Fay")).toEqual([1.75, 4.25, 10.25]);
    expect(hand.folded.get("Cid")).toBe(2);
  });

  it("gives the flop spot, with the situation guessed", () => {
    const spot = spotFromHand(hand, 1, 2);
    expect(spot).toMatchObject({ board: "QsJd8h", pot: 15, stack: 193, names: ["BB", "CO"], players: ["Fay", "Cid"], hero: 0 });
    expect(spot.situation && situationTitle(spot.situation)).toBe("6-max, single-raised, CO vs BB, 100 bb");
    expect(spot.story).toBe("CO raises to 3.5, BB calls (sizes in big blinds)");
    expect(spot.line.map((s) => stepText(s, spot.names))).toEqual([
      "BB checks", "CO bets 10", "BB calls", "Turn 7♣", "BB checks", "CO bets 24", "BB raises to 96", "CO folds",
    ]);
  });

  it("counts the dead part of both blinds posted at once as the pot's, not as the player's bet", () => {
    // Cid posts the blinds he missed: the $0.25 small blind is dead, the $0.50 big blind his bet, from which he
    // raises $1.25 to $1.75. The pot is the summary's $4 and Cid has put $2 in.
    const h = read(MISSED_BLINDS);
    expect([h.pot[0], h.spent.get("Cid")?.[0], h.streets[0]!.moves.find((m) => m.name === "Cid")?.to]).toEqual([4, 2, 1.75]);
    expect(spotFromHand(h, 1, 2)).toMatchObject({ board: "QsJd8h", pot: 16, stack: 192 });
    // Without a big blind posted first, the header's names the live part.
    const first = MISSED_BLINDS.replace("Fay: posts big blind $0.50\nCid: posts small & big blinds $0.75\n", "Cid: posts small & big blinds $0.75\nFay: posts big blind $0.50\n");
    expect(read(first).pot[0]).toBe(4);
  });

  it("gives the turn spot with the flop play as its story", () => {
    const spot = spotFromHand(hand, 2, 2);
    expect(spot).toMatchObject({ board: "QsJd8h7c", pot: 35, stack: 183, names: ["BB", "CO"], situation: null });
    expect(spot.story).toBe("CO raises to 3.5, BB calls, flop Q♠ J♦ 8♥, BB checks, CO bets 5, BB calls (sizes in big blinds)");
    expect(availableStreets(hand)).toEqual([1, 2]);
    expect(() => spotFromHand(hand, 3, 2)).toThrow("The hand ended before the river.");
  });
});

describe("other hands", () => {
  it("a GGPoker 3-bet pot: the situation, an all-in river bet, the uncalled bet back", () => {
    const hand = read(GG_THREE_BET);
    expect(hand.id).toBe("HD7001");
    expect(bySeat(hand)).toEqual(["BTN", "SB", "BB", "CO"]);
    expect(hand.hero).toBe("Btn");
    expect(hand.pot).toEqual([47, 87, 187, 187]);
    const flop = spotFromHand(hand, 1, 2);
    expect(flop.situation && situationTitle(flop.situation)).toBe("6-max, 3-bet, BTN vs BB, 100 bb");
    expect(flop).toMatchObject({ pot: 47, stack: 177, names: ["BB", "BTN"], hero: 1 });
    const river = spotFromHand(hand, 3, 2);
    expect(river.line.map((s) => stepText(s, river.names))).toEqual(["BB bets 107, all in", "BTN folds"]);
    expect(river.story).toBe(
      "BTN raises to 3.5, BB raises to 11.5, BTN calls, flop K♣ 9♦ 4♠, BB bets 10, BTN calls, turn 2♥, BB checks, BTN bets 25, BB calls (sizes in big blinds)",
    );
  });

  it("Winamax: antes in the pot but not on the street, the cash drop, sitting out, an all-in raise with its total", () => {
    const hand = read(WINAMAX_ANTES);
    expect(hand.id).toBe("18-2-1701");
    expect(hand.players.map((p) => `${p.name} ${p.position}`)).toEqual(["Tres SB", "Uno BB", "Dos BTN"]);
    // The small blind's call is measured from the blind alone: 0.25 + 1.25 is 1.50 on the street.
    expect(hand.streets[0]!.moves.find((m) => m.name === "Tres")).toMatchObject({ act: "call", to: 1.5 });
    expect(hand.pot[0]).toBeCloseTo(4.65, 9);
    expect(hand.streets[1]!.moves[1]).toMatchObject({ name: "Dos", act: "raise", to: 1.45, allIn: true });
    const spot = spotFromHand(hand, 1, 2);
    expect(spot).toMatchObject({ board: "2c3dKh", pot: 18.6, stack: 5.8, names: ["SB", "BTN"], situation: null });
  });

  it("nine-handed names and a limped pot without a situation", () => {
    const hand = read(NINE_HANDED);
    expect(bySeat(hand)).toEqual(["SB", "BB", "UTG", "UTG+1", "UTG+2", "LJ", "HJ", "CO", "BTN"]);
    const spot = spotFromHand(hand, 1, 1);
    expect(spot).toMatchObject({ names: ["BB", "UTG+1"], pot: 2.5, stack: 99, situation: null, hero: null });
    expect(availableStreets(hand)).toEqual([1, 2]);
  });

  it("three players see the flop and two the turn: only the turn is offered", () => {
    const hand = read(THREE_SEE_THE_FLOP);
    expect(() => spotFromHand(hand, 1, 2)).toThrow("3 players saw the flop. Quorvanta solves heads-up pots only.");
    expect(availableStreets(hand)).toEqual([2]);
    expect(spotFromHand(hand, 2, 2)).toMatchObject({ pot: 42, names: ["BB", "CO"] });
  });

  it("a hand over before the flop offers no street", () => {
    const hand = read(ENDS_PREFLOP);
    expect(hand.pot).toEqual([0.6]);
    expect(availableStreets(hand)).toEqual([]);
    expect(() => spotFromHand(hand, 1, 1)).toThrow("The hand ended before the flop.");
  });

  it.each(HEADERS)("every header form reads: %s", (header) => {
    const hand = read(headsUpHand(header));
    expect(hand.players.map((p) => p.position)).toEqual(["BB", "BTN"]);
    expect(spotFromHand(hand, 1, 2)).toMatchObject({ pot: 12, stack: 194, names: ["BB", "BTN"], situation: { table: "hu", opener: "BTN" } });
  });

  it("a player all in before the street leaves nothing to decide", () => {
    const text = headsUpHand(HEADERS[0]!).replace("Hero: raises $4 to $6", "Hero: raises $198 to $200 and is all-in").replace("Villain: calls $4", "Villain: calls $198");
    expect(() => spotFromHand(read(text), 1, 1)).toThrow("BB was all in before the flop; there is nothing left to decide.");
  });
});

describe("splitting and refusals", () => {
  it("two hands with a blank line between, the second unreadable, and an empty paste", () => {
    const entries = splitHands(`${CO_VS_BB}\n\n\r\n${HEADERS[0]}\nSeat 1: Only ($5)\n`);
    expect(entries.map((e) => ("error" in e ? e.error : "hand"))).toEqual(["hand", "The hand lists fewer than two players."]);
    expect(splitHands("  \n\n")).toEqual([]);
    expect(splitHands("\nHello there\nmore")).toEqual([{ title: "Hello there", error: NOT_A_HAND_HISTORY }]);
  });

  it.each([
    ["PokerStars Hand #1: Hold'em No Limit ($1/$2)", "This is a hold'em hand. Quorvanta solves pot-limit Omaha."],
    ["PokerStars Hand #1: 5 Card Omaha Pot Limit ($1/$2)", "This is five- or six-card Omaha. Quorvanta solves four-card pot-limit Omaha."],
    ["Poker Hand #1: PLO-6 ($1/$2)", "This is five- or six-card Omaha. Quorvanta solves four-card pot-limit Omaha."],
    ["Winamax Poker - Courchevel (1€/2€)", "This is five- or six-card Omaha. Quorvanta solves four-card pot-limit Omaha."],
    ["PokerStars Hand #1: Omaha Hi/Lo Pot Limit ($1/$2)", "This is Omaha hi-lo. Quorvanta solves high-only pot-limit Omaha."],
    ["Poker Hand #1: PLO8 ($1/$2)", "This is Omaha hi-lo. Quorvanta solves high-only pot-limit Omaha."],
    ["PokerStars Hand #1: Razz ($1/$2)", "This is not a pot-limit Omaha hand."],
  ])("%s", (header, message) => {
    expect(readFails(headsUpHand(header))).toBe(message);
  });

  it.each([
    ["Hero: raises $4 to $6", "Hero: raises lots", "This move cannot be read: Hero: raises lots"],
    ["Villain: calls $4", "Villain: calls", "This move cannot be read: Villain: calls"],
    ["*** FLOP *** [Ah 7c 2d]", "*** FLOP *** [Ah 7c]", "The flop cannot be read: *** FLOP *** [Ah 7c]"],
    ["*** FLOP *** [Ah 7c 2d]", "*** TURN *** [Ah 7c 2d] [5s]", "The turn comes out of order."],
    ["*** HOLE CARDS ***", "*** HOLE CARDS ***\nDealt to Hero [Ah Kd Qs Jc Tc]", "Hero holds 5 cards. Quorvanta solves four-card pot-limit Omaha."],
    ["Villain: posts big blind $2", "Villain: posts big blind", "The big blind cannot be read from this hand."],
  ])("%s → %s", (from, to, message) => {
    const text = headsUpHand("PokerStars Hand #1: Omaha Pot Limit").replace(from, to);
    expect(readFails(text)).toBe(message);
  });

  it.each([
    ["$1,250.50", 1250.5],
    ["1,000,000 chips", 1000000],
    ["0,50€", 0],
    ["€12", 12],
    ["none", NaN],
  ])("the amount of %j is %d", (text, amount) => {
    expect(readAmount(text)).toBe(amount);
  });

  it("a name that begins another name goes to the longer one; a raise without 'to' adds to the street money", () => {
    const text = headsUpHand(HEADERS[0]!).replaceAll("Villain", "Hero Two").replace("Hero: raises $4 to $6", "Hero: raises $5");
    const hand = read(text);
    expect(hand.streets[0]!.moves.map((m) => `${m.name} ${m.act} ${m.to}`)).toEqual(["Hero raise 6", "Hero Two call 6"]);
  });

  it("reads a thousand hands", () => {
    const many = Array.from({ length: 1000 }, () => CO_VS_BB).join("\n\n");
    const entries = splitHands(many);
    expect(entries.filter((e) => "hand" in e)).toHaveLength(1000);
  });
});
