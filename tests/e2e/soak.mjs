// A load a developer puts on the window for minutes: four panes printing without pause while
// keystrokes go to a fifth, which answers a question every second by running a command the
// keyboard typed. With `churn`, panes and tabs are also opened and closed and the layout
// switched throughout (see churn.mjs). The application is started as a user starts it and
// watched from outside: the page's process, the host, and what the host writes on standard
// error.

import { existsSync, mkdirSync, statSync, writeFileSync } from "node:fs";
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { commandLine, descendantPids, screenshot, setUpMs, setUpStep, sleep } from "./harness.mjs";
import { Churn, QUESTION_PANE, WINDOW_SIZE, pickLayout } from "./churn.mjs";
import { busiestThreads, cwdOf, eventually, filesIn, isAlive, memoryKb, processState, startAsUser, untilSettled } from "./userRun.mjs";

const run = promisify(execFile);

// The loop each flooding pane runs, as a function of the shells' profile so that a few keys
// start it: typed out in full into a page already busy with the first panes, it took minutes.
const FLOOD_FUNCTION = "flood() { while :; do seq 1 20000; done; }\n";
const FLOOD = "flood";
// The load's panes in the six-pane layout: the question pane first, then the flooding ones.
const FLOODING_PANES = [1, 2, 3, 4];
const SIX = 6;
// No answer for this long while questions wait counts as a stall, and is described.
const STALL_MS = 10000;

// While it is the only pane: clicked, it has the focus.
async function clickQuestionPane(app) {
  await app.focus();
  await app.click(...QUESTION_PANE);
}

// A shell running the loop has its `seq` as a child most of the time; an idle one has none, and
// one still running its start-up files (slow on a crowded machine) has other children.
async function busy(shell) {
  for (let i = 0; i < 20; i++) {
    if (descendantPids(shell).some((pid) => /(^|\/)seq$/.test(commandLine(pid)[0] ?? ""))) return true;
    await sleep(15);
  }
  return false;
}

async function floodingShells(app, questionShell) {
  const shells = app.shells().filter((pid) => pid !== questionShell);
  const flags = await Promise.all(shells.map(busy));
  return shells.filter((_, i) => flags[i]);
}

// Six panes, the loop typed into four of them. The focus goes from pane to pane with Ctrl+Tab,
// keys that keep their order with the keys typed after them (see churn.mjs), and each pane's
// loop is seen running before the next. A loop typed again into a pane that already runs it
// only feeds the loop's input, which nothing reads.
export async function startFlooding(app, questionShell, panes = FLOODING_PANES) {
  await app.focus();
  await pickLayout(app, "six");
  await setUpStep(`the six-pane layout's ${SIX} shells (${app.shells().length} before it)`, () => app.shells().length >= SIX, 20000, 200);
  await untilSettled(app.shells);
  let flooding = await floodingShells(app, questionShell);
  const wanted = flooding.length + panes.length;
  // The layout keeps the question pane active.
  let at = 0;
  const focusPane = async (index) => {
    for (; at !== index; at = (at + 1) % SIX) await app.key("ctrl+Tab");
  };
  for (let tries = 0; tries < 3 && flooding.length < wanted; tries++) {
    for (const pane of panes) {
      const before = flooding.length;
      await focusPane(pane);
      await app.key("ctrl+e", "ctrl+u");
      await app.type(FLOOD);
      await app.key("Return");
      await eventually(async () => (flooding = await floodingShells(app, questionShell)).length > before, setUpMs(10000), 200);
    }
    flooding = await floodingShells(app, questionShell);
  }
  await focusPane(0);
  if (flooding.length < wanted) throw new Error(`only ${flooding.length} panes flood\n${app.stderr()}`);
  return flooding;
}

// The shells are login shells of the profile's home: its .bash_profile gives them the loop.
export function writeShellProfile(home) {
  const file = path.join(home, ".bash_profile");
  if (!existsSync(file)) writeFileSync(file, FLOOD_FUNCTION);
}

// The first pane's shell, moved by typed keys into the folder where the questions' answers
// are made. The terminal takes keys once it has the focus and its shell is up: it is clicked
// first, and the keys typed again should the first have come too early.
export async function openQuestionPane(app, answers) {
  try {
    await setUpStep("the first pane's shell to start", () => app.shells().length > 0, 20000);
  } catch (error) {
    throw new Error(`${error.message}\n${app.stderr()}`);
  }
  await untilSettled(app.shells);
  const inAnswers = () => app.shells().find((pid) => cwdOf(pid) === answers);
  const tries = 3;
  let waited = 0;
  for (let attempt = 0; attempt < tries && !inAnswers(); attempt++) {
    await clickQuestionPane(app);
    await app.type(`cd ${answers}`);
    await app.key("Return");
    const ms = setUpMs(10000);
    waited += ms;
    await eventually(inAnswers, ms);
  }
  if (!inAnswers()) {
    throw new Error(
      `set-up: waited ${(waited / 1000).toFixed(0)} s over ${tries} tries for the first pane's shell to take the typed ` +
        `"cd ${answers}", in vain\n${app.stderr()}`,
    );
  }
  return inAnswers();
}

// What the window, the question pane's shell and the two busy processes were doing while no
// question was answered.
async function describeStall(app, questionShell, shots, label) {
  const { stdout: focused } = await run("xdotool", ["getwindowfocus"]).catch(() => ({ stdout: "" }));
  const [page] = app.webProcesses();
  const report = {
    focusedWindow: focused.trim() === app.windowId ? "the application's window" : `another window (${focused.trim()})`,
    questionShell: processState(questionShell),
    questionShellChildren: descendantPids(questionShell).map(processState),
    pageThreads: page ? await busiestThreads(page) : [],
    hostThreads: await busiestThreads(app.pid),
  };
  if (shots) report.screenshot = await screenshot(path.join(shots, `stall-${label}.png`));
  return report;
}

// Per minute of the run (counted from `began`, the set-up included): the questions typed in
// it, how many of them were answered, and the median and longest time from the typing to the
// answer's file.
function answerTimes(answers, typedAt, began) {
  const minutes = [];
  typedAt.forEach((at, i) => {
    let latency = null;
    try {
      // The file's time comes from the kernel's coarse clock, up to a tick behind this clock: an
      // answer within a few milliseconds of its Enter may read as a little before it.
      latency = Math.max(0, statSync(path.join(answers, `q${i + 1}`)).mtimeMs - began - at);
    } catch {
      // not answered
    }
    const minute = (minutes[Math.floor(at / 60000)] ??= { asked: 0, answered: 0, latencies: [] });
    minute.asked++;
    if (latency !== null) {
      minute.answered++;
      minute.latencies.push(latency);
    }
  });
  return [...minutes].map((minute, index) => {
    const sorted = (minute?.latencies ?? []).sort((a, b) => a - b);
    return {
      minute: index + 1,
      asked: minute?.asked ?? 0,
      answered: minute?.answered ?? 0,
      medianMs: sorted.length ? Math.round(sorted[Math.floor(sorted.length / 2)]) : null,
      maxMs: sorted.length ? Math.round(sorted[sorted.length - 1]) : null,
    };
  });
}

// Waits until the last question asked has its answer, which tells that every key typed before
// it has reached its shell, for as long as answers keep coming: false once `quietMs` passed
// without a new one.
async function lastQuestionAnswered(answers, asked, quietMs) {
  let count = filesIn(answers).length;
  let lastNew = Date.now();
  while (!existsSync(path.join(answers, `q${asked()}`))) {
    if (Date.now() - lastNew > quietMs) return false;
    await sleep(100);
    const now = filesIn(answers).length;
    if (now > count) lastNew = Date.now();
    count = now;
  }
  return true;
}

function peakOf(peaks, name, pids) {
  for (const pid of pids) {
    const { rss, pss } = memoryKb(pid);
    const peak = (peaks[name] ??= { rss: 0, pss: 0 });
    peak.rss = Math.max(peak.rss, rss);
    peak.pss = Math.max(peak.pss, pss);
  }
}

// The first `idleSeconds` the question pane is the only pane, over the background art: the
// page's process used to die in that state too.
// `pace`: "every second" types a question each second whatever the page has answered (the
// figures then show how far its answers fall behind); "after each answer" types the next one a
// second after the last, or once the last is answered when that takes longer, so that a page
// slower than one question a second still answers each (its time is a figure, not a check).
// `onSample`: called at each memory sample (about once a second) with the seconds since the
// start, whether the flooding has begun, and each process's memory in kB ({ rss, pss } by name),
// so a run can show how the memory moves, not only its peak.
export async function soak({
  profile,
  seconds,
  idleSeconds = 20,
  pace = "every second",
  churn = false,
  churnEverySeconds = 4,
  floodingPanes = FLOODING_PANES.length,
  shots = process.env.KORVEL_SOAK_SHOTS,
  onSample = null,
}) {
  const folder = path.join(profile.home, "soak");
  const answers = path.join(folder, "answers");
  mkdirSync(answers, { recursive: true });
  writeShellProfile(profile.home);
  const app = await startAsUser({ profile, folder });
  const figures = {
    seconds,
    asked: 0,
    answered: 0,
    pageEnds: 0,
    crashedLines: 0,
    hostAlive: false,
    peakKb: {},
    startKb: {},
    stalls: [],
    churnSkipped: 0,
    churnWaitMs: 0,
    unansweredBeforeNext: 0,
  };
  try {
    const { stdout: geometry } = await run("xdotool", ["getwindowgeometry", app.windowId]);
    if (!geometry.includes(`${WINDOW_SIZE.width}x${WINDOW_SIZE.height}`)) throw new Error(`the window is not ${WINDOW_SIZE.width}x${WINDOW_SIZE.height}: ${geometry}`);
    const questionShell = await openQuestionPane(app, answers);

    let pages = new Set(app.webProcesses());
    const processes = () => ({ host: [app.pid], page: app.webProcesses(), network: app.networkProcesses() });
    for (const [name, pids] of Object.entries(processes())) peakOf(figures.startKb, name, pids);
    const sample = () => {
      const current = {};
      for (const [name, pids] of Object.entries(processes())) peakOf(current, name, pids);
      for (const [name, { rss, pss }] of Object.entries(current)) {
        const peak = (figures.peakKb[name] ??= { rss: 0, pss: 0 });
        peak.rss = Math.max(peak.rss, rss);
        peak.pss = Math.max(peak.pss, pss);
      }
      onSample?.({ second: (Date.now() - began) / 1000, flooding, kb: current });
      const now = app.webProcesses();
      for (const pid of pages) if (!now.includes(pid)) figures.pageEnds++;
      pages = new Set(now);
    };

    let loadShells = [questionShell];
    // When each question's Enter was sent, in ms of the run (the question with number n at n - 1).
    const typedAt = [];
    let churner = null;
    let lastAnswered = 0;
    let lastAnswerAt = Date.now();
    let stalled = false;

    // The setting up of the flooding panes does not count as time under load.
    const began = Date.now();
    let started = began;
    let flooding = false;
    let nextChurnAt = 0;
    while (Date.now() - started < seconds * 1000 && app.alive()) {
      if (!flooding && Date.now() - started >= idleSeconds * 1000) {
        flooding = true;
        const setUp = Date.now();
        // The set-up clicks: the questions typed before it first reach their shell.
        await lastQuestionAnswered(answers, () => figures.asked, 60000);
        loadShells = [questionShell, ...(await startFlooding(app, questionShell, FLOODING_PANES.slice(0, floodingPanes)))];
        if (churn) churner = new Churn(app, { folder });
        started += Date.now() - setUp;
        lastAnswerAt = Date.now();
        nextChurnAt = Date.now() + churnEverySeconds * 1000;
        if (shots) await screenshot(path.join(shots, "flooding.png"));
      }
      const tick = Date.now();
      // A step clicks, and a click can overtake typed keys still queued for a busy page (see
      // churn.mjs): before it, no question is typed until the last one is answered.
      if (churner && flooding && Date.now() >= nextChurnAt) {
        const waited = Date.now();
        if (await lastQuestionAnswered(answers, () => figures.asked, 60000)) await churner.step();
        else figures.churnSkipped++;
        figures.churnWaitMs += Date.now() - waited;
        nextChurnAt = Date.now() + churnEverySeconds * 1000;
      }
      if (pace === "after each answer" && figures.asked > 0 && !(await lastQuestionAnswered(answers, () => figures.asked, 60000))) {
        figures.unansweredBeforeNext++;
      }
      figures.asked++;
      await app.type(`touch q${figures.asked}`);
      // From the moment the Enter goes out: on an idle page the shell has made the answer before
      // the key press returns, and a time taken after it made the answer come before the question.
      typedAt.push(Date.now() - began);
      await app.key("Return");
      sample();

      const answeredNow = filesIn(answers).length;
      if (answeredNow > lastAnswered) {
        lastAnswered = answeredNow;
        lastAnswerAt = Date.now();
        stalled = false;
      } else if (!stalled && figures.asked - answeredNow >= 3 && Date.now() - lastAnswerAt > STALL_MS && figures.stalls.length < 3) {
        stalled = true;
        const at = ((Date.now() - started) / 1000).toFixed(0);
        figures.stalls.push({ atSecond: Number(at), asked: figures.asked, answered: answeredNow, ...(await describeStall(app, questionShell, shots, at)) });
      }
      await sleep(Math.max(0, 1000 - (Date.now() - tick)));
    }
    // The last questions may still be on their way through a busy page: they are waited for
    // as long as answers keep coming.
    await lastQuestionAnswered(answers, () => figures.asked, 30000);
    sample();
    const got = new Set(filesIn(answers));
    figures.answered = [...got].filter((name) => /^q\d+$/.test(name)).length;
    figures.unanswered = Array.from({ length: figures.asked }, (_, i) => i + 1).filter((n) => !got.has(`q${n}`));
    figures.minutes = answerTimes(answers, typedAt, began);
    figures.loadShellsLost = loadShells.filter((pid) => !isAlive(pid)).length;
    figures.churn = churner ? { steps: churner.results, failures: churner.failures } : null;
    figures.hostAlive = app.alive();
    if (!figures.hostAlive) figures.hostExit = await app.exited;
    figures.pageAlive = app.webProcesses().length > 0;
    figures.crashedLines = (app.stderr().match(/ended \(crashed\)/g) ?? []).length;
    figures.stderr = app.stderr();
    return figures;
  } finally {
    await app.stop();
  }
}
