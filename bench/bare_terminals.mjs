// The anchor side of the terminal benchmarks: xterm.js (the very package and options the
// application builds) in a bare WebKitGTK page, fed over a local WebSocket from ptys, and the
// memory of a window and its web engine processes, seen from outside.

import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "..");
const { freePort, setUpStep, sleep, childPids, descendantPids, commandLine, visibleWindowOf } = await import("../tests/e2e/harness.mjs");
const { untilSettled } = await import("../tests/e2e/userRun.mjs");
// The WebSocket server that selenium-webdriver brings along.
const ws = await import(pathToFileURL(path.join(repo, "tests/e2e/node_modules/ws/index.js")).href);
const WebSocketServer = ws.WebSocketServer ?? ws.default.Server;

const run = promisify(execFile);
const BIN = path.join(repo, "build", "bench");

function pssKb(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The window's own process and the web engine's processes it started (not the shells).
export function engineProcesses(rootPid) {
  const named = descendantPids(rootPid)
    .map((pid) => ({ pid, name: path.basename(commandLine(pid)[0] ?? "") }))
    .filter((p) => /^WebKit/.test(p.name));
  return [{ pid: rootPid, name: path.basename(commandLine(rootPid)[0] ?? "window") }, ...named];
}

export const totalPssMb = (processes) => processes.reduce((sum, p) => sum + pssKb(p.pid), 0) / 1024;

// Memory of the processes' own: their private pages, which no other process's use of the same
// libraries divides (the proportional set size of a window falls as other windows start).
function privateKb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    return field("Private_Clean") + field("Private_Dirty");
  } catch {
    return 0;
  }
}

export const totalPrivateMb = (processes) => processes.reduce((sum, p) => sum + privateKb(p.pid), 0) / 1024;

// The memory of `processes` once it has settled: after a burst the web engine's collector frees
// what the burst left behind a few seconds later, or later still on a loaded machine, and a
// figure read in between counts garbage the page no longer holds (and a collection can hold off
// for several quiet seconds). Reads the private pages every second from `leastMs` on until ten
// readings in a row lie within 1 % of each other, at most `mostMs`; answers both figures and
// whether it settled.
export async function settledMemory(processes, { leastMs = 5000, mostMs = 90000 } = {}) {
  const start = Date.now();
  await sleep(leastMs);
  const readings = [];
  for (;;) {
    readings.push(totalPrivateMb(processes));
    const last = readings.slice(-10);
    const settled = last.length === 10 && Math.max(...last) - Math.min(...last) <= 0.01 * Math.min(...last);
    if (settled || Date.now() - start >= mostMs) {
      return { pss: totalPssMb(processes), own: readings.at(-1), settled, waitedMs: Date.now() - start };
    }
    await sleep(1000);
  }
}

// The web engine chooses its renderer as the application's host chooses it on this machine.
export function engineEnv() {
  const gpu = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  return gpu ? {} : { WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" };
}

// The bare page: `terminals` xterm.js terminals of `size`, each behind its own pty (bash
// without start-up files), in a bare WebKitGTK window; with `wrap`, laid out in rows as a grid.
export async function startBare({ terminals, size, wrap = false }) {
  const port = await freePort();
  const server = new WebSocketServer({ host: "127.0.0.1", port });
  const relays = [];
  server.on("connection", (socket) => {
    const relay = spawn(path.join(BIN, "pty_relay"), [String(size.cols), String(size.rows), "/bin/bash", "--noprofile", "--norc"], {
      env: { ...process.env, TERM: "xterm-256color" },
      stdio: ["pipe", "pipe", "inherit"],
    });
    relays.push(relay);
    // The page may still send input or acknowledgements after its relay ended (at stop, say).
    relay.stdin.on("error", () => {});
    // Sent but not yet parsed by the terminal: reading the pty pauses above the high mark.
    let unparsed = 0;
    relay.stdout.on("data", (chunk) => {
      socket.send(chunk);
      unparsed += chunk.length;
      if (unparsed > 1 << 20) relay.stdout.pause();
    });
    socket.on("message", (data) => {
      const text = data.toString();
      if (text[0] === "i") relay.stdin.write(text.slice(1));
      else if (text[0] === "a") {
        unparsed -= Number(text.slice(1));
        if (unparsed < 1 << 18) relay.stdout.resume();
      }
    });
    socket.on("close", () => relay.kill("SIGTERM"));
  });
  const page = pathToFileURL(path.join(here, "anchor_page.html"));
  page.search = `?port=${port}&terminals=${terminals}&cols=${size.cols}&rows=${size.rows}`;
  if (wrap) page.searchParams.set("wrap", "1");
  if (process.env.BENCH_BARE_WEBGL) page.searchParams.set("webgl", pathToFileURL(process.env.BENCH_BARE_WEBGL).href);
  const window = spawn(path.join(BIN, "bare_webview"), [page.href], { env: { ...process.env, ...engineEnv() }, stdio: "ignore" });
  const shells = () => relays.flatMap((relay) => childPids(relay.pid)).filter((pid) => /bash$/.test(commandLine(pid)[0] ?? ""));
  if (terminals > 0) await setUpStep(`the bare page's ${terminals} terminals' shells to start`, () => shells().length === terminals, 30000);
  await untilSettled(shells);
  const windowId = await setUpStep("the bare page's window to show", () => visibleWindowOf(window.pid), 20000, 200);
  await run("xdotool", ["windowfocus", "--sync", windowId]).catch(() => {});
  return {
    pid: window.pid,
    shells,
    // Input for terminal `i` as its shell would get it from the page.
    send: (i, text) => relays[i]?.stdin.write(text),
    async stop() {
      window.kill("SIGTERM");
      for (const relay of relays) relay.kill("SIGTERM");
      server.close();
      await sleep(500);
      for (const pid of [window.pid, ...relays.map((r) => r.pid)]) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // gone
        }
      }
    },
  };
}

// A bare window on a page (the application's own built page, say), without the host; `args`
// go to the bare window after the page's address.
export function startBarePageOf(url, args = []) {
  const window = spawn(path.join(BIN, "bare_webview"), [url, ...args], { env: { ...process.env, ...engineEnv() }, stdio: "ignore" });
  return {
    pid: window.pid,
    async stop() {
      window.kill("SIGTERM");
      await sleep(500);
      try {
        process.kill(window.pid, "SIGKILL");
      } catch {
        // gone
      }
    },
  };
}
