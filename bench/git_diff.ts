// Time of the review's change list (worktreeDiff) over real git, through the Node test host:
// one "show" per changed file, so the figure grows with the number of changes.
//
// usage: cd web && npx vite-node ../bench/git_diff.ts   (BENCH_FILES=300 to change the size)
// The baseline is `git diff --stat main` over the same changes, run directly in the same run:
// the ratio is the change list's time over that one git run's.

import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createWorktree, worktreeDiff } from "../web/git";
import { git, installNodeHost, makeRepo } from "../web/testing/nodeHost";
// @ts-expect-error: a plain script beside this one, without types
import { announce, ratio } from "./report.mjs";

const files = Number(process.env.BENCH_FILES ?? 300);
announce("git_diff", `${files} changes among ${files * 2} files`);
const host = installNodeHost();
try {
  const seed: Record<string, string> = {};
  for (let i = 0; i < files * 2; i++) seed[`src/f${i}.txt`] = `line ${i}\n`.repeat(50);
  const repo = await makeRepo(host.tempDir("app"), seed);
  const w = (await createWorktree(repo, "korvel/bench")).path;
  for (let i = 0; i < files; i++) {
    if (i % 3 === 0) writeFileSync(join(w, `src/f${i}.txt`), `changed ${i}\n`);
    else if (i % 3 === 1) rmSync(join(w, `src/f${i}.txt`));
    else writeFileSync(join(w, `src/new${i}.txt`), `new ${i}\n`);
  }
  git(w, "status", "--porcelain"); // warm the index
  const directStart = performance.now();
  git(w, "diff", "--stat", "main");
  const direct = performance.now() - directStart;
  console.log(`baseline, git diff --stat main run directly: ${direct.toFixed(0)} ms`);
  for (const round of ["cold", "warm"]) {
    host.calls.length = 0;
    const start = performance.now();
    const changes = await worktreeDiff(w, "main");
    const ms = performance.now() - start;
    const runs = host.calls.filter((c) => c.cmd === "run_git").length;
    const reads = host.calls.filter((c) => c.cmd === "plugin:fs|read_text_file").length;
    console.log(
      `worktreeDiff ${round}: ${changes.length} changes of ${files * 2} files in ${ms.toFixed(0)} ms ` +
        `(${runs} git runs, ${reads} file reads, ${(ms / changes.length).toFixed(2)} ms per change, ${ratio(ms, direct)} the baseline)`,
    );
  }
} finally {
  host.uninstall();
}
