// How long a second start takes to hand its folder to the running copy: from starting the
// process to its exit, and to the page receiving "korvel://open-folder".
//
// usage: node bench/second_launch.mjs   (needs a display and a built build/korvel)
//        BENCH_SILENT_PEERS=600 node bench/second_launch.mjs   (the same while that many
//        connections to the hand-over socket stay open and say nothing)
//        BENCH_RUNS (default 20)
// The baseline is a start of /bin/true in the same run, the machine's own cost of starting a
// process and seeing it end: the ratio is the second start's median over that median.

import { spawnSync } from "node:child_process";
import { mkdirSync, realpathSync } from "node:fs";
import { createConnection } from "node:net";
import path from "node:path";

const { launch, makeProfile, recordEvents, recordedEvents, runBinary } = await import("../tests/e2e/harness.mjs");
const { announce, ratio } = await import("./report.mjs");

const runs = Number(process.env.BENCH_RUNS ?? 20);
const silentPeers = Number(process.env.BENCH_SILENT_PEERS ?? 0);
announce("second_launch", `${runs} second starts, ${silentPeers} silent peers`);
const profile = makeProfile();
const app = await launch({ profile });
const silent = [];
try {
  const socket = path.join(profile.runtimeDir, `io.korvel.space-${process.getuid()}.sock`);
  for (let i = 0; i < silentPeers; i++) {
    const peer = createConnection(socket);
    peer.on("error", () => {});
    silent.push(peer);
  }
  await recordEvents(app.driver, "korvel://open-folder");
  const exits = [];
  const arrivals = [];
  for (let i = 0; i < runs; i++) {
    const dir = path.join(profile.root, `f${i}`);
    mkdirSync(dir);
    const start = performance.now();
    const result = await runBinary({ profile, args: [dir] });
    if (result.code !== 0) throw new Error(`second start ${i} ended with ${result.code}: ${result.stderr}`);
    exits.push(performance.now() - start);
    const want = realpathSync(dir);
    await app.driver.wait(async () => (await recordedEvents(app.driver, "korvel://open-folder")).includes(want), 20000);
    arrivals.push(performance.now() - start);
  }
  const bare = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    spawnSync("/bin/true");
    bare.push(performance.now() - start);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return `median ${median(s).toFixed(1)} ms, p90 ${s[Math.floor(s.length * 0.9)].toFixed(1)} ms`;
  };
  const crowd = silentPeers ? `, ${silentPeers} silent peers connected` : "";
  console.log(`baseline, /bin/true start to exit (${runs} runs): ${stats(bare)}`);
  console.log(`second start, process start to exit 0 (${runs} runs${crowd}): ${stats(exits)} (${ratio(median(exits), median(bare))} the baseline)`);
  console.log(`second start, process start to the page's event (${runs} runs, includes WebDriver polling): ${stats(arrivals)}`);
} finally {
  for (const peer of silent) peer.destroy();
  await app.stop();
  profile.remove();
}
