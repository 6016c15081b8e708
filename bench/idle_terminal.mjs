// What one idle terminal costs the page: processor time of the application's processes (the
// window's and its web engine's) over BENCH_IDLE_SECONDS with one idle pane over the art, then in
// the same window with the pane's terminal taken off the page (the art and the rest of the page
// still showing), each focused and unfocused. Printed as the difference in points of one core
// and as a ratio.
//
// The terminal is taken off the page from inside it, so the window runs under WebDriver; the
// window is focused and unfocused through X, as a user's window manager would.
//
// Then what the background art's motion costs: the focused window with one idle pane and its
// art moving, the same with the desktop's animations off (reduced motion: the art stands still),
// and the bare xterm.js page with its focused cursor blinking, side by side as points of one
// core and as ratios over the bare page, each with where its time went thread by thread (the
// page's scripts and canvas drawing on its main thread, the painting of its tiles, the
// compositor thread's layer updates and texture uploads, the software GL driver's rasterizing
// of the composite, the window's own process). With BENCH_BEFORE_BIN set to another build's
// korvel, its two windows are measured in the same run beside this build's.
//
// And the floor under the art's figure: what one frame costs the web engine at the least, in a
// bare window of the application's size that composites only what changed (as the host does
// where there is no GPU), where a 4-pixel square changes at the art's rate on a still page.
// Each frame costs the engine that much whatever changed, so the art's motion costs at least
// its frame rate times it.
//
// usage: bash scripts/with-display.sh node bench/idle_terminal.mjs
//        BENCH_IDLE_SECONDS (default 30), BENCH_SETTLE_SECONDS (default 5),
//        BENCH_PARTS (default "terminal,art,floor"), BENCH_BEFORE_BIN
// Needs build/korvel, build/bench/screen_probe, build/bench/bare_webview and tests/e2e/node_modules.

import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { launch, invoke, makeProfile, setUpMs, sleep, terminalPart, visibleWindowOf } = await import("../tests/e2e/harness.mjs");
const { announce } = await import("./report.mjs");
const { engineProcesses, startBare, startBarePageOf } = await import("./bare_terminals.mjs");
const { cpuPercentOver, cpuByThreadOver, totalPercent } = await import("./cpu_time.mjs");

const run = promisify(execFile);
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 30);
const settleSeconds = Number(process.env.BENCH_SETTLE_SECONDS ?? 5);

const parts = (process.env.BENCH_PARTS ?? "terminal,art,floor").split(",");
// The art's rate under software compositing, where the floor matters.
const FLOOR_FRAMES_PER_SECOND = 6;
const firstPaneRows = terminalPart("document.querySelector('[data-pane-id]')", ".xterm-rows");
const firstPaneInput = terminalPart("document.querySelector('[data-pane-id]')", ".xterm-helper-textarea");

// Where a window's time went, by the threads that do each part of a frame.
const SHARES = [
  ["page scripts and canvas drawing", (r) => /^WebKitWeb/.test(r.process) && /^WebKitWebProces/.test(r.thread)],
  ["tile painting", (r) => /^SkiaCPUWorker/.test(r.thread)],
  ["compositor thread (layer updates, texture uploads)", (r) => /Compositor$/.test(r.thread)],
  ["software GL composite", (r) => /^llvmpipe/.test(r.thread)],
  ["window process", (r) => !/^WebKit/.test(r.process)],
];
function shares(rows) {
  const out = Object.fromEntries(SHARES.map(([name, test]) => [name, totalPercent(rows.filter(test))]));
  out.other = totalPercent(rows) - Object.values(out).reduce((a, b) => a + b, 0);
  return out;
}

// The shares that count, as "name points, …".
const sharesText = (figures) =>
  Object.entries(figures)
    .filter(([, v]) => Math.abs(v) >= 0.05)
    .map(([k, v]) => `${k} ${v.toFixed(1)}`)
    .join(", ");

// What the window of `pid` costs once settled: its percent of one core and the shares of its threads.
async function settledCost(pid) {
  await sleep(settleSeconds * 1000);
  const rows = await cpuByThreadOver(engineProcesses(pid), idleSeconds);
  return { percent: totalPercent(rows), shares: shares(rows) };
}

// Opens the profile's home folder in the window and waits for its pane's prompt; answers the
// host's pid and its window.
async function openHomeFolder(app, profile) {
  const { driver } = app;
  await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: profile.home });
  await driver.wait(() => driver.executeScript(`return /[$#]/.test(${firstPaneRows}?.textContent ?? "")`), setUpMs(30000),
    "set-up: the opened folder's pane showed no prompt");
  const host = app.hostPid();
  return { host, windowId: await visibleWindowOf(host) };
}

// One focused window with one idle pane, its terminal focused and its cursor blinking: the
// percent of one core it used and the shares of its threads.
async function artWindow({ reduced }) {
  const profile = makeProfile();
  // Reduced motion as a user's desktop has it: animations off in the GTK settings. The moving
  // window is measured moving even where the profile's default turns animations off.
  const settings = path.join(profile.configHome, "gtk-3.0", "settings.ini");
  rmSync(settings, { force: true });
  if (reduced) {
    mkdirSync(path.dirname(settings), { recursive: true });
    writeFileSync(settings, "[Settings]\ngtk-enable-animations=0\n");
  }
  const app = await launch({ profile });
  try {
    const { driver } = app;
    const { host, windowId } = await openHomeFolder(app, profile);
    await driver.executeScript(`${firstPaneInput}?.focus()`);
    await run("xdotool", ["windowfocus", "--sync", windowId]);
    return await settledCost(host);
  } finally {
    await app.stop();
    profile.remove();
  }
}

async function bareWindow() {
  const bare = await startBare({ terminals: 1, size: { cols: 120, rows: 40 } });
  try {
    return await settledCost(bare.pid);
  } finally {
    await bare.stop();
  }
}

async function beforeWindow(reduced) {
  const { stdout } = await run(process.execPath, [fileURLToPath(import.meta.url), "--art-window", reduced ? "reduced" : "moving"], {
    env: { ...process.env, KORVEL_BIN: path.resolve(process.env.BENCH_BEFORE_BIN) },
    maxBuffer: 1 << 20,
  });
  return JSON.parse(stdout.trim().split("\n").at(-1));
}

// A window run as this script's child for another build (BENCH_BEFORE_BIN): it prints its figure
// as one line of JSON.
const childWindow = process.argv.indexOf("--art-window");
if (childWindow > 0) {
  console.log(JSON.stringify(await artWindow({ reduced: process.argv[childWindow + 1] === "reduced" })));
  process.exit(0);
}

announce("idle_terminal", `${idleSeconds} s idle, one pane against the same page without its terminal; the art moving, still, and the bare page`);
if (parts.includes("terminal")) await terminalCost();
if (parts.includes("art")) await artPart();
if (parts.includes("floor")) await floorPart();
console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);

async function artPart() {
  const windows = [
    ["this build, art moving", () => artWindow({ reduced: false })],
    ["this build, reduced motion", () => artWindow({ reduced: true })],
  ];
  if (process.env.BENCH_BEFORE_BIN) {
    windows.push(["before, art moving", () => beforeWindow(false)], ["before, reduced motion", () => beforeWindow(true)]);
  }
  windows.push(["bare page, blinking cursor", bareWindow]);
  const figures = {};
  for (const [name, measure] of windows) figures[name] = await measure();
  const bare = figures["bare page, blinking cursor"].percent;
  for (const [name] of windows) {
    const f = figures[name];
    console.log(`focused, ${idleSeconds} s: ${name}: ${f.percent.toFixed(1)}% of one core (ratio ${(f.percent / Math.max(bare, 0.1)).toFixed(2)} over the bare page; ${sharesText(f.shares)})`);
  }
  for (const build of ["this build", ...(process.env.BENCH_BEFORE_BIN ? ["before"] : [])]) {
    const moving = figures[`${build}, art moving`].percent;
    const still = figures[`${build}, reduced motion`].percent;
    console.log(`${build}: the art's motion costs ${(moving - still).toFixed(1)} points of one core (moving over still ${(moving / Math.max(still, 0.1)).toFixed(2)}); the moving window is ${(moving - bare).toFixed(1)} points over the bare page`);
  }
}

async function terminalCost() {
  const profile = makeProfile();
  const app = await launch({ profile });
  try {
    const { driver } = app;
    const { host, windowId } = await openHomeFolder(app, profile);
    const measure = async (focused) => {
      if (focused) await run("xdotool", ["windowfocus", "--sync", windowId]);
      else await run(path.join(repo, "build", "bench", "screen_probe"), ["focus-none"]);
      await sleep(settleSeconds * 1000);
      return cpuPercentOver(engineProcesses(host), idleSeconds);
    };
    // The terminal is focused in its pane, with its cursor blinking, as after a command.
    await driver.executeScript(`${firstPaneInput}?.focus()`);
    const withTerminal = { focused: await measure(true), unfocused: await measure(false) };
    await driver.executeScript("document.querySelectorAll('[data-pane-id] .qx-terminal-inner').forEach((e) => { e.style.display = 'none'; })");
    const without = { focused: await measure(true), unfocused: await measure(false) };
    for (const state of ["focused", "unfocused"]) {
      const a = withTerminal[state];
      const b = without[state];
      console.log(`idle CPU over ${idleSeconds} s, ${state}: one idle pane ${a.toFixed(1)}%, the same page without the terminal ${b.toFixed(1)}%, ` +
        `the terminal costs ${(a - b).toFixed(1)} points of one core (ratio ${(a / Math.max(b, 0.1)).toFixed(2)})`);
    }
  } finally {
    await app.stop();
    profile.remove();
  }
}

async function floorPart() {
  const page = pathToFileURL(path.join(repo, "bench", "frame_floor.html"));
  page.search = `?size=4&fps=${FLOOR_FRAMES_PER_SECOND}`;
  const bare = startBarePageOf(page.href, ["--composite-damage"]);
  try {
    const { percent, shares: floorShares } = await settledCost(bare.pid);
    console.log(`the engine's floor, ${idleSeconds} s: a 4-pixel square changing ${FLOOR_FRAMES_PER_SECOND} times a second in a bare window ` +
      `composited by damage: ${percent.toFixed(1)}% of one core (${(percent / FLOOR_FRAMES_PER_SECOND).toFixed(2)} points a frame; ${sharesText(floorShares)})`);
  } finally {
    await bare.stop();
  }
}
