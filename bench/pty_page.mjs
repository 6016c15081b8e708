// Terminal output through the bridge into the page, against the bridge's own ceiling for one
// read's worth of answer (4,096 bytes, as a JSON list of numbers and as bytes) measured in the
// same run, the page's own cost of turning each form into the list a caller gets, and the round
// trip of one keystroke.
//
// usage: node bench/pty_page.mjs   (needs a display and a built build/bench/korvel_bench_host)
//        BENCH_MB (default 50), BENCH_SECONDS (default 2) for each of the bridge's ceilings
// The baseline is the bridge's bytes ceiling of the same run: the pty's rate is given as a share
// of it, and the bytes form as a ratio over the list of numbers.

import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.KORVEL_BIN ??= path.join(repo, "build", "bench", "korvel_bench_host");
const { launch } = await import("../tests/e2e/harness.mjs");
const { announce } = await import("./report.mjs");
const { watchingThePage } = await import("./page_crash.mjs");

const megabytes = Number(process.env.BENCH_MB ?? 50);
const ceilingSeconds = Number(process.env.BENCH_SECONDS ?? 2);
announce("pty_page", `${megabytes} MB through the pty, 200 keystrokes, ${ceilingSeconds} s for each of four ceilings`);
const app = await launch();
try {
  // The four ceilings, the keystrokes, and the output at a slow machine's pace with room
  // to spare: the script's time grows with the size asked for.
  await app.driver.manage().setTimeouts({ script: 120_000 + ceilingSeconds * 4_000 + megabytes * 20_000 });
  const figures = await watchingThePage(app, "pty_page", () => app.driver.executeAsyncScript(
    `const [megabytes, ceilingMs, done] = arguments;
     const ipc = window.__KORVEL_IPC__;
     (async () => {
       // The bridge's ceiling: one read's worth per answer, as fast as the page can ask, one call
       // at a time and with as many in flight as a flooding pane keeps asked for.
       const ceiling = async (command, args = {}, inFlight = 1) => {
         let calls = 0;
         const start = performance.now();
         const asker = async () => {
           while (performance.now() - start < ceilingMs) { await ipc.invoke(command, args); calls++; }
         };
         await Promise.all(Array.from({ length: inFlight }, asker));
         return (calls * (args.size ?? 4096)) / ((performance.now() - start) / 1000);
       };
       const numbers = await ceiling("plugin:bench|numbers");
       const bytesCeiling = await ceiling("plugin:bench|bytes");
       // A read's answer of 4,096 bytes is too long for the engine to send inline; the pty's
       // reads take 2,880 bytes, whose answer is not.
       const wholeInFlight = await ceiling("plugin:bench|bytes", { size: 4096 }, 32);
       const readInFlight = await ceiling("plugin:bench|bytes", { size: 2880 }, 32);

       // The page's part alone, per answer: parsing the JSON text, decoding the base64 text into
       // a list of numbers (as the bridge once did), and into the byte array it hands on now.
       const list = Array.from({ length: 4096 }, (_, i) => 97 + (i % 26));
       const json = JSON.stringify(list);
       const base64 = btoa(String.fromCharCode(...list));
       const perCall = (run) => {
         for (let i = 0; i < 200; i++) run();
         const n = 2000, start = performance.now();
         for (let i = 0; i < n; i++) run();
         return ((performance.now() - start) * 1000) / n;
       };
       const parseUs = perCall(() => JSON.parse(json));
       const decodeUs = perCall(() => {
         const binary = atob(base64), out = new Array(binary.length);
         for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
         return out;
       });
       const typedUs = perCall(() => {
         if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(base64);
         const binary = atob(base64), out = new Uint8Array(binary.length);
         for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
         return out;
       });
       const nativeDecoder = typeof Uint8Array.fromBase64 === "function";

       const id = await ipc.invoke("plugin:pty|spawn", {
         file: "/bin/sh", args: ["-c", "head -c " + megabytes * 1000000 + " /dev/zero | tr '\\\\0' a"],
         cols: 200, rows: 50, cwd: "/", env: {} });
       let bytes = 0;
       let start = performance.now();
       for (;;) {
         try { bytes += (await ipc.invoke("plugin:pty|read", { pid: id })).length; }
         catch (e) { if (String(e) === "EOF") break; throw e; }
       }
       const pty = bytes / ((performance.now() - start) / 1000);
       await ipc.invoke("plugin:pty|kill", { pid: id }).catch(() => {});

       // One keystroke: written, echoed by the terminal, read back.
       const cat = await ipc.invoke("plugin:pty|spawn", { file: "/bin/cat", args: [], cols: 80, rows: 24, cwd: "/", env: {} });
       const trips = [];
       for (let i = 0; i < 200; i++) {
         const t0 = performance.now();
         await ipc.invoke("plugin:pty|write", { pid: cat, data: "x" });
         let got = 0;
         while (got < 1) got += (await ipc.invoke("plugin:pty|read", { pid: cat })).length;
         trips.push(performance.now() - t0);
       }
       await ipc.invoke("plugin:pty|kill", { pid: cat }).catch(() => {});
       trips.sort((a, b) => a - b);
       return { bytes, numbers, bytesCeiling, wholeInFlight, readInFlight, parseUs, decodeUs, typedUs, nativeDecoder, pty, median: trips[100], p99: trips[197] };
     })().then(done, (e) => done({ error: String(e) }));`,
    megabytes,
    ceilingSeconds * 1000,
  ));
  if (figures.error) throw new Error(figures.error);
  const mbs = (n) => `${(n / 1e6).toFixed(2)} MB/s`;
  console.log(`bridge ceiling, 4,096 bytes as a JSON list of numbers: ${mbs(figures.numbers)}`);
  console.log(`bridge ceiling, 4,096 bytes as bytes (base64): ${mbs(figures.bytesCeiling)} (${(figures.bytesCeiling / figures.numbers).toFixed(2)}x the list)`);
  console.log(`bridge ceiling, 32 calls in flight: 4,096 bytes ${mbs(figures.wholeInFlight)}, 2,880 bytes (a pty read) ${mbs(figures.readInFlight)} (${(figures.readInFlight / figures.wholeInFlight).toFixed(2)}x)`);
  console.log(`in the page, per answer: JSON.parse of the list ${figures.parseUs.toFixed(1)} µs, base64 to a list of numbers ${figures.decodeUs.toFixed(1)} µs, base64 to a byte array ${figures.typedUs.toFixed(1)} µs (${figures.nativeDecoder ? "the engine's decoder" : "atob and a loop"}; ${(figures.decodeUs / figures.typedUs).toFixed(2)}x faster)`);
  console.log(`pty to page: ${mbs(figures.pty)} over ${(figures.bytes / 1e6).toFixed(1)} MB (${((100 * figures.pty) / figures.bytesCeiling).toFixed(0)}% of the bytes ceiling)`);
  console.log(`keystroke round trip: median ${figures.median.toFixed(2)} ms, p99 ${figures.p99.toFixed(2)} ms`);
} finally {
  await app.stop();
}
