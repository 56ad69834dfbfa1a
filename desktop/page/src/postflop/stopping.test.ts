import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { TransferProgress } from "../transport/transfers";
import type { StopSeen } from "./status";
import { watchNotes } from "./stopping";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const idle: TransferProgress = { done: 0, total: 0, running: false };

it("says which request the engine is finishing and how far, from the ids the worker named, until unwatched", async () => {
  // What the desktop program answers for each id, tick by tick.
  const ticks: Record<number, TransferProgress>[] = [
    { 40: { done: 120, total: 480, running: true } },
    { 40: { done: 240, total: 480, running: true } },
    {},
    { 41: { done: 1, total: 4, running: true } },
    { 40: { done: 1, total: 2, running: true } },
    // Asked only after the watch ended: never seen.
    { 40: { done: 2, total: 2, running: true } },
  ];
  let tick = 0;
  const asked: number[] = [];
  const seen: StopSeen[] = [];
  const stop = watchNotes(40, (s) => seen.push(s), async (id) => {
    asked.push(id);
    return ticks[tick]?.[id] ?? idle;
  }, 100);
  for (let i = 0; i < 4; i++) {
    await vi.advanceTimersByTimeAsync(0);
    tick++;
    await vi.advanceTimersByTimeAsync(100);
  }
  await vi.advanceTimersByTimeAsync(0);
  stop();
  tick++;
  await vi.advanceTimersByTimeAsync(1000);
  expect(seen).toEqual([
    { on: "iteration", done: 120, total: 480 },
    { on: "iteration", done: 240, total: 480 },
    { on: "check", done: 1, total: 4 },
    { on: "iteration", done: 1, total: 2 },
  ]);
  expect(new Set(asked)).toEqual(new Set([40, 41]));
  expect(asked.length).toBeLessThanOrEqual(12);
});

it("goes on asking after a failed ask", async () => {
  let calls = 0;
  const seen: StopSeen[] = [];
  const stop = watchNotes(8, (s) => seen.push(s), async () => {
    calls++;
    if (calls <= 2) throw new Error("The desktop program did not answer.");
    return { done: 5, total: 10, running: true };
  }, 100);
  await vi.advanceTimersByTimeAsync(350);
  stop();
  expect(seen[0]).toEqual({ on: "iteration", done: 5, total: 10 });
});
