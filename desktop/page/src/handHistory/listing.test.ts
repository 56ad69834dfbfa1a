import { describe, expect, it } from "vitest";
import { mutateBytes } from "../mutateBytes";
import { seededRandom } from "../seededRandom";
import { CO_VS_BB, ENDS_PREFLOP, GG_THREE_BET, HEADERS, headsUpHand, THREE_SEE_THE_FLOP, WINAMAX_ANTES } from "./fixtures";
import { handEntry, listedHand, listHands, sharedEnd, sharedStart, type HandListing } from "./listing";
import { splitHands } from "./read";
import { availableStreets } from "./spot";

// What the dialog showed before lists were kept from key to key: every hand read again from the whole paste.
const oracle = (text: string) =>
  splitHands(text).map((e) => ("hand" in e ? { id: e.hand.id, failed: false, streets: availableStreets(e.hand) } : { id: "", failed: true, streets: [] }));
const shown = (l: HandListing) => l.starts.map((_, i) => listedHand(l, i));


const MIXED = [CO_VS_BB, ENDS_PREFLOP, GG_THREE_BET, THREE_SEE_THE_FLOP, WINAMAX_ANTES, `${HEADERS[0]}\nSeat 1: Only ($5)`].join("\n\n");

describe("listHands", () => {
  it.each([
    ["hands of every form", HEADERS.map(headsUpHand).join("\n")],
    ["a mixed paste with a failed hand", MIXED],
    ["Windows line ends", MIXED.replaceAll("\n", "\r\n")],
    ["blanks before headers and text before the first hand", `notes\n\n  ${CO_VS_BB}\n\t${ENDS_PREFLOP}`],
    ["a header after a lone carriage return is not a new line", `${CO_VS_BB}\rPokerStars Hand #9: x\n${ENDS_PREFLOP}`],
    ["a header inside a line is not a header", `${CO_VS_BB}\nsays PokerStars Hand #9: Omaha`],
  ])("lists %s as reading the whole paste does", (_, text) => {
    expect(shown(listHands(text))).toEqual(oracle(text));
  });

  it("tells a paste with no hand, and nothing for an empty one", () => {
    expect(handEntry(listHands("  \n hello there\nmore"), 0)).toEqual({ title: "hello there", error: expect.stringMatching(/^This is not a hand history/) });
    expect(handEntry(listHands(" \n "), 0)).toBeNull();
  });

  it("reads no hand to list a paste, and only the hands asked for", () => {
    const many = Array.from({ length: 2_000 }, (_, i) => CO_VS_BB.replace("#240001", `#${i + 1}`)).join("\n\n");
    const listing = listHands(many);
    expect([listing.starts.length, listing.read.size]).toEqual([2_000, 0]);
    expect(listedHand(listing, 1_500).id).toBe("1501");
    expect(listedHand(listing, 1_500)).toBe(listedHand(listing, 1_500));
    expect([...listing.read.keys()]).toEqual([1_500]);
  });

  it("after any edit finds the hands a fresh reading finds", () => {
    const random = seededRandom(62);
    const base = Array.from({ length: 40 }, (_, i) => (i % 3 === 0 ? ENDS_PREFLOP : CO_VS_BB).replace(/#(\d+)/, `#${i + 1}`)).join("\n\n");
    let listing = listHands(base);
    for (let round = 0; round < 300; round++) {
      const text = listing.text;
      const at = Math.floor(random() * (text.length + 1));
      const cut = random() < 0.5 ? Math.floor(random() * 40) : 0;
      // Typed letters, pasted lines, a whole header or a blank line: edits that make, break and move hands.
      const typed = ["x", "\n", "\n\nPokerStars Hand #77: Omaha Pot Limit ($1/$2)\n", "P", "", " "][Math.floor(random() * 6)]!;
      const edited = text.slice(0, at) + typed + text.slice(at + cut);
      const next = listHands(edited, listing);
      expect(next.starts).toEqual(listHands(edited).starts);
      if (round % 30 === 0) expect(shown(next)).toEqual(oracle(edited));
      listing = next;
    }
  });

  it("lists a damaged paste, fresh or as an edit of the whole one, as reading the whole paste does", () => {
    const random = seededRandom(20261215);
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    const whole = listHands(MIXED);
    for (let round = 0; round < 200; round++) {
      const damaged = decoder.decode(mutateBytes(encoder.encode(MIXED), random, 50, 200));
      const fresh = listHands(damaged);
      expect(listHands(damaged, whole).starts).toEqual(fresh.starts);
      if (fresh.starts.length > 0) expect(shown(fresh)).toEqual(oracle(damaged));
      else expect(handEntry(fresh, 0)).toEqual(splitHands(damaged)[0] ?? null);
    }
  });

  it.each([
    ["", "", 0, 0],
    ["abc", "abc", 3, 0],
    ["abcdef", "abXdef", 2, 3],
    ["abc", "abcd", 3, 0],
    ["x".repeat(200_000) + "a" + "y".repeat(70_000), "x".repeat(200_000) + "b" + "y".repeat(70_000), 200_000, 70_000],
  ])("%#: shared start and end", (a, b, start, end) => {
    const s = sharedStart(a, b);
    expect([s, sharedEnd(a, b, Math.min(a.length, b.length) - s)]).toEqual([start, end]);
  });
});
