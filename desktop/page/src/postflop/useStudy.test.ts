import { expect, it } from "vitest";
import type { FilterTest } from "../core/filter";
import { combinedTest } from "./useStudy";

// Two players of three hands each; the test tells them apart by their hand lists.
const first = new Uint8Array(12);
const second = new Uint8Array(12);
const classes = [Uint8Array.from([7, 13, 7]), Uint8Array.from([13, 7, 255])];
const evenOnly: FilterTest = (_h, offset) => (offset / 4) % 2 === 0;
const passes = (t: FilterTest | null, hands: Uint8Array) => [0, 1, 2].map((h) => (t ? t(hands, 4 * h, 1, 0, []) : true));

it.each([
  // class pick, bucket pick, filter, first player's hands passing, second player's
  ["nothing narrows", null, null, null, [true, true, true], [true, true, true]],
  ["the filter alone", null, null, evenOnly, [true, false, true], [true, false, true]],
  ["a class, in each player's own list", 7, null, null, [true, false, true], [false, true, false]],
  ["a bucket narrows only its player", null, { player: 1 as const, mask: Uint8Array.from([0, 1, 1]) }, null, [true, true, true], [false, true, true]],
  ["class, bucket and filter together", 7, { player: 0 as const, mask: Uint8Array.from([1, 1, 0]) }, evenOnly, [true, false, false], [false, false, false]],
] as const)("%s", (_name, id, bucket, filter, one, two) => {
  const test = combinedTest(id === null ? null : { lists: classes, id }, bucket, filter, second);
  expect([passes(test, first), passes(test, second)]).toEqual([one, two]);
});

it("with three players a class or bucket picked for the third seat narrows that seat's hands, not the first's", () => {
  const third = new Uint8Array(12);
  const lists = [...classes, Uint8Array.from([255, 7, 7])];
  const byClass = combinedTest({ lists, id: 7 }, null, null, second, third);
  expect([passes(byClass, first), passes(byClass, third)]).toEqual([[true, false, true], [false, true, true]]);
  const byBucket = combinedTest(null, { player: 2, mask: Uint8Array.from([1, 0, 0]) }, null, second, third);
  expect([passes(byBucket, first), passes(byBucket, second), passes(byBucket, third)]).toEqual([[true, true, true], [true, true, true], [true, false, false]]);
});
