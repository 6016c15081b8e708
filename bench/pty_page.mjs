// Terminal output through the bridge into the page, against the bridge's own ceiling for
// 4,096-number answers measured in the same run, and the round trip of one keystroke.
//
// usage: node bench/pty_page.mjs   (needs a display and a built build/bench/korvel_bench_host)

import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
process.env.KORVEL_BIN ??= path.join(repo, "build", "bench", "korvel_bench_host");
const { launch } = await import("../tests/e2e/harness.mjs");

const megabytes = Number(process.env.BENCH_MB ?? 50);
const app = await launch();
try {
  const figures = await app.driver.executeAsyncScript(
    `const [megabytes, done] = arguments;
     const ipc = window.__KORVEL_IPC__;
     (async () => {
       // The bridge's ceiling: answers of 4,096 numbers, as fast as the page can ask.
       let calls = 0;
       let start = performance.now();
       while (performance.now() - start < 2000) { await ipc.invoke("plugin:bench|numbers", {}); calls++; }
       const ceiling = (calls * 4096) / ((performance.now() - start) / 1000);

       // A real shell pipeline through the pty plugin, read the way a terminal pane reads.
       const id = await ipc.invoke("plugin:pty|spawn", {
         file: "/bin/sh", args: ["-c", "head -c " + megabytes * 1000000 + " /dev/zero | tr '\\\\0' a"],
         cols: 200, rows: 50, cwd: "/", env: {} });
       let bytes = 0;
       start = performance.now();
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
       return { bytes, ceiling, pty, median: trips[100], p99: trips[197] };
     })().then(done, (e) => done({ error: String(e) }));`,
    megabytes,
  );
  if (figures.error) throw new Error(figures.error);
  console.log(`bridge ceiling, 4,096-number answers: ${(figures.ceiling / 1e6).toFixed(2)} MB/s`);
  console.log(`pty to page: ${(figures.pty / 1e6).toFixed(2)} MB/s over ${(figures.bytes / 1e6).toFixed(0)} MB (${((100 * figures.pty) / figures.ceiling).toFixed(0)}% of the ceiling)`);
  console.log(`keystroke round trip: median ${figures.median.toFixed(2)} ms, p99 ${figures.p99.toFixed(2)} ms`);
} finally {
  await app.stop();
}
