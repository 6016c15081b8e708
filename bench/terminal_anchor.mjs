// The application's terminal against its anchor: xterm.js (the very package and options the
// application builds) in a bare WebKitGTK page, fed over a local WebSocket from a pty, measured
// one after the other in the same run and by the same method from outside the page: keys go
// in through XTest, and what counts is what the screen shows.
//
//   output   the same file `cat` into each, from the press of Return until its last line (one
//            line of a colour found nowhere else) is on the screen
//   keys     a key press until its glyph is drawn in the cell after the prompt, idle and
//            beside a terminal that floods output
//   idle     processor time of each process over BENCH_IDLE_SECONDS: one idle pane over the
//            art, the pane running a quiet command, the window unfocused, the bare page with
//            no terminal
//   git      a run_git of a git alias sleeping BENCH_GIT_SECONDS (default 3) from the page while
//            a pane prints a counter: the longest gap between two changes of the pane's screen,
//            against the same stretch before it
//   memory   proportional set size of the host and all its web engine processes: one idle pane
//            against the built page in a bare window, and four panes after
//            `ls -lR /usr/lib | head -200000` each against four such terminals in the bare page
//
// The application is started as a user starts it (a folder on the command line, no WebDriver)
// for every part but "git", which calls run_git from the page and so runs under WebDriver.
//
// usage: bash scripts/with-display.sh node bench/terminal_anchor.mjs
//        BENCH_MB (default 30), BENCH_KEYS (default 40), BENCH_IDLE_SECONDS (default 30),
//        BENCH_SETTLE_SECONDS (default 5) before each measure of the idle and memory parts,
//        BENCH_LISTING_LINES (default 200000) of the memory part's listing,
//        BENCH_PARTS (default "output,keys,idle,git,memory"; "keys-idle" and "keys-busy" are the
//        two halves of "keys"), BENCH_SIDES (default "app,bare"),
//        BENCH_BARE_WEBGL (the path of @xterm/addon-webgl's lib/addon-webgl.js: the bare page
//        draws with the WebGL add-on instead of the DOM renderer)
// Needs build/korvel, build/bench/{bare_webview,screen_probe,pty_relay} and web/node_modules.

import { execFile, spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "..");
const { launch, invoke, makeProfile, setUpMs, setUpStep, sleep, terminalPart } = await import("../tests/e2e/harness.mjs");
const { startAsUser, eventually, splitPane, terminalSizeOf, ttyOf, untilSettled } = await import("../tests/e2e/userRun.mjs");
const { announce } = await import("./report.mjs");
const { engineProcesses, startBare, startBarePageOf, totalPssMb } = await import("./bare_terminals.mjs");
const { cpuOver, totalPercent } = await import("./cpu_time.mjs");
const { PANES, commandInBarePage, commandInFourPanes, untilAllMarked } = await import("./four_panes.mjs");

const run = promisify(execFile);
const megabytes = Number(process.env.BENCH_MB ?? 30);
const keyCount = Number(process.env.BENCH_KEYS ?? 40);
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 30);
// How long a window is left to settle before it is measured.
const settleSeconds = Number(process.env.BENCH_SETTLE_SECONDS ?? 5);
const settle = () => sleep(settleSeconds * 1000);
const listingLines = Number(process.env.BENCH_LISTING_LINES ?? 200000);
const gitSeconds = Number(process.env.BENCH_GIT_SECONDS ?? 3);
const parts = new Set((process.env.BENCH_PARTS ?? "output,keys,idle,git,memory").split(","));
// "keys" is both halves of the keys part; each may also run alone, as the smoke runs them.
const idleKeys = parts.has("keys") || parts.has("keys-idle");
const busyKeys = parts.has("keys") || parts.has("keys-busy");
const anyKeys = idleKeys || busyKeys;
// For looking at one side alone while working on it; the ratios need both.
const sides = new Set((process.env.BENCH_SIDES ?? "app,bare").split(","));
const BIN = path.join(repo, "build", "bench");

// Colours that the application's page and theme never draw: the last line of the file, and
// the block that marks where a terminal's text starts.
const SENTINEL = "12ed7a";
const MARKER = "ed12c8";
const sgrBackground = (hex) => `\\e[48;2;${parseInt(hex.slice(0, 2), 16)};${parseInt(hex.slice(2, 4), 16)};${parseInt(hex.slice(4), 16)}m`;

async function probe(...args) {
  const { stdout } = await run(path.join(BIN, "screen_probe"), args.map(String), { maxBuffer: 1 << 20 });
  return stdout.trim() === "" ? null : JSON.parse(stdout);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const mb = (bytes) => (bytes / 1e6).toPrecision(3);

// ---- the processes of each side, seen from outside ----------------------------------------

const cpuLine = (rows) => rows.map((r) => `${r.name} ${r.percent.toFixed(1)}%`).join(", ");

// ---- the two sides, driven alike -------------------------------------------------------------

async function keys(...names) {
  await run("xdotool", ["key", "--clearmodifiers", ...names]);
}

async function type(text) {
  await run("xdotool", ["type", "--delay", "8", "--clearmodifiers", text]);
}

async function typeLine(text) {
  await type(text);
  await keys("Return");
}

// The application as a user starts it, on `folder`, with its first pane ready for keys.
async function startApp(profile, folder) {
  const app = await startAsUser({ profile, folder });
  await setUpStep("the first pane's shell to start", () => app.shells().length > 0, 30000).catch((error) => {
    throw new Error(`${error.message}\n${app.stderr()}`);
  });
  await untilSettled(app.shells);
  await app.focus();
  await app.click(390, 340);
  return app;
}

// The size of the terminal of `shell`, as its pty has it.
async function terminalSize(shell) {
  const size = await terminalSizeOf(shell);
  if (!size) throw new Error(`the size of the terminal of shell ${shell} could not be read`);
  return size;
}

// ---- the measurements, the same for both sides ------------------------------------------------

function writeAnchorFile(file) {
  // Lines of ordinary text, 80 columns wide at most, then the line of the sentinel's colour.
  const words = "the quick brown fox jumps over a lazy dog while terminals print line after line of text 0123456789".split(" ");
  const lines = [];
  let size = 0;
  for (let i = 0; size < megabytes * 1e6; i++) {
    let line = `${i}:`;
    for (let w = i; line.length < 60 + (i % 19); w = (w * 7 + 3) % words.length) line += ` ${words[w]}`;
    lines.push(line);
    size += line.length + 1;
  }
  const sentinel = `${sgrBackground(SENTINEL).replace("\\e", "\x1b")}${" ".repeat(60)}\x1b[0m`;
  writeFileSync(file, `${lines.join("\n")}\n${sentinel}\n`);
  return readFileSync(file).length;
}

// `cat` of the file: from Return until its last line shows.
async function outputToScreen(file, bytes) {
  await typeLine("clear");
  await sleep(1000);
  await type(`cat ${file}`);
  await sleep(300);
  const seen = await probe("wait-color", SENTINEL, 200, 900000, "Return");
  if (seen.ms === null) throw new Error("the end of the file never showed");
  await sleep(1000);
  return bytes / (seen.ms / 1000);
}

// The cell where the next typed glyph goes: a marker block at the top left gives the cell
// size and the grid's origin, a trial key press finds the cell.
async function glyphCell() {
  await typeLine(`clear; printf '${sgrBackground(MARKER)}%10s\\e[0m' ''`);
  let box = null;
  // On a crowded machine the typed line can take long to run: the wait is a set-up step's, not
  // a measure.
  const markerMs = setUpMs(120000);
  await eventually(async () => (box = await probe("find-color", MARKER)) !== null, markerMs, 250);
  if (!box) {
    const shot = path.join(repo, "tests", "e2e", "artifacts", "anchor-failure.png");
    mkdirSync(path.dirname(shot), { recursive: true });
    await run("import", ["-window", "root", shot]).catch(() => {});
    throw new Error(`set-up: waited ${(markerMs / 1000).toFixed(0)} s for the marker block to show, in vain (the screen: ${shot})`);
  }
  const cw = box.w / 10;
  const ch = box.h;
  const trialMs = setUpMs(60000);
  const cell = await probe("locate-glyph", Math.round(box.x), box.y, Math.round(cw), ch, 60, 3, "m", trialMs);
  if (!cell) throw new Error(`set-up: waited ${(trialMs / 1000).toFixed(0)} s for the trial key press to draw its glyph, in vain`);
  await sleep(500);
  const x = Math.round(box.x + cell.col * cw);
  return { x: x + 1, y: box.y + cell.row * ch + 1, w: Math.floor(cw) - 2, h: ch - 2 };
}

// Key presses into `cell` (found by glyphCell) until each glyph shows.
async function keysInto(cell) {
  const trips = await probe("keys", cell.x, cell.y, cell.w, cell.h, keyCount, "m");
  const seen = trips.filter((ms) => ms >= 0);
  // With no figure there is nothing to put against the other side: say so, not a NaN later.
  if (seen.length === 0) throw new Error(`none of the ${trips.length} key presses drew its glyph in the cell after the prompt`);
  return { median: median(seen), p95: p95(seen), missed: trips.length - seen.length };
}

async function keyToScreen() {
  return keysInto(await glyphCell());
}

// Key presses beside a terminal flooded through `tty`. The cell is found before the flood
// starts: it stays where it is, and typing its marker beside the flood took most of a run.
async function keyToScreenBesideFlood(tty) {
  const cell = await glyphCell();
  const flooding = flood(tty);
  try {
    await sleep(1000);
    return await keysInto(cell);
  } finally {
    flooding.kill("SIGKILL");
  }
}

// Floods the terminal of `tty` from outside the page, as a program in it would.
function flood(tty) {
  return spawn("sh", ["-c", `exec yes 'flood flood flood flood flood flood flood flood' > ${tty}`], { stdio: "ignore" });
}

// Each figure is printed as it is taken, so a run that fails later still tells what it saw.
const results = new Proxy({}, {
  set(target, key, value) {
    target[key] = value;
    console.log(`  ${String(key)}: ${JSON.stringify(value)}`);
    return true;
  },
});
announce("terminal_anchor", `${megabytes} MB of output, ${keyCount} keys, ${idleSeconds} s idle; parts ${[...parts].join(",")}; sides ${[...sides].join(",")}`);
const profile = makeProfile();
const scratch = path.join(profile.home, "anchor");
mkdirSync(scratch, { recursive: true });
const file = path.join(scratch, "anchor.txt");
const fileBytes = parts.has("output") ? writeAnchorFile(file) : 0;

try {
  // ---- the application, started as a user starts it ----
  let singleSize = { cols: 120, rows: 40 };
  let splitSize = singleSize;
  if ((parts.has("output") || anyKeys) && sides.has("app")) {
    const app = await startApp(profile, scratch);
    try {
      singleSize = await terminalSize(app.shells()[0]);
      if (parts.has("output")) results.appOutput = await outputToScreen(file, fileBytes);
      if (idleKeys) results.appKeysIdle = await keyToScreen();
      if (busyKeys) {
        if (!(await splitPane(app))) throw new Error("Ctrl+Shift+D started no second pane within a minute");
        await app.click(390, 340);
        const [typing, other] = app.shells();
        splitSize = await terminalSize(typing);
        results.appKeysBusy = await keyToScreenBesideFlood(ttyOf(other));
      }
    } finally {
      await app.stop();
    }
  }
  if ((parts.has("output") || anyKeys) && sides.has("bare")) {
    // ---- the bare page, the same way ----
    if (parts.has("output") || idleKeys) {
      const bare = await startBare({ terminals: 1, size: singleSize });
      try {
        if (parts.has("output")) results.bareOutput = await outputToScreen(file, fileBytes);
        if (idleKeys) results.bareKeysIdle = await keyToScreen();
      } finally {
        await bare.stop();
      }
    }
    if (busyKeys) {
      const pair = await startBare({ terminals: 2, size: splitSize });
      try {
        const [, other] = pair.shells();
        results.bareKeysBusy = await keyToScreenBesideFlood(ttyOf(other));
      } finally {
        await pair.stop();
      }
    }
  }

  if (parts.has("output") && sides.size === 2) {
    const ratio = results.appOutput / results.bareOutput;
    console.log(`output to screen, ${mb(fileBytes)} MB cat into a ${singleSize.cols}x${singleSize.rows} terminal: ` +
      `application ${mb(results.appOutput)} MB/s, bare page ${mb(results.bareOutput)} MB/s, ratio ${ratio.toFixed(2)}`);
  }
  if (anyKeys && sides.size === 2) {
    const line = (label, a, b) =>
      console.log(`keystroke to screen, ${label}: application median ${a.median.toFixed(1)} ms / p95 ${a.p95.toFixed(1)} ms, ` +
        `bare page ${b.median.toFixed(1)} / ${b.p95.toFixed(1)} ms, median ratio ${(a.median / b.median).toFixed(2)}` +
        (a.missed + b.missed ? ` (${a.missed + b.missed} keys never showed)` : ""));
    if (idleKeys) line("idle", results.appKeysIdle, results.bareKeysIdle);
    if (busyKeys) line("beside a flooding terminal", results.appKeysBusy, results.bareKeysBusy);
  }

  // ---- idle processor time ----
  if (parts.has("idle")) {
    let focused = 0;
    let running = 0;
    let away = 0;
    const app = await startApp(profile, scratch);
    try {
      await settle();
      const shown = await cpuOver(engineProcesses(app.pid), idleSeconds);
      focused = totalPercent(shown);
      console.log(`idle CPU over ${idleSeconds} s, one idle pane over the art, focused: ${focused.toFixed(1)}% (${cpuLine(shown)})`);
      // An agent that waits, or a server, is a command that runs quietly for hours.
      await typeLine("sleep 100000");
      await settle();
      const quiet = await cpuOver(engineProcesses(app.pid), idleSeconds);
      running = totalPercent(quiet);
      console.log(`idle CPU over ${idleSeconds} s, the pane running a quiet command, focused: ${running.toFixed(1)}% (${cpuLine(quiet)})`);
      await keys("ctrl+c");
      await probe("focus-none");
      await settle();
      const unfocused = await cpuOver(engineProcesses(app.pid), idleSeconds);
      away = totalPercent(unfocused);
      console.log(`idle CPU over ${idleSeconds} s, the same window unfocused: ${away.toFixed(1)}% (${cpuLine(unfocused)})`);
    } finally {
      await app.stop();
    }
    const bare = await startBare({ terminals: 0, size: singleSize });
    try {
      await settle();
      const blank = await cpuOver(engineProcesses(bare.pid), idleSeconds);
      console.log(`idle CPU over ${idleSeconds} s, the bare page with no terminal: ${totalPercent(blank).toFixed(1)}% (${cpuLine(blank)})`);
      const bareTotal = totalPercent(blank);
      const againstBare = (total, points = "points") =>
        `${(total - bareTotal).toFixed(1)} ${points} (ratio ${(total / Math.max(bareTotal, 0.1)).toFixed(1)})`;
      console.log(`idle CPU against the bare page: focused ${againstBare(focused, "points of one core above it")}, ` +
        `running a quiet command ${againstBare(running)}, unfocused ${againstBare(away)}; ` +
        `load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
    } finally {
      await bare.stop();
    }
  }

  // ---- a slow run_git while a pane prints a counter (needs the page: under WebDriver) ----
  if (parts.has("git")) {
    const app = await launch({ profile });
    try {
      const { driver } = app;
      await driver.manage().setTimeouts({ script: 120000 });
      await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: scratch });
      const firstPaneRows = terminalPart('document.querySelector("[data-pane-id]")', ".xterm-rows");
      await driver.wait(() => driver.executeScript(`return ${firstPaneRows} != null`), setUpMs(30000),
        "set-up: the opened folder's pane showed no terminal");
      await driver.wait(() => driver.executeScript(`return /[$#]/.test(${firstPaneRows}.textContent)`), setUpMs(30000),
        "set-up: the pane's terminal showed no prompt");
      const gaps = await driver.executeAsyncScript(
        `const [cwd, gitSeconds, done] = arguments;
         const pane = document.querySelector("[data-pane-id]");
         const rows = ${terminalPart("pane", ".xterm-rows")};
         const paneId = pane.getAttribute("data-pane-id");
         window.__korvelTerminalTest.sendPaneInput(paneId, "i=0; while :; do i=$((i+1)); echo $i; sleep 0.02; done");
         window.__korvelTerminalTest.sendPaneInput(paneId, "\\r");
         const changes = [];
         const observer = new MutationObserver(() => changes.push(performance.now()));
         observer.observe(rows, { childList: true, subtree: true, characterData: true });
         // The longest stretch without a change that overlaps [from, to]: a screen frozen for
         // the whole window counts from the change before it to the change after it.
         const largestGap = (from, to) => {
           let gap = 0;
           for (let i = 1; i < changes.length; i++)
             if (changes[i] >= from && changes[i - 1] <= to) gap = Math.max(gap, changes[i] - changes[i - 1]);
           return { gap, changes: changes.filter((t) => t >= from && t <= to).length };
         };
         const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
         (async () => {
           // The first seconds after the folder opens have stalls of their own: the stretch
           // before the git starts after them.
           await sleep(2000);
           const before = performance.now();
           await sleep(gitSeconds * 1000);
           const start = performance.now();
           const out = await window.__KORVEL_IPC__.invoke("run_git", { cwd, args: ["-c", "alias.s=!sleep " + gitSeconds, "s"] });
           const end = performance.now();
           await sleep(500);
           observer.disconnect();
           window.__korvelTerminalTest.sendPaneInput(paneId, "\\x03");
           return { idle: largestGap(before, start), during: largestGap(start, end), gitMs: end - start, success: out.success };
         })().then(done, (e) => done({ error: String(e) }));`,
        scratch,
        gitSeconds,
      );
      if (gaps.error) throw new Error(gaps.error);
      console.log(`a ${gitSeconds} s run_git while a pane prints a counter every 20 ms: largest gap between two screen changes ` +
        `${gaps.during.gap.toFixed(0)} ms during the git (${gaps.during.changes} changes in ${(gaps.gitMs / 1000).toFixed(1)} s), ` +
        `${gaps.idle.gap.toFixed(0)} ms in the ${gitSeconds} s before it, ratio ${(gaps.during.gap / gaps.idle.gap).toFixed(2)}`);
    } finally {
      await app.stop();
    }
  }

  // ---- memory ----
  if (parts.has("memory")) {
    const LISTING = `ls -lR /usr/lib 2>/dev/null | head -${listingLines}`;
    const appMarks = path.join(scratch, "listed-app");
    const bareMarks = path.join(scratch, "listed-bare");
    // At most half an hour for the listings of a full run.
    const listingsMs = 1_800_000;
    let appListingSeconds = 0;
    let bareListingSeconds = 0;
    const app = await startApp(profile, scratch);
    let onePane = 0;
    let fourPanes = 0;
    // The bare page's four terminals take the size of the application's four.
    let quadSize = splitSize;
    try {
      await settle();
      onePane = totalPssMb(engineProcesses(app.pid));
      const shells = await commandInFourPanes(app, LISTING, appMarks);
      quadSize = await terminalSize(shells[0]);
      appListingSeconds = await untilAllMarked(shells, appMarks, listingsMs);
      await settle();
      if (!app.alive() || app.webProcesses().length === 0)
        throw new Error(`the application or its page ended during the listings\n${app.stderr().slice(-2000)}`);
      fourPanes = totalPssMb(engineProcesses(app.pid));
      console.log(`(the application had ${app.shells().length} panes for the four-pane figure)`);
    } finally {
      await app.stop();
    }
    const built = startBarePageOf(pathToFileURL(path.join(repo, "build", "web", "dist", "index.html")).href);
    // The bare window loads the whole built page, in a web process of its own, before it settles.
    await setUpStep("the bare window's web process", () => engineProcesses(built.pid).some((p) => p.name === "WebKitWebProcess"), 30000);
    await sleep(settleSeconds * 1600);
    const barePage = totalPssMb(engineProcesses(built.pid));
    await built.stop();
    const bare = await startBare({ terminals: PANES, size: quadSize });
    let bareFour = 0;
    try {
      commandInBarePage(bare, LISTING, bareMarks);
      bareListingSeconds = await untilAllMarked(bare.shells(), bareMarks, listingsMs);
      await settle();
      bareFour = totalPssMb(engineProcesses(bare.pid));
    } finally {
      await bare.stop();
    }
    console.log(`memory (PSS of the window's process and its web engine processes): one idle pane ${onePane.toFixed(0)} MB, ` +
      `the built page in a bare window ${barePage.toFixed(0)} MB, ratio ${(onePane / barePage).toFixed(2)}`);
    console.log(`memory, four ${quadSize.cols}x${quadSize.rows} terminals after ${LISTING} each: application ${fourPanes.toFixed(0)} MB, ` +
      `bare page ${bareFour.toFixed(0)} MB, ratio ${(fourPanes / bareFour).toFixed(2)} ` +
      `(the listings took ${appListingSeconds.toFixed(0)} s to finish in the application, ${bareListingSeconds.toFixed(0)} s in the bare page)`);
  }
} finally {
  profile.remove();
}

