// Eight panes opened together: when each pane's terminal appears and when its shell's first
// prompt shows, from the moment the layout is chosen, against the grid's planned start of each
// pane (its position times 180 ms), and the longest frame of the page meanwhile.
//
// The page's own clock does the timing: a frame callback looks at every pane on each frame, so
// a time is the first frame that showed the thing, and a page that blocks shows as a long frame.
//
// usage: bash scripts/with-display.sh node bench/pane_stagger.mjs
//        BENCH_RUNS (default 3): workspaces opened one after another, each in a fresh window
// Needs build/korvel and tests/e2e/node_modules.

import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { launch, makeProfile, setUpMs, terminalPart } = await import("../tests/e2e/harness.mjs");
const { announce } = await import("./report.mjs");

const runs = Number(process.env.BENCH_RUNS ?? 3);
const PANES = 8;
const STEP_MS = 180;

announce("pane_stagger", `${PANES} panes opened together, ${runs} runs`);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function oneRun() {
  const profile = makeProfile();
  const folder = path.join(profile.home, "eight");
  mkdirSync(folder, { recursive: true });
  const app = await launch({ profile });
  try {
    const { driver } = app;
    // The watch ends when every pane has its prompt, or when the set-up deadline says the panes
    // are not coming (30 s on a quiet machine; longer on a crowded one, which starts shells slowly).
    const watchMs = setUpMs(30000);
    await driver.manage().setTimeouts({ script: watchMs + 30000 });
    // The window settles on its home view before the layout is chosen.
    await driver.sleep(2000);
    return await driver.executeAsyncScript(
      `const [folder, panes, watchMs, done] = arguments;
       const shown = new Map();
       const prompted = new Map();
       const frames = [];
       const start = performance.now();
       // Read from each row's text, not the rows' innerText: innerText lays the page out, and
       // the watch would add that to every frame it times.
       const prompt = /[$#][\\s\\u00a0]*$/;
       let finished = false;
       const look = (now) => {
         frames.push(now);
         document.querySelectorAll("[data-pane-id]").forEach((pane) => {
           const id = pane.getAttribute("data-pane-id");
           const rows = ${terminalPart("pane", ".xterm-rows")};
           if (!rows) return;
           if (!shown.has(id)) shown.set(id, now - start);
           if (!prompted.has(id) && [...rows.children].some((row) => prompt.test(row.textContent))) prompted.set(id, now - start);
         });
         if (prompted.size >= panes || now - start > watchMs) return finish();
         requestAnimationFrame(look);
       };
       const finish = () => {
         if (finished) return;
         finished = true;
         const ids = window.__korvelTest.workspace.getState().tabs.at(-1).panes.map((p) => p.id);
         let longestFrame = 0;
         for (let i = 1; i < frames.length; i++) longestFrame = Math.max(longestFrame, frames[i] - frames[i - 1]);
         done({
           shown: ids.map((id) => shown.get(id) ?? null),
           prompted: ids.map((id) => prompted.get(id) ?? null),
           longestFrame,
           frames: frames.length,
         });
       };
       window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "eight", folder, mode: "space" });
       requestAnimationFrame(look);`,
      folder,
      PANES,
      watchMs,
    );
  } finally {
    await app.stop();
    profile.remove();
  }
}

const results = [];
for (let run = 0; run < runs; run++) {
  const result = await oneRun();
  results.push(result);
  console.log(`  run ${run + 1}: terminal shown ${result.shown.map((ms) => (ms === null ? "-" : ms.toFixed(0))).join(", ")} ms; ` +
    `first prompt ${result.prompted.map((ms) => (ms === null ? "-" : ms.toFixed(0))).join(", ")} ms; ` +
    `longest frame ${result.longestFrame.toFixed(0)} ms over ${result.frames} frames`);
}

console.log("pane  planned  shown (median)  ratio  first prompt (median)  ratio");
for (let i = 0; i < PANES; i++) {
  const planned = i * STEP_MS;
  const shown = median(results.map((r) => r.shown[i] ?? Infinity));
  const prompted = median(results.map((r) => r.prompted[i] ?? Infinity));
  // The first pane is planned at 0 ms: its ratio is taken against one step.
  const base = Math.max(planned, STEP_MS);
  console.log(`${String(i + 1).padStart(4)}  ${String(planned).padStart(7)}  ${shown.toFixed(0).padStart(14)}  ${(shown / base).toFixed(2).padStart(5)}` +
    `  ${prompted.toFixed(0).padStart(21)}  ${(prompted / base).toFixed(2).padStart(5)}`);
}
const last = results.map((r) => r.shown[PANES - 1] ?? Infinity);
const lastPrompt = results.map((r) => r.prompted[PANES - 1] ?? Infinity);
console.log(`the eighth pane: terminal shown after ${median(last).toFixed(0)} ms, first prompt after ${median(lastPrompt).toFixed(0)} ms, ` +
  `planned ${(PANES - 1) * STEP_MS} ms (ratio ${(median(last) / ((PANES - 1) * STEP_MS)).toFixed(2)} / ${(median(lastPrompt) / ((PANES - 1) * STEP_MS)).toFixed(2)}); ` +
  `longest frame ${median(results.map((r) => r.longestFrame)).toFixed(0)} ms (median of the runs)`);
