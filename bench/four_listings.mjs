// Four panes of the application started as a user starts it, `ls -lR /usr/lib | head -200000`
// in each; prints the host's and the page's memory every few seconds and how the host ended.
// Then the same four listings in four xterm.js terminals of the same size in a bare WebKitGTK
// page (the baseline): the memory of each window and its web engine processes once the
// listings have ended, and the application's as a ratio of the bare page's.
// usage: (ulimit -c unlimited; KEEP=/some/folder bash scripts/with-display.sh node bench/four_listings.mjs)
//        the host runs in a fresh folder under KEEP, where a core file lands if it crashes.
//        LISTING (the command of each pane), WATCH_S (default 400) the longest watch,
//        BENCH_SETTLE_SECONDS (default 5) before each memory figure
import { mkdirSync } from "node:fs";
import path from "node:path";
const W = new URL("../tests/e2e", import.meta.url).pathname;
const { makeProfile, setUpStep, sleep } = await import(`${W}/harness.mjs`);
const { startAsUser, rssKb, terminalSizeOf, untilSettled } = await import(`${W}/userRun.mjs`);
const { announce, ratio } = await import("./report.mjs");
const { engineProcesses, startBare, totalPssMb } = await import("./bare_terminals.mjs");
const { PANES, commandInBarePage, commandInFourPanes, marked, untilAllMarked } = await import("./four_panes.mjs");
const LISTING = process.env.LISTING ?? "ls -lR /usr/lib 2>/dev/null | head -200000";
const settleMs = Number(process.env.BENCH_SETTLE_SECONDS ?? 5) * 1000;

announce("four_listings", `four panes of \`${LISTING}\``);
const profile = makeProfile();
const keep = process.env.KEEP ?? path.join(profile.root, "keep");
const folder = path.join(keep, String(Date.now()));
mkdirSync(folder, { recursive: true });
const t0 = Date.now();
const log = (...a) => console.log(`[${((Date.now() - t0) / 1000).toFixed(1)}s]`, ...a);
const app = await startAsUser({ profile, folder });
app.exited.then((e) => log("HOST EXITED", JSON.stringify(e)));
await setUpStep("the first pane's shell to start", () => app.shells().length > 0, 30000);
await untilSettled(app.shells);
await app.focus();
await app.click(390, 340);
const pages = new Set(app.webProcesses());
log("host", app.pid, "pages", [...pages], "shells", app.shells());
// The first prompt settles before the first listing is typed (a tiny run waits less).
await sleep(Math.min(3000, settleMs));
const marks = path.join(profile.root, "listed");
const shells = await commandInFourPanes(app, LISTING, marks);
log("panes", shells.length);
const start = Date.now();
let peakHost = 0, peakPage = 0;
while (Date.now() - start < Number(process.env.WATCH_S ?? 400) * 1000) {
  await sleep(2000);
  if (!app.alive()) break;
  const wp = app.webProcesses();
  for (const p of wp) if (!pages.has(p)) { log("NEW PAGE PROCESS", p); pages.add(p); }
  const h = rssKb(app.pid), pg = wp.reduce((s, p) => s + rssKb(p), 0);
  peakHost = Math.max(peakHost, h); peakPage = Math.max(peakPage, pg);
  const finished = shells.filter((pid) => marked(pid, marks)).length;
  log(`host ${h >> 10} MB page ${pg >> 10} MB shells ${app.shells().length}, listings finished ${finished}`);
  if (finished === shells.length) { await sleep(settleMs); if (app.alive()) break; }
}
log("alive", app.alive(), "peak host MB", peakHost >> 10, "peak page MB", peakPage >> 10);
// The memory once the listings ended, and the size of the last pane's terminal as its pty
// has it, for the bare page's terminals.
let appPss = 0;
let size = null;
if (app.alive()) {
  appPss = totalPssMb(engineProcesses(app.pid));
  size = await terminalSizeOf(app.shells().at(-1));
}
console.log("STDERR-----\n" + app.stderr().slice(-6000));
const appAlive = app.alive();
await app.stop();
try {
  if (!appAlive) throw new Error("the host ended before the listings did");
  if (!size) throw new Error("the size of the last pane's terminal could not be read");
  const bare = await startBare({ terminals: PANES, size });
  let barePss = 0;
  try {
    const bareMarks = path.join(profile.root, "listed-bare");
    commandInBarePage(bare, LISTING, bareMarks);
    await untilAllMarked(bare.shells(), bareMarks, Number(process.env.WATCH_S ?? 400) * 1000);
    await sleep(settleMs);
    barePss = totalPssMb(engineProcesses(bare.pid));
  } finally {
    await bare.stop();
  }
  console.log(
    `four_listings: memory after the listings (PSS of the window and its web engine processes), ${size.cols}x${size.rows} terminals: ` +
      `application ${appPss.toFixed(0)} MB, bare page ${barePss.toFixed(0)} MB, ${ratio(appPss, barePss)} the bare page's`,
  );
} finally {
  profile.remove();
  console.log("folder", folder);
}
