// Processor time of processes, read from /proc, as percent of one core over a stretch of time.

import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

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

// The threads of a process: { tid, name } (their names as the kernel has them, at most 15 characters).
function threadsOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).map((tid) => {
      let name = "";
      try {
        name = readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
      } catch {
        // gone meanwhile
      }
      return { tid, name };
    });
  } catch {
    return [];
  }
}

function threadTicks(pid, tid) {
  try {
    const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

// Where the processor time of `processes` ({ pid, name }) went over `seconds`, thread by thread:
// rows of { process, thread, percent } (percent of one core), threads of one name in one process
// added together (a thread pool's workers share a name), largest first.
export async function cpuByThreadOver(processes, seconds) {
  const take = () => processes.flatMap((p) => threadsOf(p.pid).map((t) => ({ ...t, pid: p.pid, process: p.name, ticks: threadTicks(p.pid, t.tid) })));
  const before = new Map(take().map((t) => [`${t.pid}/${t.tid}`, t.ticks]));
  await sleep(seconds * 1000);
  const sums = new Map();
  for (const t of take()) {
    const used = t.ticks - (before.get(`${t.pid}/${t.tid}`) ?? 0);
    const key = `${t.process}\t${t.name.replace(/\d+$/, "")}`;
    sums.set(key, (sums.get(key) ?? 0) + used);
  }
  return [...sums]
    .map(([key, ticks]) => {
      const [process, thread] = key.split("\t");
      return { process, thread, percent: (100 * ticks) / CLOCK_TICKS / seconds };
    })
    .sort((a, b) => b.percent - a.percent);
}
