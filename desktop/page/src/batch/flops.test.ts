import { afterEach, describe, expect, it } from "vitest";
import { cardsText } from "../core/cards";
import {
  GROUPINGS,
  normalFlop,
  parseFlopList,
  randomCount,
  randomFlops,
  rangeWarnings,
  readSettings,
  texture,
  withFlops,
  writeSettings,
} from "./flops";

afterEach(() => localStorage.clear());

describe("flop list", () => {
  it.each([
    ["qsjd8h", ["QsJd8h"]],
    ["8hJdQs", ["QsJd8h"]],
    ["QsJd8h, 8hQsJd;AhKd2c\n7s7d3c  qsjd8h", ["QsJd8h", "AhKd2c", "7s7d3c"]],
    ["  ,; ", []],
  ])("%j reads as %j", (text, flops) => {
    expect(parseFlopList(text)).toEqual({ flops, error: null });
  });

  it.each([
    ["QsJd", "QsJd"],
    ["QsJd8h7c", "QsJd8h7c"],
    ["QsQs8h", "QsQs8h"],
    ["QsJd8x", "QsJd8x"],
  ])("%j fails on %j", (text, token) => {
    expect(parseFlopList(`AhKd2c ${text}`).error).toBe(`"${token}" is not a flop. Write three cards, such as QsJd8h.`);
  });

  it("writes the cards from the highest code down", () => {
    expect(normalFlop("2c2dAs")).toBe("As2d2c");
    expect(normalFlop("2c2c3d")).toBeNull();
  });
});

describe("texture classes", () => {
  it.each([
    ["AsKs5s", "Monotone", "Unpaired", "A high", "No straight"],
    ["9h8d6c", "Rainbow", "Unpaired", "9 high", "Straight possible"],
    // Two sevens are one rank: no Omaha straight can use both.
    ["7s7d3c", "Rainbow", "Paired", "7 high", "No straight"],
    ["KdKhKs", "Rainbow", "Trips", "K high", "No straight"],
    ["As3d2c", "Rainbow", "Unpaired", "A high", "Straight possible"],
    ["AsKdQc", "Rainbow", "Unpaired", "A high", "Straight possible"],
    ["Ks9s5d", "Two-tone", "Unpaired", "K high", "No straight"],
    ["As5s4s3s", "Flush possible", "Unpaired", "A high", "Straight possible"],
  ])("%s", (board, suits, pairing, high, straights) => {
    expect(texture(board)).toEqual({ suits, pairing, high, straights });
  });

  it("lists the high cards from the ace down", () => {
    const high = GROUPINGS.find((g) => g.key === "high")!.classes;
    expect([high[0], high[12]]).toEqual(["A high", "2 high"]);
  });
});

describe("random flops", () => {
  it("draws distinct normal flops not in the list", () => {
    const have = ["QsJd8h"];
    const drawn = randomFlops(300, have);
    expect(drawn).toHaveLength(300);
    expect(new Set([...drawn, ...have]).size).toBe(301);
    for (const f of drawn) expect(normalFlop(f)).toBe(f);
  });

  it("gives up after count × 200 + 1000 draws", () => {
    // A deck that always deals the same three cards: one flop, then nothing new.
    let i = 0;
    const cards = [51, 50, 49];
    let calls = 0;
    const random = () => {
      calls++;
      return (cards[i++ % 3]! + 0.5) / 52;
    };
    expect(randomFlops(2, [], random)).toEqual([cardsText([51, 50, 49])]);
    expect(calls).toBe(3 * (2 * 200 + 1000));
  });

  it.each([
    ["20", 20],
    ["2.6", 3],
    ["", 1],
    ["abc", 1],
    ["0", 1],
    ["9000", 500],
  ])("count %j is %d", (text, n) => expect(randomCount(text)).toBe(n));

  it("appends to the list joined by commas", () => {
    expect(withFlops("QsJd8h;  AhKd2c\n", ["7s7d3c"])).toBe("QsJd8h, AhKd2c, 7s7d3c");
  });
});

describe("settings", () => {
  it.each([
    [null, { flops: "", iterations: 70 }],
    ['{"flops":"QsJd8h","iterations":150}', { flops: "QsJd8h", iterations: 150 }],
    ['{"flops":5,"iterations":2.5}', { flops: "", iterations: 70 }],
    ['{"iterations":0}', { flops: "", iterations: 70 }],
    ["not json", { flops: "", iterations: 70 }],
  ])("%j reads as %j", (stored, settings) => {
    if (stored !== null) localStorage.setItem("quorvanta.batch.v1", stored);
    expect(readSettings()).toEqual(settings);
  });

  it("writes under the prefixed key", () => {
    writeSettings({ flops: "AhKd2c", iterations: 30 });
    expect(JSON.parse(localStorage.getItem("quorvanta.batch.v1")!)).toEqual({ flops: "AhKd2c", iterations: 30 });
  });
});

describe("range warning", () => {
  // Every hand of four cards from a pool of cards.
  const handsFrom = (pool: number[], most: number) => {
    const out: string[] = [];
    for (let a = 0; a < pool.length && out.length < most; a++)
      for (let b = a + 1; b < pool.length && out.length < most; b++)
        for (let c = b + 1; c < pool.length && out.length < most; c++)
          for (let d = c + 1; d < pool.length && out.length < most; d++) out.push(cardsText([pool[a]!, pool[b]!, pool[c]!, pool[d]!]));
    return out.join(",");
  };
  const without = (...gone: number[]) => Array.from({ length: 52 }, (_, c) => 51 - c).filter((c) => !gone.includes(c));

  it("names the cards a wide range never holds", () => {
    const range = handsFrom(without(43, 37, 26), 2_000);
    expect(rangeWarnings([range, ""], ["BB", "CO"])).toEqual([
      "No hand in BB's range holds Qs, Jd, 8h. It looks like a range taken from a flop with those cards; on other flops it is missing hands. Use the ranges from before the flop.",
    ]);
  });

  it("says nothing of a narrow range or one that holds every card", () => {
    expect(rangeWarnings([handsFrom(without(43), 499), handsFrom(without(), 2_000)], ["BB", "CO"])).toEqual([]);
  });
});
