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

import { existsSync, mkdirSync } from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";

const { makeProfile, sleep } = await import("../tests/e2e/harness.mjs");
const { busiestThreads, startAsUser } = await import("../tests/e2e/userRun.mjs");
const { openQuestionPane, startFlooding, writeShellProfile } = await import("../tests/e2e/soak.mjs");
const { announce, ratio } = await import("./report.mjs");

const commands = Number(process.env.BENCH_TYPING_COMMANDS ?? 6);
const settleSeconds = Number(process.env.BENCH_TYPING_SETTLE_SECONDS ?? 10);
// The flooding panes added before each step, as panes of the six-pane layout.
const STEPS = [[], [1], [2], [3, 4]].slice(0, Math.max(2, Number(process.env.BENCH_TYPING_LOADS ?? 4)));
// How long the page's main thread is watched after the commands of a step.
const sampleMs = Math.min(2000, settleSeconds * 1000);

announce("typing", `${commands} commands at each of ${STEPS.length} loads`);
const profile = makeProfile();
const folder = path.join(profile.home, "typing");
const answers = path.join(folder, "answers");
mkdirSync(answers, { recursive: true });
writeShellProfile(profile.home);
const app = await startAsUser({ profile, folder });
try {
  const questionShell = await openQuestionPane(app, answers);
  let flooding = 0;
  let asked = 0;
  let idleMedian = 0;
  for (const panes of STEPS) {
    if (panes.length > 0) flooding = (await startFlooding(app, questionShell, panes)).length;
    // The page gets a few seconds of the new load before it is timed.
    await sleep(settleSeconds * 1000);
    const times = [];
    let keys = 0;
    for (let i = 0; i < commands; i++) {
      const line = `touch q${++asked}`;
      const started = Date.now();
      await app.type(line);
      await app.key("Return");
      while (!existsSync(path.join(answers, `q${asked}`)) && Date.now() - started < 180000) await sleep(20);
      if (!existsSync(path.join(answers, `q${asked}`))) throw new Error(`"${line}" did not reach its shell in 180 s`);
      times.push(Date.now() - started);
      keys += line.length + 1;
    }
    const [page] = app.webProcesses();
    const [mainThread] = page ? (await busiestThreads(page, sampleMs, 8)).filter((line) => line.startsWith(`${page} `)) : [];
    const sorted = [...times].sort((a, b) => a - b);
    const total = times.reduce((sum, ms) => sum + ms, 0);
    const median = sorted[Math.floor(sorted.length / 2)];
    idleMedian ||= median;
    console.log(
      `typing: ${flooding} flooding panes: command to shell median ${median} ms (${ratio(median, idleMedian)} with none), longest ${sorted.at(-1)} ms, ` +
        `${((keys * 1000) / total).toFixed(1)} keys/s; page main thread ${mainThread?.split(" ").slice(2).join(" ") ?? "?"}; ` +
        `machine load ${loadavg()[0].toFixed(1)}`,
    );
  }
} catch (error) {
  // The window gone in the middle says more than the failed step.
  if (!app.alive()) console.log(`typing: the host ended: ${JSON.stringify(await app.exited)}\n${app.stderr()}`);
  throw error;
} finally {
  await app.stop();
  profile.remove();
}
