import { render } from "@testing-library/preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { NodeRecord, Path } from "../solver/protocol";
import { usePeriodicFetch, type PeriodicFetchOptions } from "./usePeriodicFetch";

const record = (path: Path) => ({ path }) as unknown as NodeRecord;

function harness() {
  const asked: { path: Path; resolve: (v: string) => void; reject: (e: Error) => void }[] = [];
  const seen: { result: string | null; error: string | null; step: { done: number; of: number } | null }[] = [];
  const fetch = (path: Path) => new Promise<string>((resolve, reject) => asked.push({ path, resolve, reject }));
  function Probe(p: Omit<PeriodicFetchOptions<string>, "fetch">) {
    seen.push(usePeriodicFetch({ ...p, fetch }));
    return null;
  }
  const base = { enabled: true, node: record([]), path: [] as Path, running: true, source: 1 };
  const view = render(<Probe {...base} />);
  const show = (o: Partial<typeof base>) => act(() => view.rerender(<Probe {...base} {...o} />));
  const last = () => seen[seen.length - 1]!;
  return { asked, show, last, base };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it("fetches once per node record, at once for a new path, and for the same path while running only after the gap", async () => {
  const h = harness();
  expect(h.asked.map((a) => a.path)).toEqual([[]]);
  await act(async () => h.asked[0]!.resolve("root"));
  expect(h.last()).toEqual({ result: "root", error: null, step: null });

  // A refreshed record of the same path while the solver runs: not before 4 s have passed.
  const refreshed = record([]);
  h.show({ node: refreshed });
  expect(h.asked).toHaveLength(1);
  await act(async () => void vi.advanceTimersByTime(4100));
  expect(h.asked).toHaveLength(2);
  await act(async () => h.asked[1]!.resolve("root again"));
  h.show({ node: refreshed });
  expect(h.asked).toHaveLength(2); // never twice for one record

  // Another path: the old result is not shown, and the new one is asked for at once.
  h.show({ node: record([1]), path: [1] });
  expect(h.last()).toEqual({ result: null, error: null, step: null });
  expect(h.asked.map((a) => a.path)).toEqual([[], [], [1]]);
  await act(async () => h.asked[2]!.reject(new Error("no equity here")));
  expect(h.last()).toEqual({ result: null, error: "no equity here", step: null });

  // A stopped solver: the next record is fetched without waiting.
  h.show({ node: record([1]), path: [1], running: false });
  expect(h.asked).toHaveLength(4);
});

it("waits while the view is hidden or the record is of another path, and starts afresh for another solve", async () => {
  const h = harness();
  await act(async () => h.asked[0]!.resolve("root"));
  h.show({ enabled: false, node: record([]) });
  h.show({ node: record([]), path: [2] }); // the record of the new path has not arrived
  expect(h.asked).toHaveLength(1);
  h.show({ source: 2, node: record([]) });
  expect(h.last()).toEqual({ result: null, error: null, step: null });
  expect(h.asked).toHaveLength(2);
});

it("a fetch that can be ended is ended when its line or view goes, and shows how far it got", async () => {
  const asked: { path: Path; step: (d: number, of: number) => void; resolve: (v: string) => void }[] = [];
  const seen: { result: string | null; step: { done: number; of: number } | null }[] = [];
  let cancels = 0;
  const fetch = (path: Path, onStep?: (d: number, of: number) => void) =>
    new Promise<string>((resolve) => asked.push({ path, step: onStep ?? (() => {}), resolve }));
  function Probe(p: Omit<PeriodicFetchOptions<string>, "fetch" | "cancel">) {
    seen.push(usePeriodicFetch({ ...p, fetch, cancel: () => cancels++ }));
    return null;
  }
  const base = { enabled: true, node: record([]), path: [] as Path, running: true, source: 1 };
  const view = render(<Probe {...base} />);
  const show = (o: Partial<typeof base>) => act(() => view.rerender(<Probe {...base} {...o} />));
  await act(async () => asked[0]!.step(2, 48));
  expect(seen[seen.length - 1]!.step).toEqual({ done: 2, of: 48 });
  // Another line: the old fetch is ended, not waited for, and the new one starts at once.
  show({ node: record([1]), path: [1] });
  expect([cancels, asked.map((a) => a.path)]).toEqual([1, [[], [1]]]);
  // The old one's late answer and steps are not taken.
  await act(async () => {
    asked[0]!.step(3, 48);
    asked[0]!.resolve("old");
  });
  expect(seen[seen.length - 1]).toMatchObject({ result: null, step: null });
  // The view leaves the screen: ended too; back again, asked afresh.
  show({ enabled: false, node: record([1]), path: [1] });
  expect(cancels).toBe(2);
  show({ node: record([1]), path: [1] });
  expect(asked).toHaveLength(3);
  await act(async () => asked[2]!.resolve("one"));
  expect(seen[seen.length - 1]).toMatchObject({ result: "one", step: null });
  // Gone from the page with a fetch under way: ended.
  show({ node: record([2]), path: [2] });
  expect(asked).toHaveLength(4);
  act(() => view.unmount());
  expect(cancels).toBe(3);
});
