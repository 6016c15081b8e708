// Bridge round trips per second, measured in the page of the real window: a tiny answer,
// and an answer of 4,096 numbers (one terminal read's worth).
//
// The tiny answer is the baseline: the 4,096 numbers' ratio is their calls per second over the
// tiny answer's in the same run.
//
// usage: node bench/bridge.mjs   (needs a display and a built build/bench/korvel_bench_host)
//        BENCH_SECONDS (default 3) per kind of answer

import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.KORVEL_BIN ??= path.join(repo, "build", "bench", "korvel_bench_host");
const { launch } = await import("../tests/e2e/harness.mjs");
const { announce, ratio } = await import("./report.mjs");

const seconds = Number(process.env.BENCH_SECONDS ?? 3);
announce("bridge", `${seconds} s of calls per kind of answer`);
const app = await launch();
try {
  let tiny = 0;
  for (const [label, command] of [
    ["tiny answer", "plugin:bench|tiny"],
    ["4,096 numbers", "plugin:bench|numbers"],
  ]) {
    const result = await app.driver.executeAsyncScript(
      `const [command, seconds, done] = arguments;
       const ipc = window.__KORVEL_IPC__;
       (async () => {
         for (let i = 0; i < 50; i++) await ipc.invoke(command, {});
         let calls = 0, numbers = 0;
         const start = performance.now();
         while (performance.now() - start < seconds * 1000) {
           const v = await ipc.invoke(command, {});
           calls++;
           if (Array.isArray(v)) numbers += v.length;
         }
         const elapsed = (performance.now() - start) / 1000;
         return { perSecond: calls / elapsed, bytesPerSecond: numbers / elapsed };
       })().then(done, (e) => done({ error: String(e) }));`,
      command,
      seconds,
    );
    if (result.error) throw new Error(`${command} failed: ${result.error}`);
    const mb = result.bytesPerSecond ? `, ${(result.bytesPerSecond / 1e6).toFixed(2)} MB/s of payload bytes` : "";
    tiny ||= result.perSecond;
    console.log(`bridge round trips, ${label}: ${result.perSecond.toFixed(0)} calls/s${mb} (${ratio(result.perSecond, tiny)} the tiny answer's calls/s)`);
  }
} finally {
  await app.stop();
}
