// Calls of run_git per second from the page of the real window, on a small repository:
// the cost of one git start through the bridge and the process runner.
//
// The baseline is the same git command started directly from Node in the same run: the ratio is
// the page's time per call over that.
//
// usage: node bench/run_git.mjs   (needs a display, git and a built build/korvel)
//        BENCH_SECONDS (default 3) of calls each way

import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";

const { launch, makeProfile } = await import("../tests/e2e/harness.mjs");
const { announce, ratio } = await import("./report.mjs");

const seconds = Number(process.env.BENCH_SECONDS ?? 3);
const profile = makeProfile();
const repo = path.join(profile.root, "repo");
mkdirSync(repo);
execFileSync("git", ["init", "-q", "-b", "main"], { cwd: repo });
execFileSync("git", ["-c", "user.name=b", "-c", "user.email=b@example.com", "commit", "-q", "--allow-empty", "-m", "b"], { cwd: repo });

announce("run_git", `${seconds} s of calls each way`);
const app = await launch({ profile });
try {
  const result = await app.driver.executeAsyncScript(
    `const [cwd, seconds, done] = arguments;
     const ipc = window.__KORVEL_IPC__;
     (async () => {
       for (let i = 0; i < 10; i++) await ipc.invoke("run_git", { cwd, args: ["rev-parse", "HEAD"] });
       let calls = 0;
       const start = performance.now();
       while (performance.now() - start < seconds * 1000) {
         const out = await ipc.invoke("run_git", { cwd, args: ["rev-parse", "HEAD"] });
         if (!out.success) throw new Error(out.stderr);
         calls++;
       }
       return { perSecond: calls / ((performance.now() - start) / 1000) };
     })().then(done, (e) => done({ error: String(e) }));`,
    repo,
    seconds,
  );
  if (result.error) throw new Error(result.error);
  let direct = 0;
  const start = performance.now();
  while (performance.now() - start < seconds * 1000) {
    execFileSync("git", ["rev-parse", "HEAD"], { cwd: repo });
    direct++;
  }
  const directPerSecond = direct / ((performance.now() - start) / 1000);
  console.log(`git rev-parse HEAD started directly from Node: ${directPerSecond.toFixed(0)} calls/s (${(1000 / directPerSecond).toFixed(2)} ms each)`);
  console.log(
    `run_git rev-parse HEAD from the page: ${result.perSecond.toFixed(0)} calls/s (${(1000 / result.perSecond).toFixed(2)} ms each, ` +
      `${ratio(directPerSecond, result.perSecond)} the direct start's time)`,
  );
} finally {
  await app.stop();
  profile.remove();
}
