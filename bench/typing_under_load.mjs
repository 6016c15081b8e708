// How long a typed command takes to reach its shell while other panes print without pause, in
// the window started as a user starts it. With 0, 1, 2 and then 4 panes running the soak's
// loop, one command at a time is typed into the first pane and timed from the first key to
// the file it makes. Prints, per number of flooding panes, the median and longest time, the
// keys per second that make it through, and how busy the page's main thread was.
//
// usage: bash scripts/with-display.sh node bench/typing_under_load.mjs   (needs build/korvel)
//        BENCH_TYPING_COMMANDS (default 6) commands per step,
//        BENCH_TYPING_SETTLE_SECONDS (default 10) of each new load before it is timed (and at most
//        as long, 2 s, the page's main thread is sampled after it),
//        BENCH_TYPING_LOADS (default 4): how many of the loads 0, 1, 2, 4 are run, from the first
// The step with no flooding pane is the baseline: each step's ratio is its median over that one.
// Then, with all four loads run, the same beside the bare page (bench/bare_terminals.mjs): five
// xterm.js terminals of the question pane's size, the same loop in four of them, the same commands
// typed into the first; the application's median beside four floods over the bare page's.
// BENCH_TYPING_BARE=0 leaves the bare page out.

import { execFile } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const { makeProfile, sleep } = await import("../tests/e2e/harness.mjs");
const { busiestThreads, startAsUser, terminalSizeOf } = await import("../tests/e2e/userRun.mjs");
const { openQuestionPane, startFlooding, writeShellProfile } = await import("../tests/e2e/soak.mjs");
const { announce, ratio } = await import("./report.mjs");
const { startBare } = await import("./bare_terminals.mjs");
const run = promisify(execFile);

const commands = Number(process.env.BENCH_TYPING_COMMANDS ?? 6);
const settleSeconds = Number(process.env.BENCH_TYPING_SETTLE_SECONDS ?? 10);
// The flooding panes added before each step, as panes of the six-pane layout.
const STEPS = [[], [1], [2], [3, 4]].slice(0, Math.max(2, Number(process.env.BENCH_TYPING_LOADS ?? 4)));
// How long the page's main thread is watched after the commands of a step.
const sampleMs = Math.min(2000, settleSeconds * 1000);

const withBare = STEPS.length === 4 && process.env.BENCH_TYPING_BARE !== "0";
// The same loop as the application's panes get from their profile (soak.mjs).
const FLOOD_LINE = "flood() { while :; do seq 1 20000; done; }; flood\r";
let asked = 0;

// Types the next question into the focused window's focused terminal: its median and longest
// time from the first key to the file it makes, and the keys per second that got through.
async function questions(type, key) {
  const times = [];
  let keys = 0;
  for (let i = 0; i < commands; i++) {
    const line = `touch q${++asked}`;
    const started = Date.now();
    await type(line);
    await key("Return");
    while (!existsSync(path.join(answers, `q${asked}`)) && Date.now() - started < 180000) await sleep(20);
    if (!existsSync(path.join(answers, `q${asked}`))) throw new Error(`"${line}" did not reach its shell in 180 s`);
    times.push(Date.now() - started);
    keys += line.length + 1;
  }
  const sorted = [...times].sort((a, b) => a - b);
  const total = times.reduce((sum, ms) => sum + ms, 0);
  return { median: sorted[Math.floor(sorted.length / 2)], longest: sorted.at(-1), keysPerSecond: (keys * 1000) / total };
}

announce("typing", `${commands} commands at each of ${STEPS.length} loads${withBare ? ", then the bare page beside four floods" : ""}`);
const profile = makeProfile();
const folder = path.join(profile.home, "typing");
const answers = path.join(folder, "answers");
mkdirSync(answers, { recursive: true });
writeShellProfile(profile.home);
const app = await startAsUser({ profile, folder });
let appFlooded = null;
let size = null;
try {
  const questionShell = await openQuestionPane(app, answers);
  let flooding = 0;
  let idleMedian = 0;
  for (const panes of STEPS) {
    if (panes.length > 0) flooding = (await startFlooding(app, questionShell, panes)).length;
    // The page gets a few seconds of the new load before it is timed.
    await sleep(settleSeconds * 1000);
    const step = await questions((line) => app.type(line), (name) => app.key(name));
    const [page] = app.webProcesses();
    const [mainThread] = page ? (await busiestThreads(page, sampleMs, 8)).filter((line) => line.startsWith(`${page} `)) : [];
    const { median } = step;
    idleMedian ||= median;
    if (flooding === 4) appFlooded = step;
    console.log(
      `typing: ${flooding} flooding panes: command to shell median ${median} ms (${ratio(median, idleMedian)} with none), longest ${step.longest} ms, ` +
        `${step.keysPerSecond.toFixed(1)} keys/s; page main thread ${mainThread?.split(" ").slice(2).join(" ") ?? "?"}; ` +
        `machine load ${loadavg()[0].toFixed(1)}`,
    );
  }
  size = await terminalSizeOf(questionShell);
} catch (error) {
  // The window gone in the middle says more than the failed step.
  if (!app.alive()) console.log(`typing: the host ended: ${JSON.stringify(await app.exited)}\n${app.stderr()}`);
  throw error;
} finally {
  await app.stop();
  if (!withBare || !appFlooded) profile.remove();
}

if (withBare && appFlooded) {
  try {
    if (!size) throw new Error("the size of the question pane's terminal could not be read");
    const bare = await startBare({ terminals: 5, size, wrap: true });
    try {
      bare.send(0, `cd ${answers}\r`);
      for (let i = 1; i < 5; i++) bare.send(i, FLOOD_LINE);
      await sleep(settleSeconds * 1000);
      const xdotool = (...args) => run("xdotool", args);
      const step = await questions(
        (line) => xdotool("type", "--delay", "8", "--clearmodifiers", line),
        (name) => xdotool("key", "--clearmodifiers", name),
      );
      console.log(
        `typing: bare page, 4 flooding terminals: command to shell median ${step.median} ms, longest ${step.longest} ms, ` +
          `${step.keysPerSecond.toFixed(1)} keys/s; machine load ${loadavg()[0].toFixed(1)}`,
      );
      console.log(
        `typing: beside 4 floods, ${size.cols}x${size.rows} terminals: application median ${appFlooded.median} ms, ` +
          `bare page median ${step.median} ms, ${ratio(appFlooded.median, step.median)} the bare page's`,
      );
    } finally {
      await bare.stop();
    }
  } finally {
    profile.remove();
  }
}
