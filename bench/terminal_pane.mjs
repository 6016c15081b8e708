// Terminal panes in the real window: output of a large `head -c` through pty, bridge, block
// tracker and xterm.js into a visible pane, against the bare bridge read loop of the same run;
// and the time from a keystroke to its echo on screen, idle and while another pane floods.
//
// usage: bash scripts/with-display.sh node bench/terminal_pane.mjs   (needs a built build/korvel)
//        BENCH_MB (default 10), BENCH_KEYS (default 100)
// The baselines of the same run: the bare bridge read loop for output (the pane's rate is given
// as a share of it), and the idle pane for keystrokes (the flooded figures as a ratio over it).
// A crash of the page ends the run with its own message and a non-zero exit code.

import { mkdirSync } from "node:fs";
import path from "node:path";

const { anyTerminalOpen, invoke, launch, makeProfile, paneById, rowsText, setUpMs, terminalPart } = await import("../tests/e2e/harness.mjs");
const { announce, ratio } = await import("./report.mjs");
const { watchingThePage } = await import("./page_crash.mjs");

const megabytes = Number(process.env.BENCH_MB ?? 10);
const keys = Number(process.env.BENCH_KEYS ?? 100);
announce("terminal_pane", `${megabytes} MB of output twice, ${keys} keystrokes four times`);
const profile = makeProfile();
const folder = path.join(profile.home, "bench");
mkdirSync(folder, { recursive: true });
const app = await launch({ profile });
const { driver } = app;
await driver.manage().setTimeouts({ script: 120_000 + megabytes * 30_000 + keys * 2_000 });

const state = (expression) => driver.executeScript(`const s = window.__korvelTest.workspace.getState(); return (${expression});`);

async function waitForPrompt(paneId) {
  await driver.wait(
    async () => /[$#]/.test(await rowsText(driver, paneId)),
    setUpMs(20000),
    `set-up: pane ${paneId} showed no prompt`,
  );
}

// Runs in the page: helpers shared by the measurements below.
const PAGE = `
  const rowsOf = (paneId) => ${terminalPart(paneById("paneId"), ".xterm-rows")};
  const type = (paneId, text) => window.__korvelTerminalTest.sendPaneInput(paneId, text);
  const received = (paneId) => window.__inputForensics.dump().panes[paneId]?.bytesReceived ?? 0;
  // Resolves at the first DOM change of the pane's screen that makes test() true.
  const screenChange = (paneId, test) => new Promise((resolve) => {
    const rows = rowsOf(paneId);
    if (test(rows)) return resolve(performance.now());
    const observer = new MutationObserver(() => {
      if (test(rows)) { observer.disconnect(); resolve(performance.now()); }
    });
    observer.observe(rows, { childList: true, subtree: true, characterData: true });
  });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
`;

try {
  await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: folder });
  await driver.wait(() => anyTerminalOpen(driver), setUpMs(20000),
    "set-up: the opened folder's pane showed no terminal");
  const first = await state("s.activeTab().panes[0].id");
  await waitForPrompt(first);

  await state(`(s.splitPaneIn(s.activeTabId, ${JSON.stringify(folder)}), 0)`);
  const second = await state("s.activeTab().panes[1].id");
  await waitForPrompt(second);
  // The split made the new pane the active one. The keys go into the first, as a user types into
  // the pane they have chosen: a pane that is not the active one shows its output a few times a
  // second, so keys typed into it timed that pace and not the pane's.
  await state(`(s.setActivePaneIn(s.activeTabId, ${JSON.stringify(first)}), 0)`);
  if ((await state("s.activeTab().activePaneId")) !== first) throw new Error("set-up: the first pane did not become the active one");

  const measureOutput = async (label) => {
    const output = await watchingThePage(app, `${label}: output`, () => driver.executeAsyncScript(
      `const [paneId, megabytes, done] = arguments; ${PAGE}
       (async () => {
         const ipc = window.__KORVEL_IPC__;
         const total = megabytes * 1000000;
         // The bare path: the same pipeline read through the bridge by a loop that does nothing else.
         const id = await ipc.invoke("plugin:pty|spawn", {
           file: "/bin/sh", args: ["-c", "head -c " + total + " /dev/zero | tr '\\\\0' a"],
           cols: 200, rows: 50, cwd: "/", env: {} });
         let bytes = 0;
         let start = performance.now();
         for (;;) {
           try { bytes += (await ipc.invoke("plugin:pty|read", { pid: id })).length; }
           catch (e) { if (String(e).includes("EOF")) break; throw e; }
         }
         const bare = bytes / ((performance.now() - start) / 1000);
         await ipc.invoke("plugin:pty|kill", { pid: id }).catch(() => {});

         // The pane: typed at the prompt, done when the end line is on screen.
         const before = received(paneId);
         start = performance.now();
         type(paneId, "head -c " + total + " /dev/zero | tr '\\\\0' a; echo; echo BENCH_$((40+2))_END\\r");
         let arrived = 0;
         const watchBytes = (async () => {
           while (received(paneId) - before < total) await sleep(5);
           arrived = performance.now();
         })();
         const shown = await screenChange(paneId, (rows) => /BENCH_42_END/.test(rows.textContent));
         await watchBytes;
         const paneBytes = received(paneId) - before;
         return { bare, paneBytes, toPage: paneBytes / ((arrived - start) / 1000), toScreen: paneBytes / ((shown - start) / 1000) };
       })().then(done, (e) => done({ error: String(e) }));`,
      first,
      megabytes,
    ));
    if (output.error) throw new Error(output.error);
    console.log(`${label}: bare bridge read loop: ${(output.bare / 1e6).toFixed(2)} MB/s`);
    console.log(`${label}: into a visible pane: ${(output.toScreen / 1e6).toFixed(2)} MB/s to the screen (${(output.paneBytes / 1e6).toFixed(1)} MB; ` +
      `${(output.toPage / 1e6).toFixed(2)} MB/s until the last byte reached the page; ${((100 * output.toScreen) / output.bare).toFixed(0)}% of the bare loop)`);

  };

  const measureLatency = async (label) => {
    const latency = await watchingThePage(app, `${label}: keystrokes`, () => driver.executeAsyncScript(
      `const [typing, flooding, keys, done] = arguments; ${PAGE}
       (async () => {
         const count = () => (rowsOf(typing).textContent.match(/q/g) || []).length;
         const measure = async () => {
           const trips = [];
           for (let i = 0; i < keys; i++) {
             const seen = count();
             const t0 = performance.now();
             type(typing, "q");
             const t1 = await screenChange(typing, () => count() > seen);
             trips.push(t1 - t0);
             // A typist's pace, at varying phases of the display's frames.
             await sleep(50 + ((i * 37) % 50));
             if (i % 40 === 39) { type(typing, "\\x15"); await screenChange(typing, () => count() === 0); }
           }
           type(typing, "\\x15");
           await screenChange(typing, () => count() === 0);
           trips.sort((a, b) => a - b);
           return { median: trips[Math.floor(trips.length / 2)], p95: trips[Math.floor(trips.length * 0.95)] };
         };
         type(typing, "clear\\r");
         await sleep(300);
         const idle = await measure();
         const before = received(flooding);
         const floodStart = performance.now();
         type(flooding, "yes 'flood flood flood flood flood flood flood flood'\\r");
         await sleep(500);
         const busy = await measure();
         const floodRate = (received(flooding) - before) / ((performance.now() - floodStart) / 1000);
         type(flooding, "\\x03");
         return { idle, busy, floodRate };
       })().then(done, (e) => done({ error: String(e) }));`,
      first,
      second,
      keys,
    ));
    if (latency.error) throw new Error(latency.error);
    const ms = (n) => `${n.toFixed(1)} ms`;
    console.log(`${label}: keystroke to screen, idle: median ${ms(latency.idle.median)}, p95 ${ms(latency.idle.p95)}`);
    console.log(`${label}: keystroke to screen, beside a flooding pane (${(latency.floodRate / 1e6).toFixed(2)} MB/s): ` +
      `median ${ms(latency.busy.median)} (${ratio(latency.busy.median, latency.idle.median)} idle), p95 ${ms(latency.busy.p95)}`);
  };

  // The frame's animated background art is drawn every frame; under a software-rendered display
  // it sets the page's frame rate, so each figure is also taken with the art hidden.
  for (const [label, hideArt] of [["with the background art", false], ["art hidden", true]]) {
    if (hideArt) await watchingThePage(app, "hiding the art", () => driver.executeScript(`document.querySelectorAll("canvas").forEach((c) => (c.style.display = "none"))`));
    await measureOutput(label);
    await measureLatency(label);
  }
} finally {
  await app.stop();
  try {
    profile.remove();
  } catch {
    // A shell may still be writing its history; the folder is in the temporary folder.
  }
}
