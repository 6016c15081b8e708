// A load a developer puts on the window for minutes: four panes printing without pause while
// keystrokes go to a fifth, which answers a question every second by running a command the
// keyboard typed. The application is started as a user starts it and watched from outside:
// the page's process, the host, and what the host writes on standard error.

import { mkdirSync } from "node:fs";
import path from "node:path";
import { descendantPids, screenshot, sleep } from "./harness.mjs";
import { cwdOf, eventually, filesIn, rssKb, startAsUser } from "./userRun.mjs";

const FLOOD = "while :; do seq 1 20000; done";

// Clicks the top-left pane, where the question pane sits in every layout of up to eight panes.
async function focusQuestionPane(app) {
  await app.focus();
  await app.click(390, 340);
}

// A split may add more than one pane (the layout steps up): wait until the set of shells has
// stopped changing, and their prompts have settled.
async function waitForShellsToSettle(app) {
  let last = app.shells().join(",");
  let stableSince = Date.now();
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline && Date.now() - stableSince < 1500) {
    await sleep(100);
    const now = app.shells().join(",");
    if (now !== last) {
      last = now;
      stableSince = Date.now();
    }
  }
  await sleep(1000);
}

// A shell running the loop has a child most of the time; an idle one has none.
async function busy(shell) {
  for (let i = 0; i < 20; i++) {
    if (descendantPids(shell).length > 0) return true;
    await sleep(15);
  }
  return false;
}

async function floodingShells(app) {
  const shells = app.shells();
  const flags = await Promise.all(shells.map(busy));
  return shells.filter((_, i) => flags[i]);
}

// Splits until four panes flood. Keys go to the pane the split focused; should the loop land
// in the question pane instead, it is stopped there and the next split tries again.
async function startFlooding(app, questionShell) {
  for (let tries = 0; tries < 10 && (await floodingShells(app)).filter((pid) => pid !== questionShell).length < 4; tries++) {
    await app.key("ctrl+shift+d");
    await waitForShellsToSettle(app);
    await app.type(FLOOD);
    await app.key("Return");
    await sleep(1000);
    if (await busy(questionShell)) {
      await focusQuestionPane(app);
      await app.key("ctrl+c");
      await sleep(500);
    }
  }
  const flooding = (await floodingShells(app)).filter((pid) => pid !== questionShell);
  if (flooding.length < 4) throw new Error(`only ${flooding.length} panes flood\n${app.stderr()}`);
}

// The first `idleSeconds` the question pane is the only pane, over the background art: the
// page's process used to die in that state too.
export async function soak({ profile, seconds, idleSeconds = 20 }) {
  const folder = path.join(profile.home, "soak");
  const answers = path.join(folder, "answers");
  mkdirSync(answers, { recursive: true });
  const app = await startAsUser({ profile, folder });
  const figures = { seconds, asked: 0, answered: 0, pageEnds: 0, crashedLines: 0, hostAlive: false, peakHostKb: 0, peakPageKb: 0 };
  try {
    if (!(await eventually(() => app.shells().length > 0, 20000))) throw new Error(`no shell started\n${app.stderr()}`);
    await waitForShellsToSettle(app);
    // The terminal takes keys once it has the focus and its shell is up: click it first, and
    // type again should the first keys have come too early.
    for (let attempt = 0; attempt < 3 && !app.shells().some((pid) => cwdOf(pid) === answers); attempt++) {
      await focusQuestionPane(app);
      await app.type(`cd ${answers}`);
      await app.key("Return");
      await eventually(() => app.shells().some((pid) => cwdOf(pid) === answers), 5000);
    }
    if (!app.shells().some((pid) => cwdOf(pid) === answers)) throw new Error(`the first pane did not take the typed cd\n${app.stderr()}`);
    const questionShell = app.shells().find((pid) => cwdOf(pid) === answers);

    let pages = new Set(app.webProcesses());
    figures.startHostKb = rssKb(app.pid);
    figures.startPageKb = Math.max(0, ...app.webProcesses().map(rssKb));
    const sample = () => {
      figures.peakHostKb = Math.max(figures.peakHostKb, rssKb(app.pid));
      for (const pid of app.webProcesses()) figures.peakPageKb = Math.max(figures.peakPageKb, rssKb(pid));
      const now = app.webProcesses();
      for (const pid of pages) if (!now.includes(pid)) figures.pageEnds++;
      pages = new Set(now);
    };

    // The setting up of the flooding panes does not count as time under load.
    let started = Date.now();
    let flooding = false;
    while (Date.now() - started < seconds * 1000 && app.alive()) {
      if (!flooding && Date.now() - started >= idleSeconds * 1000) {
        flooding = true;
        const setUp = Date.now();
        await startFlooding(app, questionShell);
        started += Date.now() - setUp;
        await focusQuestionPane(app);
        if (process.env.KORVEL_SOAK_SHOTS) await screenshot(path.join(process.env.KORVEL_SOAK_SHOTS, "flooding.png"));
      }
      const tick = Date.now();
      figures.asked++;
      await app.type(`touch q${figures.asked}`);
      await app.key("Return");
      sample();
      await sleep(Math.max(0, 1000 - (Date.now() - tick)));
    }
    // The last questions may still be on their way through a busy page.
    await eventually(() => filesIn(answers).length >= figures.asked, 30000, 250);
    sample();
    const got = new Set(filesIn(answers));
    figures.answered = [...got].filter((name) => /^q\d+$/.test(name)).length;
    figures.unanswered = Array.from({ length: figures.asked }, (_, i) => i + 1).filter((n) => !got.has(`q${n}`));
    figures.hostAlive = app.alive();
    figures.pageAlive = app.webProcesses().length > 0;
    figures.crashedLines = (app.stderr().match(/ended \(crashed\)/g) ?? []).length;
    figures.stderr = app.stderr();
    return figures;
  } finally {
    await app.stop();
  }
}
