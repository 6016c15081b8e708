// Processor time of processes, read from /proc, as percent of one core over a stretch of time.

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// User and system time of a process and its threads so far, in clock ticks (0 once it ended).
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

// Each of `processes` ({ pid, name }) with the percent of one core it used over `seconds`.
export async function cpuOver(processes, seconds) {
  const before = processes.map((p) => cpuTicks(p.pid));
  await sleep(seconds * 1000);
  return processes.map((p, i) => ({ ...p, percent: (100 * (cpuTicks(p.pid) - before[i])) / CLOCK_TICKS / seconds }));
}

export const totalPercent = (rows) => rows.reduce((sum, r) => sum + r.percent, 0);

// The percent of one core that `processes` used together over `seconds`.
export async function cpuPercentOver(processes, seconds) {
  return totalPercent(await cpuOver(processes, seconds));
}
