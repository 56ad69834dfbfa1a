// What the workspace keeps for the study views besides the line: the seat
// shown, the grouping, the class and bucket picks that narrow the Hands
// view, and the equities Breakdown and Graphs draw from.
import { useEffect, useMemo, useState } from "preact/hooks";
import { cardText } from "../core/cards";
import type { FilterTest } from "../core/filter";
import { classList, classTable, groupingOn, type Grouping } from "../core/handClasses";
import type { HeadsUp } from "./useHeadsUp";
import { readMeta } from "./node";
import { EQUITY_BUCKETS, filterWithCard, type Player } from "./study";
import { usePeriodicFetch } from "./usePeriodicFetch";
import { readRunouts } from "./runouts/runouts";
import type { StudyViewProps } from "./views";

type PickFrom = "classes" | "breakdown";

export interface StudyPicks {
  /** Extra properties every study view gets. */
  props: Pick<StudyViewProps, "seat" | "onSeat" | "narrowing" | "equities" | "equityError" | "equityStep" | "grouping" | "onGrouping" | "onPickClass" | "onPickBucket" | "onPickCard" | "runouts" | "onDeal" | "onSaved">;
  /** The Hands view's test: the picks and the filter together. */
  handsTest: FilterTest | null;
  /** The pick labels, for the notice over the Hands view; empty without a pick. */
  labels: string[];
  from: PickFrom;
  showAll: () => void;
}

const EQUITY_VIEWS = ["breakdown", "graphs"];

/**
 * The Hands view's test: a hand passes when it is of the picked class (in its
 * player's class list), lies in the picked bucket when the bucket is its
 * player's, and passes the filter. The player is told by the hand list the
 * test is asked about. None when nothing narrows.
 */
export function combinedTest(
  picked: { lists: readonly Uint8Array[]; id: number } | null,
  bucket: { player: Player; mask: Uint8Array } | null,
  filterTest: FilterTest | null,
  secondHands: Uint8Array | null,
  thirdHands: Uint8Array | null = null,
): FilterTest | null {
  if (!picked && !bucket) return filterTest;
  return (hands, offset, score, nuts, board) => {
    const player = hands === secondHands ? 1 : hands === thirdHands ? 2 : 0;
    const h = offset >> 2;
    if (picked && picked.lists[player]?.[h] !== picked.id) return false;
    if (bucket && bucket.player === player && !bucket.mask[h]) return false;
    return !filterTest || filterTest(hands, offset, score, nuts, board);
  };
}

export function useStudy(s: HeadsUp, view: string, setView: (key: string) => void, filterTest: FilterTest | null, onStudyTab: boolean): StudyPicks {
  const [seat, setSeat] = useState<number | null>(null);
  const [asked, setAsked] = useState<Grouping>("made");
  const [classPick, setClassPick] = useState<{ id: number; grouping: Grouping } | null>(null);
  const [bucketPick, setBucketPick] = useState<{ player: Player; bucket: number; mask: Uint8Array } | null>(null);
  const [from, setFrom] = useState<PickFrom>("classes");
  const pathKey = s.nav.path.join(",");
  // Every move along the line returns to the actor's range and drops the bucket, which belongs to one node.
  useEffect(() => {
    setSeat(null);
    setBucketPick(null);
  }, [pathKey, s.built]);
  useEffect(() => setClassPick(null), [s.built]);

  const meta = useMemo(() => (s.node ? readMeta(s.node.meta) : null), [s.node]);
  const boardSize = meta?.board.length ?? 0;
  // A draw class picked before the river means nothing there.
  const liveClass = classPick && groupingOn(classPick.grouping, boardSize) === classPick.grouping ? classPick : null;
  const classes = useMemo(
    () => (liveClass && s.node && s.built && meta ? s.built.hands.map((hands, p) => classList(hands, meta.board, s.node!.score[p]!, liveClass.grouping)) : null),
    [liveClass?.grouping, s.node, s.built, meta],
  );
  const handsTest = useMemo(
    () => combinedTest(classes && liveClass ? { lists: classes, id: liveClass.id } : null, bucketPick, filterTest, s.built?.hands[1] ?? null, s.built?.hands[2] ?? null),
    [classes, liveClass?.id, bucketPick, filterTest, s.built],
  );

  const equity = usePeriodicFetch({
    enabled: onStudyTab && EQUITY_VIEWS.includes(view) && s.settled,
    node: s.node,
    path: s.nav.path,
    running: s.progress?.running === true,
    source: s.built,
    fetch: s.equity,
    cancel: s.stopEquity,
  });

  const runouts = usePeriodicFetch({
    enabled: onStudyTab && view === "runouts" && s.settled && meta?.kind === "chance",
    node: s.node,
    path: s.nav.path,
    running: s.progress?.running === true,
    source: s.built,
    fetch: (path) => s.runouts(path).then(readRunouts),
  });

  const labels = [
    ...(liveClass ? [classTable(liveClass.grouping)[liveClass.id]?.label ?? ""] : []),
    ...(bucketPick ? [`equity ${EQUITY_BUCKETS[bucketPick.bucket]?.label.toLowerCase() ?? ""}`] : []),
  ];
  return {
    props: {
      seat,
      onSeat: setSeat,
      narrowing: labels.join(", "),
      equities: equity.result,
      equityError: equity.error,
      equityStep: equity.step,
      grouping: asked,
      onGrouping: (g) => {
        if (g !== asked) setClassPick(null);
        setAsked(g);
      },
      onPickClass: (id, pickedIn) => {
        setClassPick({ id, grouping: groupingOn(asked, boardSize) });
        setFrom(pickedIn);
        if (pickedIn === "breakdown") setSeat(null);
        setView("hands");
      },
      onPickBucket: (player, bucket, mask) => {
        setBucketPick({ player, bucket, mask });
        setFrom("breakdown");
        setSeat(player);
        setView("hands");
      },
      runouts: { report: runouts.result, error: runouts.error, busy: !s.settled },
      onDeal: (card) => {
        s.deal(card);
        setView("hands");
      },
      onSaved: (name) => s.noteFile(`Saved ${name}.`),
      onPickCard: (card) => {
        s.setFilter(filterWithCard(s.filter, cardText(card)));
        setSeat(null);
        setView("hands");
      },
    },
    handsTest,
    labels,
    from,
    showAll: () => {
      setClassPick(null);
      setBucketPick(null);
    },
  };
}

/** "Showing only …" over the Hands view while a class or a bucket is picked. */
export function NarrowingNotice({ picks, onBack }: { picks: StudyPicks; onBack: () => void }) {
  if (picks.labels.length === 0) return null;
  return (
    <p class="narrowing" role="status">
      Showing only <b>{picks.labels.join(", ")}</b>{" "}
      <button type="button" class="link" onClick={picks.showAll}>Show all hands</button>{" "}
      <button type="button" class="link" onClick={onBack}>Back to {picks.from}</button>
    </p>
  );
}
