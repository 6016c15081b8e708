// What the memory graph costs while it shows: processor time of the application's processes (the
// window's and its web engine's) over BENCH_IDLE_SECONDS with the rail's Memory panel showing
// BENCH_NOTES linked notes, once its layout has settled, against the same window with the rail's
// command-blocks panel. Printed as the difference in points of one core and as a ratio.
//
// usage: bash scripts/with-display.sh node bench/memory_graph.mjs
//        BENCH_NOTES (default 36), BENCH_IDLE_SECONDS (default 30), BENCH_SETTLE_SECONDS (default 30: a loaded machine steps the layout slowly)
// Needs build/korvel and tests/e2e/node_modules.

import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

const { launch, invoke, makeProfile, setUpMs, sleep, visibleWindowOf } = await import("../tests/e2e/harness.mjs");
const { announce, ratio } = await import("./report.mjs");
const { engineProcesses } = await import("./bare_terminals.mjs");
const { cpuPercentOver } = await import("./cpu_time.mjs");

const run = promisify(execFile);
const notes = Number(process.env.BENCH_NOTES ?? 36);
const idleSeconds = Number(process.env.BENCH_IDLE_SECONDS ?? 30);
const settleSeconds = Number(process.env.BENCH_SETTLE_SECONDS ?? 30);

announce("memory_graph", `${notes} notes, ${idleSeconds} s each, the Memory panel against the command-blocks panel`);
const profile = makeProfile();
const project = path.join(profile.home, "project");
const memory = path.join(project, ".korvelmemory");
mkdirSync(memory, { recursive: true });
// Each note links to the one before it and to a few hubs, as a growing memory does.
for (let i = 0; i < notes; i++) {
  const links = [i > 0 ? `[[Note ${i - 1}]]` : "", i % 3 === 0 && i > 0 ? `[[Note ${i % 5}]]` : ""].join(" ");
  writeFileSync(path.join(memory, `note-${i}.md`), `---\ntitle: Note ${i}\ntags: [bench]\n---\nBody ${i}. ${links}\n`);
}

const railPanel = (driver) =>
  driver.executeScript("return document.querySelector('aside[aria-label=\"Right rail\"]')?.dataset.railPanel");
async function showPanel(driver, label, panel) {
  if ((await railPanel(driver)) !== panel)
    await driver.findElement({ css: `nav[aria-label="Rail panels"] button[aria-label="${label}"]` }).click();
  await driver.wait(async () => (await railPanel(driver)) === panel, setUpMs(15000), `set-up: the ${label} panel did not show`);
}

const app = await launch({ profile });
try {
  const { driver } = app;
  await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: project });
  const host = app.hostPid();
  const windowId = await visibleWindowOf(host);
  await run("xdotool", ["windowfocus", "--sync", windowId]);
  const measure = async () => {
    await sleep(settleSeconds * 1000);
    return cpuPercentOver(engineProcesses(host), idleSeconds);
  };

  await showPanel(driver, "Memory", "memory");
  await driver.wait(
    async () => (await driver.executeScript("return document.querySelectorAll('[data-memory-node]').length")) === notes,
    setUpMs(30000),
    `set-up: the graph did not show ${notes} nodes`,
  );
  const graph = await measure();
  await showPanel(driver, "Command blocks", "blocks");
  const blocks = await measure();
  console.log(
    `CPU over ${idleSeconds} s after ${settleSeconds} s to settle: Memory panel with ${notes} notes ${graph.toFixed(1)}%, ` +
      `command-blocks panel ${blocks.toFixed(1)}%, the graph costs ${(graph - blocks).toFixed(1)} points of one core ` +
      `(ratio ${ratio(graph, Math.max(blocks, 0.1))})`,
  );
  console.log(`load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
} finally {
  await app.stop();
  profile.remove();
}
