// How long a second start takes to hand its folder to the running copy: from starting the
// process to its exit, and to the page receiving "korvel://open-folder".
//
// usage: node bench/second_launch.mjs   (needs a display and a built build/korvel)

import { mkdirSync, realpathSync } from "node:fs";
import path from "node:path";

const { launch, makeProfile, recordEvents, recordedEvents, runBinary } = await import("../tests/e2e/harness.mjs");

const runs = Number(process.env.BENCH_RUNS ?? 20);
const profile = makeProfile();
const app = await launch({ profile });
try {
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
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, p90 ${s[Math.floor(s.length * 0.9)].toFixed(1)} ms`;
  };
  console.log(`second start, process start to exit 0 (${runs} runs): ${stats(exits)}`);
  console.log(`second start, process start to the page's event (${runs} runs, includes WebDriver polling): ${stats(arrivals)}`);
} finally {
  await app.stop();
  profile.remove();
}
