// The Batch tab's state in the workspace: the shown report, the run and its
// status, the error and the flops whose solves are kept.
import { useEffect, useRef, useState } from "preact/hooks";
import { offerForAutomation } from "../automation";
import { playerNames } from "../core/cards";
import type { Draft } from "../core/spot";
import { draftFromConfig, fileNameOf, readWhole } from "../postflop/files";
import { fileSize } from "../transport/files";
import type { BatchTap, HeadsUp } from "../postflop/useHeadsUp";
import { getKept, keptFlops, keptMessage } from "./kept";
import { readReport, type BatchReport } from "./report";
import { batchRefusal, BatchRun, newReport, type FlopTimes, type RunStatus } from "./run";

/** Reports are small; a file far beyond any report is refused before it is read. */
export const LARGEST_REPORT_BYTES = 64 * 1024 * 1024;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface ReportFile {
  name: string;
  size: number;
  text(): Promise<string>;
}

export interface Batch {
  report: BatchReport | null;
  status: RunStatus | null;
  error: string | null;
  /** What the last run left out or did not keep: it stays in sight after the run. */
  leftOver: string[];
  kept: ReadonlySet<string>;
  run(flops: string[], iterations: number): Promise<void>;
  stop(): void;
  open(file: ReportFile): Promise<void>;
  /** Opens a report through the host's open dialog. */
  choose(): Promise<void>;
  study(flop: string): Promise<void>;
}

export function useBatch(s: HeadsUp, showStudy: () => void): Batch {
  const [report, setReport] = useState<BatchReport | null>(null);
  const [status, setStatus] = useState<RunStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [leftOver, setLeftOver] = useState<string[]>([]);
  const [kept, setKept] = useState<ReadonlySet<string>>(new Set());
  const running = useRef<BatchRun | null>(null);
  const times = useRef<FlopTimes[]>([]);
  useEffect(() => offerForAutomation("batchTimes", () => times.current), []);

  const stop = () => running.current?.stop();

  const run = async (flops: string[], iterations: number) => {
    if (running.current || flops.length === 0 || !s.draft) return;
    const refused = batchRefusal(s.draft, s.threePlayers);
    if (refused) {
      setError(refused);
      return;
    }
    const draft: Draft = { ...s.draft, turnExact: false };
    let fresh: BatchReport;
    try {
      fresh = newReport(draft, flops[0] ?? "");
    } catch (e) {
      setError(messageOf(e));
      return;
    }
    let r: BatchRun | null = null;
    const tap: BatchTap = { progress: (p) => r?.progress(p), crashed: (m) => r?.crashed(m), stop: () => r?.stop() };
    const client = s.beginBatch(tap, draft);
    if (!client) {
      setError("The batch stopped: the solver is not running.");
      return;
    }
    const shown = new Set<string>();
    let last: RunStatus | null = null;
    r = new BatchRun(client, {
      status: (next) => {
        last = next;
        setStatus(next);
      },
      report: (next) => setReport(next),
      kept: (flop) => {
        shown.add(flop);
        setKept(new Set(shown));
      },
    });
    running.current = r;
    times.current = r.times;
    setError(null);
    setLeftOver([]);
    setReport(null);
    setKept(new Set());
    setStatus({ done: 0, total: flops.length, board: flops[0] ?? "", iteration: 0, iterations, seconds: 0, skipped: [], unkept: null });
    try {
      const done = await r.run(fresh, draft, flops, iterations);
      if (!done) setReport(null);
    } catch (e) {
      setError(`The batch stopped: ${messageOf(e)}`);
    } finally {
      s.endBatch(tap);
      running.current = null;
      setStatus(null);
      const end = last as RunStatus | null;
      if (end) setLeftOver([...(end.skipped.length ? [`Left out: ${end.skipped.join("; ")}`] : []), ...(end.unkept ? [end.unkept] : [])]);
    }
  };

  const open = async (file: ReportFile) => {
    const fail = (message: string) => setError(`${file.name} could not be opened. ${message}`);
    if (file.size > LARGEST_REPORT_BYTES) return fail("The file is far larger than any batch report.");
    let text: string;
    try {
      text = await file.text();
    } catch (e) {
      return fail(messageOf(e));
    }
    const read = readReport(text);
    if ("error" in read) return fail(read.error);
    setReport(read.value);
    setError(null);
    setLeftOver([]);
    let flops: string[] = [];
    if (read.value.id !== "") flops = await keptFlops(read.value.id).catch(() => []);
    setKept(new Set(flops));
  };

  const choose = async () => {
    const files = globalThis.quorvantaFiles;
    if (!files) return;
    let path: string | null;
    let size: number;
    try {
      path = await files.chooseOpenFile({ title: "Open a batch report", name: "Batch reports", extensions: ["json"] });
      if (path === null) return;
    } catch (e) {
      setError(`The report could not be opened: ${messageOf(e)}`);
      return;
    }
    try {
      size = await fileSize(path);
    } catch (e) {
      setError(`${fileNameOf(path)} could not be opened. ${messageOf(e)}`);
      return;
    }
    const where = path;
    await open({
      name: where.split(/[\\/]/).pop() ?? where,
      size,
      text: async () => new TextDecoder().decode(await readWhole(where, (p, o, n) => files.readFile(p, o, n))),
    });
  };

  const study = async (flop: string) => {
    const shownReport = report;
    const current = s.draft;
    if (!shownReport || !current) return;
    const draft: Draft = {
      ...draftFromConfig(shownReport.config),
      board: flop,
      names: shownReport.names.length >= 2 ? shownReport.names : playerNames(current.names),
      maxIterations: current.maxIterations,
      targetPct: current.targetPct,
    };
    s.replaceDraft(draft);
    showStudy();
    if (!kept.has(flop)) {
      await s.buildAndSolve(draft);
      return;
    }
    stop();
    s.keepDraft(draft);
    const name = `The kept solve of ${flop}`;
    try {
      const record = await getKept(shownReport.id, flop);
      if (!record) {
        await s.buildAndSolve(draft);
        return;
      }
      // Each kept flop ran every iteration the batch asked for: a stop ends the run before its flop is kept.
      const ran = shownReport.rows.find((r) => r.board === flop)?.iterations ?? null;
      await s.openSolve(draft, record.config, record.snapshot, record.elapsedMs, name, ran);
    } catch (e) {
      s.setStepError(`${name} could not be opened. ${keptMessage(e)}`);
    }
  };

  return { report, status, error, leftOver, kept, run, stop, open, choose, study };
}
