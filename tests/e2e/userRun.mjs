// The application started as a user starts it: no WebDriver, no automation flag, a folder on
// the command line. Tests drive it with the X keyboard (xdotool) and watch its processes from
// outside, which is where a dying page shows.

import { execFile, execFileSync, spawn } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { constants } from "node:os";
import { promisify } from "node:util";
import { KORVEL_BIN, TEST_HOST_ENV, childPids, commandLine, descendantPids, setUpMs, setUpStep, sleep, visibleWindowOf, within } from "./harness.mjs";

const run = promisify(execFile);

export function cwdOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/cwd`);
  } catch {
    return "";
  }
}

// The terminal a process reads from (its standard input), or "" once it is gone.
export function ttyOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/fd/0`);
  } catch {
    return "";
  }
}

// The size of the terminal `pid` reads from, as its pty has it ({ cols, rows }), or null when it
// cannot be read. Read from outside: a command typed into a busy page may take long to answer.
export async function terminalSizeOf(pid) {
  const tty = ttyOf(pid);
  if (!tty) return null;
  const { stdout } = await run("stty", ["-F", tty, "size"]).catch(() => ({ stdout: "" }));
  const [rows, cols] = stdout.trim().split(/\s+/).map(Number);
  return rows > 0 && cols > 0 ? { cols, rows } : null;
}

// Resident memory of a process in kB (0 once it is gone).
export function rssKb(pid) {
  try {
    const match = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// Resident and proportional set size of a process in kB (zeros once it is gone). The
// proportional size shares each page among the processes that map it, so the three
// processes of the window can be added up.
export function memoryKb(pid) {
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0);
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return { rss: field(rollup, "Rss"), pss: field(rollup, "Pss") };
  } catch {
    return { rss: rssKb(pid), pss: 0 };
  }
}

// The fields of /proc/<pid>/stat after the command name, numbered as in proc(5) (3 = state).
function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return ["", "", "", ...stat.slice(stat.lastIndexOf(")") + 2).trim().split(" ")];
}

export function isAlive(pid) {
  try {
    const state = statFields(pid)[3];
    return state !== "Z" && state !== "X";
  } catch {
    return false;
  }
}

// Whether the process has a handler installed for the signal (its SigCgt mask).
export function catchesSignal(pid, signal) {
  const mask = /SigCgt:\s+([0-9a-f]+)/.exec(readOr(`/proc/${pid}/status`))?.[1];
  return mask !== undefined && ((BigInt(`0x${mask}`) >> BigInt(constants.signals[signal] - 1)) & 1n) === 1n;
}

function readOr(file, fallback = "") {
  try {
    return readFileSync(file, "utf8").trim();
  } catch {
    return fallback;
  }
}

// What a process is doing, for a report: its state, where in the kernel it waits, the
// foreground process group of its terminal, and its children.
export function processState(pid) {
  try {
    const fields = statFields(pid);
    return {
      pid,
      state: fields[3],
      foregroundGroup: Number(fields[8]),
      wchan: readOr(`/proc/${pid}/wchan`),
      kernelStack: readOr(`/proc/${pid}/stack`).split("\n").slice(0, 6).map((line) => line.replace(/^\[<[0-9a-f]+>\] /, "")),
      children: childPids(pid).map((child) => `${child} ${commandLine(child).join(" ")}`),
    };
  } catch {
    return { pid, state: "gone" };
  }
}

// Processor time per thread (clock ticks), by thread id and name.
export function threadTimes(pid) {
  const times = new Map();
  for (const tid of (() => {
    try {
      return readdirSync(`/proc/${pid}/task`);
    } catch {
      return [];
    }
  })()) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = statFields(`${pid}/task/${tid}`);
      times.set(tid, { name, ticks: Number(fields[14]) + Number(fields[15]), state: fields[3] });
    } catch {
      // the thread ended
    }
  }
  return times;
}

// The busiest threads of a process over `ms`, as "name state percent" lines.
export async function busiestThreads(pid, ms = 1000, count = 6) {
  const before = threadTimes(pid);
  await sleep(ms);
  const after = threadTimes(pid);
  const ticksPerSecond = 100;
  return [...after]
    .map(([tid, { name, ticks, state }]) => ({ tid, name, state, percent: ((ticks - (before.get(tid)?.ticks ?? ticks)) * 100 * 1000) / (ticksPerSecond * ms) }))
    .sort((a, b) => b.percent - a.percent)
    .slice(0, count)
    .map(({ tid, name, state, percent }) => `${tid} ${name} ${state} ${percent.toFixed(0)}%`);
}

// The shells the application runs for its terminals: bash or zsh processes the host started.
// Not every bash below it: a shell forks copies of itself for a pipeline or a subshell, which
// would count as panes while a command runs.
export function shellPids(hostPid) {
  return childPids(hostPid).filter((pid) => /(^|\/)(bash|zsh)$/.test(commandLine(pid)[0] ?? ""));
}

// The system calls a shell sleeps in while it waits for a key at its prompt: read, poll, select,
// ppoll, pselect6 (x86-64 and arm64 numbers).
const READING_CALLS = process.arch === "arm64" ? new Set([63, 72, 73]) : new Set([0, 7, 23, 270, 271]);

// Whether a shell sleeps waiting for input with nothing of its own running: its start-up files
// are read and its prompt written. Null when the kernel does not tell.
export function waitsAtPrompt(pid) {
  let call;
  try {
    call = readFileSync(`/proc/${pid}/syscall`, "utf8").trim();
  } catch {
    return null;
  }
  if (call === "running") return false;
  try {
    return READING_CALLS.has(Number(call.split(" ")[0])) && statFields(pid)[3] === "S" && childPids(pid).length === 0;
  } catch {
    return false;
  }
}

export function webProcessPids(hostPid) {
  return childPids(hostPid).filter((pid) => (commandLine(pid)[0] ?? "").endsWith("WebKitWebProcess"));
}

export function networkProcessPids(hostPid) {
  return childPids(hostPid).filter((pid) => (commandLine(pid)[0] ?? "").endsWith("WebKitNetworkProcess"));
}

// `bin`: another build of the host (a benchmark puts an older one beside the current one).
export async function startAsUser({ profile, folder, env = {}, bin = KORVEL_BIN }) {
  const child = spawn(bin, [folder], {
    cwd: folder,
    env: { ...process.env, ...profile.env, ...TEST_HOST_ENV, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stdout.on("data", () => {});
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));

  let windowId = "";
  try {
    windowId = await setUpStep(
      "the application's window to show",
      async () => {
        if (child.exitCode !== null || child.signalCode !== null) throw new Error("the application ended before it showed a window");
        return visibleWindowOf(child.pid);
      },
      30000,
      200,
    );
  } catch (error) {
    child.kill("SIGKILL");
    throw new Error(`${error.message}\n${stderr}`);
  }

  const app = {
    pid: child.pid,
    windowId,
    exited,
    stderr: () => stderr,
    alive: () => child.exitCode === null && child.signalCode === null,
    webProcesses: () => webProcessPids(child.pid),
    networkProcesses: () => networkProcessPids(child.pid),
    shells: () => shellPids(child.pid),
    async focus() {
      await run("xdotool", ["windowfocus", "--sync", windowId]).catch(() => {});
    },
    // Keys as X delivers them to the focused window, for example "ctrl+shift+d".
    async key(...keys) {
      await run("xdotool", ["key", "--clearmodifiers", ...keys]);
    },
    // A left click at a point of the window.
    async click(x, y) {
      await run("xdotool", ["mousemove", "--window", windowId, String(x), String(y), "click", "1"]);
    },
    async type(text) {
      await run("xdotool", ["type", "--delay", "8", "--clearmodifiers", text]);
    },
    async stop() {
      const left = descendantPids(child.pid);
      if (app.alive()) child.kill("SIGTERM");
      // The timer is cleared once the host ends: a pending one would keep the run's process
      // alive for the rest of its five seconds after its last window closed.
      const ended = await within(5000, exited, "the application's exit").catch(() => null);
      if (!ended) child.kill("SIGKILL");
      for (const pid of left) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
    },
  };
  return app;
}

// Waits until the shells that `shells()` lists have stopped coming and going for half a second
// and each of them waits at its prompt, seen twice in a row, then a moment more for the prompts
// to reach the screen. Where the kernel does not say what a shell waits for, the list standing
// still for 1.5 s and a second more stand in. At most the set-up deadline of 20 s.
export async function untilSettled(shells) {
  let last = shells().join(",");
  let stableSince = Date.now();
  let readySeen = 0;
  let unknown = false;
  const deadline = Date.now() + setUpMs(20000);
  for (;;) {
    const now = shells();
    const listed = now.join(",");
    if (listed !== last) {
      last = listed;
      stableSince = Date.now();
      readySeen = 0;
    }
    const waiting = now.map(waitsAtPrompt);
    unknown ||= waiting.includes(null);
    readySeen = waiting.every((w) => w === true) ? readySeen + 1 : 0;
    const stableMs = Date.now() - stableSince;
    if (Date.now() >= deadline) break;
    if (unknown ? stableMs >= 1500 : stableMs >= 500 && readySeen >= 2) break;
    await sleep(100);
  }
  await sleep(unknown ? 1000 : 300);
}

// Splits the focused pane (Ctrl+Shift+D) and waits for the new pane's shell, then for the
// shells to settle. On a loaded machine the split may come long after the keys: typing before
// it lands would send part of a line to one pane and the rest to the new one. False when no new
// shell came within the set-up deadline of a minute.
export async function splitPane(app) {
  const before = app.shells().length;
  await app.key("ctrl+shift+d");
  // A press that reached no window (the focus moving at that moment) is pressed again once;
  // a slow shell start waits for the rest of the minute.
  let grew = await eventually(() => app.shells().length > before, setUpMs(10000), 200);
  if (!grew) {
    await app.key("ctrl+shift+d");
    grew = await eventually(() => app.shells().length > before, setUpMs(50000), 200);
  }
  await untilSettled(app.shells);
  return grew;
}

// Waits until `test()` holds, polling; false when `ms` passed first. The deadline is a quiet
// machine's `ms` stretched with the load when the wait starts (one already given through setUpMs
// stretches once more, which only lengthens a wait that is failing).
export async function eventually(test, ms = 15000, every = 100) {
  const deadline = Date.now() + setUpMs(ms);
  while (Date.now() < deadline) {
    if (await test()) return true;
    await sleep(every);
  }
  return Boolean(await test());
}

export function filesIn(folder) {
  try {
    return readdirSync(folder);
  } catch {
    return [];
  }
}

// The screen's pixels as RGB rows, from an X screenshot.
export async function screenRgb() {
  const { stdout: geometry } = await run("xdpyinfo");
  const [, width, height] = /dimensions:\s+(\d+)x(\d+)/.exec(geometry) ?? [];
  const data = execFileSync("bash", ["-c", "xwd -root -silent | convert xwd:- rgb:-"], { maxBuffer: 64 * 1024 * 1024 });
  return { width: Number(width), height: Number(height), data };
}

// Scans the rows top to bottom for runs of pixels that `test(r, g, b)` accepts, and hands each
// row's longest run to `seen(y, run)`; a `seen` that returns true ends the scan.
function scanRows({ width, height, data }, test, seen) {
  for (let y = 0; y < height; y++) {
    let run = 0;
    let best = 0;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      run = test(data[i], data[i + 1], data[i + 2]) ? run + 1 : 0;
      if (run > best) best = run;
    }
    if (seen(y, best)) return;
  }
}

// The longest run of pixels in any one row that `test(r, g, b)` accepts.
export function longestRow(screen, test) {
  let best = 0;
  scanRows(screen, test, (_, run) => {
    best = Math.max(best, run);
    return false;
  });
  return best;
}

// The first row holding a run of at least `length` pixels that `test` accepts; -1 when none.
export function firstRow(screen, test, length) {
  let found = -1;
  scanRows(screen, test, (y, run) => {
    if (run >= length) found = y;
    return found >= 0;
  });
  return found;
}

// Where a window lies on the screen: { x, y, width, height } in screen pixels.
export async function windowGeometry(windowId) {
  const { stdout } = await run("xwininfo", ["-id", String(windowId)]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)?.[1] ?? NaN);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), width: field("Width"), height: field("Height") };
}

// The colours inside `rect` of a screenshot, most frequent first, each as { hex, share }
// (the share of the rectangle's pixels it covers).
export function coloursIn({ width, height, data }, rect) {
  const counts = new Map();
  let total = 0;
  for (let y = Math.max(0, rect.y); y < Math.min(height, rect.y + rect.height); y++) {
    for (let x = Math.max(0, rect.x); x < Math.min(width, rect.x + rect.width); x++) {
      const i = (y * width + x) * 3;
      const hex = `#${[data[i], data[i + 1], data[i + 2]].map((c) => c.toString(16).padStart(2, "0")).join("")}`;
      counts.set(hex, (counts.get(hex) ?? 0) + 1);
      total++;
    }
  }
  return [...counts].map(([hex, n]) => ({ hex, share: n / total })).sort((a, b) => b.share - a.share);
}
