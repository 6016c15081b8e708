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
process.env.KORVEL_BIN ??= path.join(
  repo,
  "build",
  "bench",
  "korvel_bench_host",
);
const { launch } = await import("../tests/e2e/harness.mjs");
const { announce } = await import("./report.mjs");

const audioSeconds = Number(process.argv[2] ?? 600);
const baselineSeconds = Number(process.env.BENCH_SECONDS ?? 3);
announce("voice_answer", `${audioSeconds} s of 48 kHz stereo, ${baselineSeconds} s of 4,096-number answers`);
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

       // Calls one command while two tickers, the host's and the page's, note their longest wait.
       async function watched(command, args) {
         await ipc.invoke("plugin:bench|longest_wait", {});
         let last = performance.now(), pageWait = 0;
         const ticker = setInterval(() => {
           const now = performance.now();
           pageWait = Math.max(pageWait, now - last);
           last = now;
         }, 5);
         const begun = performance.now();
         const samples = await ipc.invoke(command, args);
         const delivered = performance.now() - begun;
         await new Promise((r) => setTimeout(r, 50));
         clearInterval(ticker);
         const hostWait = await ipc.invoke("plugin:bench|longest_wait", {});
         return { count: samples.length, delivered, pageWait, hostWait };
       }
       await ipc.invoke("plugin:bench|fill_recording", { seconds: audioSeconds });
       const stop = await watched("stop_recording", {});
       const bytes = await ipc.invoke("plugin:bench|prepare_answer", { seconds: audioSeconds });
       const resend = await watched("plugin:bench|prepared_answer", {});
       return { baseline, stop, resend, bytes };
     })().then(done, (e) => done({ error: String(e) }));`,
    audioSeconds,
    baselineSeconds,
  );
  if (result.error) throw new Error(result.error);
  console.log(
    `4,096-number answers: ${(result.baseline / 1e6).toFixed(2)} M numbers/s`,
  );
  for (const [label, m] of [
    [`stop_recording of ${audioSeconds} s at 48 kHz stereo`, result.stop],
    [
      `the same answer again, without the stop's work (${(result.bytes / 1e6).toFixed(1)} MB)`,
      result.resend,
    ],
  ]) {
    const rate = m.count / (m.delivered / 1000);
    console.log(
      `${label}: ${m.count} samples in ${(m.delivered / 1000).toFixed(2)} s ` +
        `(${(rate / 1e6).toFixed(2)} M numbers/s, ${(rate / result.baseline).toFixed(2)}x the 4,096-number rate); ` +
        `longest wait of the host's event loop ${(m.hostWait / 1000).toFixed(2)} s, of the page's ${(m.pageWait / 1000).toFixed(2)} s`,
    );
  }
} finally {
  await app.stop();
}
