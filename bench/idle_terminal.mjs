// What one idle terminal costs the page: processor time of the application's processes (the
// window's and its web engine's) over BENCH_IDLE_SECONDS with one idle pane over the art, then in
// the same window with the pane's terminal taken off the page (the art and the rest of the page
// still showing), each focused and unfocused. Printed as the difference in points of one core
// and as a ratio.
//
// The terminal is taken off the page from inside it, so the window runs under WebDriver; the
// window is focused and unfocused through X, as a user's window manager would.
//
// usage: bash scripts/with-display.sh node bench/idle_terminal.mjs
//        BENCH_IDLE_SECONDS (default 30), BENCH_SETTLE_SECONDS (default 5)
// Needs build/korvel, build/bench/screen_probe and tests/e2e/node_modules.

import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { launch, invoke, makeProfile, setUpMs, sleep, terminalPart, visibleWindowOf } = await import("../tests/e2e/harness.mjs");
const { announce } = await import("./report.mjs");
const { engineProcesses } = await import("./bare_terminals.mjs");
const { cpuPercentOver } = await import("./cpu_time.mjs");

const run = promisify(execFile);
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 30);
const settleSeconds = Number(process.env.BENCH_SETTLE_SECONDS ?? 5);

const firstPaneRows = terminalPart("document.querySelector('[data-pane-id]')", ".xterm-rows");

announce("idle_terminal", `${idleSeconds} s idle, one pane against the same page without its terminal`);
const profile = makeProfile();
const app = await launch({ profile });
try {
  const { driver } = app;
  await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: profile.home });
  await driver.wait(() => driver.executeScript(`return /[$#]/.test(${firstPaneRows}?.textContent ?? "")`), setUpMs(30000),
    "set-up: the opened folder's pane showed no prompt");
  const host = app.hostPid();
  const windowId = await visibleWindowOf(host);
  const measure = async (focused) => {
    if (focused) await run("xdotool", ["windowfocus", "--sync", windowId]);
    else await run(path.join(repo, "build", "bench", "screen_probe"), ["focus-none"]);
    await sleep(settleSeconds * 1000);
    return cpuPercentOver(engineProcesses(host), idleSeconds);
  };
  // The terminal is focused in its pane, with its cursor blinking, as after a command.
  await driver.executeScript(`${terminalPart("document.querySelector('[data-pane-id]')", ".xterm-helper-textarea")}?.focus()`);
  const withTerminal = { focused: await measure(true), unfocused: await measure(false) };
  await driver.executeScript("document.querySelectorAll('[data-pane-id] .qx-terminal-inner').forEach((e) => { e.style.display = 'none'; })");
  const without = { focused: await measure(true), unfocused: await measure(false) };
  for (const state of ["focused", "unfocused"]) {
    const a = withTerminal[state];
    const b = without[state];
    console.log(`idle CPU over ${idleSeconds} s, ${state}: one idle pane ${a.toFixed(1)}%, the same page without the terminal ${b.toFixed(1)}%, ` +
      `the terminal costs ${(a - b).toFixed(1)} points of one core (ratio ${(a / Math.max(b, 0.1)).toFixed(2)})`);
  }
  console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
} finally {
  await app.stop();
  profile.remove();
}
