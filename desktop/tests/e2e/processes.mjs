// The processes a window run leaves under this build's program, for the
// checks' memory and CPU figures.
import { readdirSync, readFileSync, readlinkSync } from "node:fs";

const fieldsOf = (stat) => stat.slice(stat.lastIndexOf(")") + 2).split(" ");

/** The program itself and every process under it: pid, the name in its stat line and the stat fields after that name. */
export function processesUnder(program) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      // The sandbox may stand between the program and its web process.
      let ours = name === "quorvanta" && readlinkSync(`/proc/${entry}/exe`) === program;
      let parent = fieldsOf(stat)[1];
      for (let up = 0; up < 4 && !ours && Number(parent) > 1; up++) {
        ours = readlinkSync(`/proc/${parent}/exe`) === program;
        parent = fieldsOf(readFileSync(`/proc/${parent}/stat`, "utf8"))[1];
      }
      if (ours) found.push({ pid: Number(entry), name, fields: fieldsOf(stat) });
    } catch {
      // Gone, or not ours to read.
    }
  }
  return found;
}

/**
 * The process `root` and every process under it, each with its depth below `root` (0 for `root`): found by
 * parent pids alone, so processes of another run of the same build are never among them.
 */
export function processesUnderPid(root) {
  const all = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      all.push({ pid: Number(entry), name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), fields: fieldsOf(stat) });
    } catch {
      // Gone, or not ours to read.
    }
  }
  const children = new Map();
  for (const p of all) {
    const parent = Number(p.fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(p);
  }
  const found = [];
  const self = all.find((p) => p.pid === root);
  if (!self) return found;
  for (let level = [{ ...self, depth: 0 }]; level.length > 0; ) {
    found.push(...level);
    level = level.flatMap((p) => (children.get(p.pid) ?? []).map((c) => ({ ...c, depth: p.depth + 1 })));
  }
  return found;
}

export const isWebProcess = (p) => p.name.startsWith("WebKitWebProces");
export const isEngine = (p) => p.name.startsWith("quorvanta-engi");

/** A process's proportional set (its share of pages it shares), KiB; 0 when it is gone. */
export function proportionalKiB(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** Resident memory in KiB, 0 once the process has ended. */
export function residentKiB(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)?.[1] ?? 0);
  } catch {
    return 0;
  }
}
