// Ten minutes of a developer's load on the window, started as a user starts it: a pane idle
// over the background art, then four panes printing without pause while a fifth answers a
// command typed each second, and all along panes and tabs opened and closed and the layout
// switched (tests/e2e/soak.mjs and churn.mjs). Prints how long it ran, the questions asked
// and answered, the crashes, the churn steps done, and the peak memory (resident and
// proportional) of the host, the page's process and the network process, against their
// figures at the start (one idle pane).
//
// usage: bash scripts/with-display.sh node bench/soak.mjs   (needs a built build/korvel)
//        BENCH_SOAK_SECONDS (default 600), BENCH_SOAK_IDLE_SECONDS (default 60),
//        BENCH_SOAK_CHURN_SECONDS (default 10) between two churn steps,
//        BENCH_SOAK_FLOODING_PANES (default 4, at most 4) printing without pause,
//        KORVEL_SOAK_SHOTS=<folder> keeps screenshots of the load and of any stall,
//        BENCH_SOAK_TRACE=<file> writes each memory sample there (seconds, flooding or not, and
//        RSS and PSS in MB of the host, the page and the network process), one line each,
//        BENCH_SOAK_STDERR=<file> keeps the host's standard error there (with the page's
//        process's, such as the engine's own garbage collection lines under JSC_logGC=1)

const { makeProfile } = await import("../tests/e2e/harness.mjs");
const { soak } = await import("../tests/e2e/soak.mjs");
const { announce, ratio } = await import("./report.mjs");
const { appendFileSync, writeFileSync } = await import("node:fs");

const seconds = Number(process.env.BENCH_SOAK_SECONDS ?? 600);
const idleSeconds = Number(process.env.BENCH_SOAK_IDLE_SECONDS ?? 60);
const churnEverySeconds = Number(process.env.BENCH_SOAK_CHURN_SECONDS ?? 10);
const floodingPanes = Math.min(4, Math.max(1, Number(process.env.BENCH_SOAK_FLOODING_PANES ?? 4)));
const trace = process.env.BENCH_SOAK_TRACE;
if (trace) writeFileSync(trace, "second flooding host_rss host_pss page_rss page_pss network_rss network_pss (MB)\n");
const onSample = trace
  ? ({ second, flooding, kb }) => {
      const mb = (name, field) => ((kb[name]?.[field] ?? 0) / 1024).toFixed(0);
      const figures = ["host", "page", "network"].flatMap((name) => [mb(name, "rss"), mb(name, "pss")]);
      appendFileSync(trace, `${second.toFixed(1)} ${flooding ? 1 : 0} ${figures.join(" ")}\n`);
    }
  : null;
announce("soak", `${seconds} s, of which ${idleSeconds} s idle, ${floodingPanes} flooding panes, a churn step every ${churnEverySeconds} s`);
const profile = makeProfile();
const began = Date.now();
try {
  const f = await soak({ profile, seconds, idleSeconds, churn: true, churnEverySeconds, floodingPanes, onSample });
  if (process.env.BENCH_SOAK_STDERR) writeFileSync(process.env.BENCH_SOAK_STDERR, f.stderr);
  const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;
  const crashes = f.pageEnds + (f.hostAlive ? 0 : 1);
  console.log(
    `soak: ran ${((Date.now() - began) / 1000).toFixed(0)} s in all: ${idleSeconds} s with one idle pane, then ${f.seconds - idleSeconds} s ` +
      `of the load and the churn (the set-up of the flooding panes and the wait for the last answers besides)`,
  );
  console.log(`soak: questions asked ${f.asked} in ${f.seconds} s (none while a churn step waited for the answers before it)`);
  console.log(`soak: calls answered ${f.answered} of ${f.asked} asked${f.unanswered.length ? ` (not: ${f.unanswered.join(" ")})` : ""}`);
  console.log(
    `soak: crashes ${crashes} (page process ended ${f.pageEnds} times, "ended (crashed)" lines ${f.crashedLines}, ` +
      `host alive ${f.hostAlive}${f.hostExit ? ` (ended by ${JSON.stringify(f.hostExit)})` : ""}); ` +
      `shells of the load lost ${f.loadShellsLost}`,
  );
  for (const { name, done, failed } of f.churn.steps) console.log(`soak: churn "${name}": ${done} done, ${failed} failed`);
  console.log(
    `soak: churn steps waited ${(f.churnWaitMs / 1000).toFixed(0)} s in all for the questions before them to be answered; ` +
      `skipped ${f.churnSkipped} times when they were not within a minute`,
  );
  for (const failure of f.churn.failures) console.log(`soak: churn failure: ${failure}`);
  for (const name of ["host", "page", "network"]) {
    const peak = f.peakKb[name] ?? { rss: 0, pss: 0 };
    const start = f.startKb[name] ?? { rss: 0, pss: 0 };
    const growth = start.rss > 0 ? ` (${ratio(peak.rss, start.rss)} one idle pane's)` : "";
    console.log(`soak: peak memory ${name} RSS ${mb(peak.rss)}${growth}, PSS ${mb(peak.pss)}`);
  }
  for (const m of f.minutes) {
    console.log(`soak: minute ${m.minute}: ${m.answered} of ${m.asked} answered, typing to answer median ${m.medianMs ?? "-"} ms, longest ${m.maxMs ?? "-"} ms`);
  }
  for (const stall of f.stalls) console.log(`soak: stall ${JSON.stringify(stall)}`);
  if (crashes > 0 || f.answered !== f.asked || f.loadShellsLost > 0) process.exitCode = 1;
} finally {
  profile.remove();
}
