// A load a developer puts on the window for minutes: four panes printing without pause while
// keystrokes go to a fifth, which answers a question every second by running a command the
// keyboard typed. The application is started as a user starts it and watched from outside:
// the page's process, the host, and what the host writes on standard error.

import { mkdirSync } from "node:fs";
import path from "node:path";
import { sleep } from "./harness.mjs";
import { eventually, filesIn, rssKb, startAsUser } from "./userRun.mjs";

const FLOOD = "while :; do seq 1 20000; done";

// Clicks the top-left pane, where the question pane sits in every layout of up to six panes.
async function focusQuestionPane(app) {
  await app.focus();
  await app.click(390, 340);
}

async function waitForShells(app, count, what) {
  if (!(await eventually(() => app.shells().length >= count, 20000))) {
    throw new Error(`${what}: ${app.shells().length} shells instead of ${count}\n${app.stderr()}`);
  }
  await sleep(1500); // the prompt and the shell integration settle
}

// `churn` opens and closes panes and tabs every `churnEverySeconds`, changing the layout.
// The first `idleSeconds` the question pane is the only pane, over the background art: the
// page's process used to die in that state too.
export async function soak({ profile, seconds, idleSeconds = 20, churn = false, churnEverySeconds = 20, log = () => {} }) {
  const folder = path.join(profile.home, "soak");
  const answers = path.join(folder, "answers");
  mkdirSync(answers, { recursive: true });
  const app = await startAsUser({ profile, folder });
  const figures = { seconds, asked: 0, answered: 0, pageEnds: 0, crashedLines: 0, hostAlive: false, peakHostKb: 0, peakPageKb: 0 };
  try {
    await waitForShells(app, 1, "the first pane");
    await app.focus();
    await app.type(`cd ${answers}`);
    await app.key("Return");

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

    const started = Date.now();
    let lastChurn = started;
    let flooding = false;
    while (Date.now() - started < seconds * 1000 && app.alive()) {
      if (!flooding && Date.now() - started >= idleSeconds * 1000) {
        flooding = true;
        for (let i = 1; i <= 4; i++) {
          await app.key("ctrl+shift+d");
          await waitForShells(app, i + 1, `pane ${i + 1}`);
          await app.type(FLOOD);
          await app.key("Return");
        }
        await focusQuestionPane(app);
        lastChurn = Date.now();
      }
      const tick = Date.now();
      figures.asked++;
      await app.type(`touch q${figures.asked}`);
      await app.key("Return");
      sample();
      if (churn && Date.now() - lastChurn >= churnEverySeconds * 1000) {
        lastChurn = Date.now();
        log(`[soak] ${Math.round((lastChurn - started) / 1000)} s: churn; ${filesIn(answers).length}/${figures.asked} answered`);
        await app.key("ctrl+t");
        await sleep(1500);
        await app.key("ctrl+shift+d");
        await sleep(1500);
        await app.key("ctrl+shift+d");
        await sleep(1500);
        await app.key("ctrl+shift+w");
        await sleep(1000);
        await app.key("ctrl+w");
        await sleep(1500);
        await focusQuestionPane(app);
      }
      await sleep(Math.max(0, 1000 - (Date.now() - tick)));
    }
    await eventually(() => filesIn(answers).length >= figures.asked, 15000, 250);
    sample();
    figures.answered = filesIn(answers).filter((name) => /^q\d+$/.test(name)).length;
    figures.hostAlive = app.alive();
    figures.pageAlive = app.webProcesses().length > 0;
    figures.crashedLines = (app.stderr().match(/ended \(crashed\)/g) ?? []).length;
    figures.stderr = app.stderr();
    return figures;
  } finally {
    await app.stop();
  }
}
