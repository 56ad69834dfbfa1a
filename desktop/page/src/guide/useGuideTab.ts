import { useEffect, useRef, useState } from "preact/hooks";
import { onGuideRequest, type GuideTarget } from "./navigation";

export interface GuideTab<T extends string> {
  tab: T | "guide";
  /** The tab to go back to from the guide, when one was remembered. */
  from: T | null;
  target: GuideTarget | null;
  /** Shows a tab; entering the guide remembers the tab it came from. */
  show(tab: T | "guide"): void;
  back(): void;
}

/**
 * A workspace's tabs with the Guide among them: every guide request of the
 * page (a help mark, a link in the guide) opens the Guide tab on its target.
 */
export function useGuideTab<T extends string>(first: T): GuideTab<T> {
  const [tab, setTab] = useState<T | "guide">(first);
  const [from, setFrom] = useState<T | null>(null);
  const [target, setTarget] = useState<GuideTarget | null>(null);
  const current = useRef(tab);
  current.current = tab;

  const show = (next: T | "guide") => {
    const now = current.current;
    if (next === "guide" && now !== "guide") setFrom(now);
    setTab(next);
  };

  useEffect(
    () =>
      onGuideRequest((t) => {
        setTarget(t);
        show("guide");
      }),
    [],
  );

  return { tab, from, target, show, back: () => show(from ?? first) };
}
