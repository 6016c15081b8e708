// Calls of run_git per second from the page of the real window, on a small repository:
// the cost of one git start through the bridge and the process runner.
//
// usage: node bench/run_git.mjs   (needs a display, git and a built build/korvel)

import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";

const { launch, makeProfile } = await import("../tests/e2e/harness.mjs");

const seconds = Number(process.env.BENCH_SECONDS ?? 3);
const profile = makeProfile();
const repo = path.join(profile.root, "repo");
mkdirSync(repo);
execFileSync("git", ["init", "-q", "-b", "main"], { cwd: repo });
execFileSync("git", ["-c", "user.name=b", "-c", "user.email=b@example.com", "commit", "-q", "--allow-empty", "-m", "b"], { cwd: repo });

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
  console.log(`run_git rev-parse HEAD from the page: ${result.perSecond.toFixed(0)} calls/s (${(1000 / result.perSecond).toFixed(2)} ms each)`);
} finally {
  await app.stop();
  profile.remove();
}
