// Ten minutes of a developer's load on the window, started as a user starts it: a pane idle
// over the background art, then four panes printing without pause while a fifth answers a
// command typed each second (the end-to-end soak's load, for longer). Prints how
// long it ran, the questions asked and answered, how often the page's process ended, and the
// peak resident memory of the host and of the page's process against their figures at the
// start (one idle pane), as ratios.
//
// usage: bash scripts/with-display.sh node bench/soak.mjs   (needs a built build/korvel)
//        BENCH_SOAK_SECONDS (default 600)

const { makeProfile } = await import("../tests/e2e/harness.mjs");
const { soak } = await import("../tests/e2e/soak.mjs");

const seconds = Number(process.env.BENCH_SOAK_SECONDS ?? 600);
const profile = makeProfile();
const began = Date.now();
try {
  const f = await soak({ profile, seconds, idleSeconds: 60 });
  const ratio = (peak, start) => (start > 0 ? (peak / start).toFixed(2) : "n/a");
  console.log(`soak: ran ${((Date.now() - began) / 1000).toFixed(0)} s (${f.seconds} s of load)`);
  console.log(`soak: questions asked ${f.asked}, answered ${f.answered}${f.unanswered.length ? ` (not: ${f.unanswered.join(" ")})` : ""}`);
  console.log(`soak: page process ended ${f.pageEnds} times, "ended (crashed)" lines ${f.crashedLines}, host alive ${f.hostAlive}`);
  console.log(`soak: peak memory host ${(f.peakHostKb / 1024).toFixed(0)} MB (x${ratio(f.peakHostKb, f.startHostKb)} of one idle pane), ` +
    `page ${(f.peakPageKb / 1024).toFixed(0)} MB (x${ratio(f.peakPageKb, f.startPageKb)})`);
  if (!f.hostAlive || f.pageEnds > 0 || f.answered !== f.asked) process.exitCode = 1;
} finally {
  profile.remove();
}
