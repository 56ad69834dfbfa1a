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

export const isWebProcess = (p) => p.name.startsWith("WebKitWebProces");
export const isEngine = (p) => p.name.startsWith("quorvanta-engi");

/** Resident memory in KiB, 0 once the process has ended. */
export function residentKiB(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)?.[1] ?? 0);
  } catch {
    return 0;
  }
}
