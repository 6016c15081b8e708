// Four panes of the application started as a user starts it, `ls -lR /usr/lib | head -200000`
// in each; prints the host's and the page's memory every few seconds and how the host ended.
// Then the same four listings in four xterm.js terminals of the same size in a bare WebKitGTK
// page (the baseline): the memory of each window and its web engine processes once the
// listings have ended, the seconds the listings took, and the application's figures as ratios
// of the bare page's. With BENCH_BEFORE_BIN (another build's host, an older commit's say) that
// build runs the same listings first, in the same run, so a change can be read side by side.
// usage: (ulimit -c unlimited; KEEP=/some/folder bash scripts/with-display.sh node bench/four_listings.mjs)
//        the host runs in a fresh folder under KEEP, where a core file lands if it crashes.
//        LISTING (the command of each pane), WATCH_S (default 400) the longest watch,
//        BENCH_SETTLE_SECONDS (default 5) at least before each memory figure, which is read
//        once it has settled (ten readings a second apart within 1 %, at most 90 s),
//        BENCH_BEFORE_BIN (the other build's korvel)
// Two memory figures: the proportional set size (shared library pages divided among every
// process that maps them, so it falls as other windows start on the machine) and the private
// pages alone (what the page itself holds).
import { mkdirSync } from "node:fs";
import path from "node:path";
const W = new URL("../tests/e2e", import.meta.url).pathname;
const { KORVEL_BIN, makeProfile, setUpStep, sleep } = await import(`${W}/harness.mjs`);
const { startAsUser, rssKb, terminalSizeOf, untilSettled } = await import(`${W}/userRun.mjs`);
const { announce, ratio } = await import("./report.mjs");
const { engineProcesses, settledMemory, startBare } = await import("./bare_terminals.mjs");
const { PANES, allMarked, commandInBarePage, commandInFourPanes, marked, untilAllMarked } = await import("./four_panes.mjs");
const LISTING = process.env.LISTING ?? "ls -lR /usr/lib 2>/dev/null | head -200000";
const settleMs = Number(process.env.BENCH_SETTLE_SECONDS ?? 5) * 1000;
const watchMs = Number(process.env.WATCH_S ?? 400) * 1000;
const beforeBin = process.env.BENCH_BEFORE_BIN;

announce("four_listings", `four panes of \`${LISTING}\`${beforeBin ? `; the build ${beforeBin} beside this one` : ""}`);
const profile = makeProfile();
const keep = process.env.KEEP ?? path.join(profile.root, "keep");
const t0 = Date.now();
const log = (...a) => console.log(`[${((Date.now() - t0) / 1000).toFixed(1)}s]`, ...a);

// One build's four listings: its memory once they ended, the seconds they took, and the size of
// the last pane's terminal as its pty has it (for the bare page's terminals).
async function listingsIn(bin, label) {
  const folder = path.join(keep, `${label}-${Date.now()}`);
  mkdirSync(folder, { recursive: true });
  const app = await startAsUser({ profile, folder, bin });
  app.exited.then((e) => log(label, "HOST EXITED", JSON.stringify(e)));
  let result = null;
  try {
    await setUpStep("the first pane's shell to start", () => app.shells().length > 0, 30000);
    await untilSettled(app.shells);
    await app.focus();
    await app.click(390, 340);
    const pages = new Set(app.webProcesses());
    log(label, "host", app.pid, "pages", [...pages], "shells", app.shells());
    // The first prompt settles before the first listing is typed (a tiny run waits less).
    await sleep(Math.min(3000, settleMs));
    const marks = path.join(folder, ".listed");
    const shells = await commandInFourPanes(app, LISTING, marks);
    log(label, "panes", shells.length);
    const start = Date.now();
    let peakHost = 0, peakPage = 0;
    let seconds = null;
    let logged = start;
    while (Date.now() - start < watchMs) {
      await sleep(seconds === null ? 250 : 2000);
      if (!app.alive()) break;
      const wp = app.webProcesses();
      for (const p of wp) if (!pages.has(p)) { log(label, "NEW PAGE PROCESS", p); pages.add(p); }
      const h = rssKb(app.pid), pg = wp.reduce((s, p) => s + rssKb(p), 0);
      peakHost = Math.max(peakHost, h); peakPage = Math.max(peakPage, pg);
      if (seconds === null && allMarked(shells, marks)) {
        seconds = (Date.now() - start) / 1000;
        break;
      }
      if (Date.now() - logged >= 2000) {
        logged = Date.now();
        const finished = shells.filter((pid) => marked(pid, marks)).length;
        log(label, `host ${h >> 10} MB page ${pg >> 10} MB shells ${app.shells().length}, listings finished ${finished}`);
      }
    }
    log(label, "alive", app.alive(), "peak host MB", peakHost >> 10, "peak page MB", peakPage >> 10);
    if (app.alive() && seconds !== null) {
      const memory = await settledMemory(engineProcesses(app.pid), { leastMs: settleMs });
      result = { ...memory, seconds, size: await terminalSizeOf(app.shells().at(-1)) };
    }
    if (!result) console.log(`${label} STDERR-----\n${app.stderr().slice(-6000)}`);
  } finally {
    await app.stop();
  }
  if (!result) throw new Error(`${label}: the host ended, or the listings did not, within ${watchMs / 1000} s`);
  if (!result.size) throw new Error(`${label}: the size of the last pane's terminal could not be read`);
  return result;
}

try {
  const sides = [];
  if (beforeBin) sides.push(["before", await listingsIn(beforeBin, "before")]);
  const current = await listingsIn(KORVEL_BIN, "application");
  sides.push(["application", current]);
  const { size } = current;
  const bare = await startBare({ terminals: PANES, size });
  let bareMemory, bareSeconds = 0;
  try {
    const bareMarks = path.join(profile.root, "listed-bare");
    commandInBarePage(bare, LISTING, bareMarks);
    bareSeconds = await untilAllMarked(bare.shells(), bareMarks, watchMs);
    bareMemory = await settledMemory(engineProcesses(bare.pid), { leastMs: settleMs });
  } finally {
    await bare.stop();
  }
  const settling = (m) => `${m.settled ? "settled" : "still falling"} after ${(m.waitedMs / 1000).toFixed(0)} s`;
  console.log(
    `four_listings: bare page's four ${size.cols}x${size.rows} terminals: ${bareMemory.pss.toFixed(0)} MB proportional, ` +
      `${bareMemory.own.toFixed(0)} MB private (${settling(bareMemory)}), listings ${bareSeconds.toFixed(1)} s`,
  );
  for (const [label, side] of sides) {
    console.log(
      `four_listings: ${label}: memory after the listings (the window and its web engine processes, ${settling(side)}) ` +
        `${side.pss.toFixed(0)} MB proportional, ${ratio(side.pss, bareMemory.pss)} the bare page's (${(side.pss - bareMemory.pss).toFixed(0)} MB more); ` +
        `${side.own.toFixed(0)} MB private, ${ratio(side.own, bareMemory.own)} (${(side.own - bareMemory.own).toFixed(0)} MB more); ` +
        `listings ${side.seconds.toFixed(1)} s, ${ratio(side.seconds, bareSeconds)} the bare page's`,
    );
  }
} finally {
  profile.remove();
  console.log("folder", keep);
}
