// The answer of stop_recording for a long recording, delivered to the page of the real window,
// against the bridge's rate for 4,096-number answers measured in the same run. The host holds a
// finished recording of 48 kHz stereo (a bench command puts it in place); the page calls the
// real stop_recording and parses the answer. Prints how long the host's event loop and the
// page's went without turning meanwhile: a window that stalls over a second needs the answer in
// parts.
//
// usage: node bench/voice_answer.mjs [seconds of audio, default 600]
//   (needs a display and a built build/bench/korvel_bench_host)

import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.KORVEL_BIN ??= path.join(repo, "build", "bench", "korvel_bench_host");
const { launch } = await import("../tests/e2e/harness.mjs");

const audioSeconds = Number(process.argv[2] ?? 600);
const baselineSeconds = Number(process.env.BENCH_SECONDS ?? 3);
const app = await launch();
try {
  await app.driver.manage().setTimeouts({ script: 600_000 });
  const result = await app.driver.executeAsyncScript(
    `const [audioSeconds, baselineSeconds, done] = arguments;
     const ipc = window.__KORVEL_IPC__;
     (async () => {
       for (let i = 0; i < 50; i++) await ipc.invoke("plugin:bench|numbers", {});
       let numbers = 0;
       let start = performance.now();
       while (performance.now() - start < baselineSeconds * 1000) {
         numbers += (await ipc.invoke("plugin:bench|numbers", {})).length;
       }
       const baseline = numbers / ((performance.now() - start) / 1000);

       await ipc.invoke("plugin:bench|fill_recording", { seconds: audioSeconds });
       await ipc.invoke("plugin:bench|longest_wait", {});
       let last = performance.now(), pageWait = 0;
       const ticker = setInterval(() => {
         const now = performance.now();
         pageWait = Math.max(pageWait, now - last);
         last = now;
       }, 5);
       start = performance.now();
       const samples = await ipc.invoke("stop_recording", {});
       const delivered = performance.now() - start;
       await new Promise((r) => setTimeout(r, 50));
       clearInterval(ticker);
       const hostWait = await ipc.invoke("plugin:bench|longest_wait", {});
       return { baseline, count: samples.length, delivered, pageWait, hostWait };
     })().then(done, (e) => done({ error: String(e) }));`,
    audioSeconds,
    baselineSeconds,
  );
  if (result.error) throw new Error(result.error);
  const rate = result.count / (result.delivered / 1000);
  console.log(`4,096-number answers: ${(result.baseline / 1e6).toFixed(2)} M numbers/s`);
  console.log(
    `stop_recording of ${audioSeconds} s at 48 kHz stereo: ${result.count} samples in ${(result.delivered / 1000).toFixed(2)} s ` +
      `(${(rate / 1e6).toFixed(2)} M numbers/s, ${(rate / result.baseline).toFixed(2)}x the 4,096-number rate)`,
  );
  console.log(`longest wait of the host's event loop: ${(result.hostWait / 1000).toFixed(2)} s`);
  console.log(`longest wait of the page's event loop: ${(result.pageWait / 1000).toFixed(2)} s`);
} finally {
  await app.stop();
}
