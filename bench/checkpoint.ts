// Time of one checkpoint (snapshotCheckpoint) of a large worktree over real git, through the
// Node test host. A checkpoint stages into a fresh index, so git reads every file it does not
// ignore each time; what it adds to that staging is its own runs (the commit and the ref; the
// linked-folder check and git's name of the temporary index only where the worktree folder's
// listing cannot answer them) and the temporary index's handling.
//
// usage: cd web && npx vite-node ../bench/checkpoint.ts   (BENCH_FILES=10000, BENCH_ROUNDS=5)
// The baseline is `git add -A && git write-tree` into a fresh index, run directly on a copy of the
// same worktree in the same run: the ratio is the checkpoint's median time over the baseline's.

import { execFileSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createWorktree, snapshotCheckpoint } from "../web/git";
import { git, installNodeHost, makeRepo } from "../web/testing/nodeHost";
type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
// @ts-expect-error: a plain script beside this one, without types
import { announce, ratio } from "./report.mjs";

const files = Number(process.env.BENCH_FILES ?? 10_000);
const rounds = Math.max(1, Number(process.env.BENCH_ROUNDS ?? 5));
const changed = Math.max(1, Math.floor(files / 100));
announce(
  "checkpoint",
  `${files} files, ${changed} changed and ${changed} new, ${rounds} rounds`,
);

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1
    ? sorted[middle]!
    : (sorted[middle - 1]! + sorted[middle]!) / 2;
};

const host = installNodeHost();
try {
  const seed: Record<string, string> = {};
  for (let i = 0; i < files; i++)
    seed[`src/d${i % 100}/f${i}.txt`] = `line ${i}\n`.repeat(20);
  const repo = await makeRepo(host.tempDir("app"), seed);
  const worktree = (await createWorktree(repo, "korvel/bench")).path;
  for (let i = 0; i < changed; i++) {
    writeFileSync(
      join(worktree, `src/d${i % 100}/f${i}.txt`),
      `changed ${i}\n`,
    );
    writeFileSync(join(worktree, `src/d${i % 100}/new${i}.txt`), `new ${i}\n`);
  }
  // The copy shares the repository's objects, so neither side writes more blobs than the other.
  const copy = `${worktree}-copy`;
  execFileSync("cp", ["-a", worktree, copy]);
  const freshIndex = join(host.tempDir("index"), "fresh.index");
  const env = { ...process.env, LC_ALL: "C", GIT_INDEX_FILE: freshIndex };

  function baseline(): number {
    rmSync(freshIndex, { force: true });
    const start = performance.now();
    execFileSync("git", ["add", "-A"], { cwd: copy, env, stdio: "ignore" });
    execFileSync("git", ["write-tree"], { cwd: copy, env, stdio: "ignore" });
    return performance.now() - start;
  }

  // Each host call's time, by its first word, so that the figure shows where the time goes.
  const ipc = (
    globalThis as unknown as { window: { __KORVEL_IPC__: { invoke: Invoke } } }
  ).window.__KORVEL_IPC__;
  const invoke = ipc.invoke;
  const spent = new Map<string, number>();
  ipc.invoke = async (cmd, args) => {
    const start = performance.now();
    try {
      return await invoke(cmd, args);
    } finally {
      const name =
        cmd === "run_git"
          ? `git ${(args?.args as string[])[0]}`
          : cmd.replace("plugin:fs|", "fs ");
      spent.set(name, (spent.get(name) ?? 0) + performance.now() - start);
    }
  };

  let seq = 0;
  let runs = 0;
  let tree = "";
  async function checkpoint(): Promise<number> {
    host.calls.length = 0;
    const start = performance.now();
    const oid = await snapshotCheckpoint(
      worktree,
      "bench",
      ++seq,
      `round ${seq}`,
    );
    const ms = performance.now() - start;
    if (oid === null) throw new Error("the checkpoint failed");
    runs = host.calls.filter((c) => c.cmd === "run_git").length;
    tree = git(worktree, "rev-parse", `${oid}^{tree}`).trim();
    return ms;
  }

  // One round of each first, so that both start from a warm file cache and known objects.
  baseline();
  await checkpoint();
  spent.clear();
  const base: number[] = [];
  const taken: number[] = [];
  for (let round = 0; round < rounds; round++) {
    base.push(baseline());
    taken.push(await checkpoint());
  }
  const sameTree =
    execFileSync("git", ["write-tree"], {
      cwd: copy,
      env,
      encoding: "utf8",
    }).trim() === tree;
  const b = median(base);
  const c = median(taken);
  console.log(
    `baseline, git add -A && git write-tree into a fresh index on a copy: median ${b.toFixed(0)} ms`,
  );
  console.log(
    `snapshotCheckpoint: median ${c.toFixed(0)} ms (${runs} git runs, same tree as the baseline: ${sameTree}), ` +
      `${ratio(c, b)} the baseline`,
  );
  const parts = [...spent]
    .sort((x, y) => y[1] - x[1])
    .map(([name, ms]) => `${name} ${(ms / rounds).toFixed(0)} ms`);
  console.log(`checkpoint's host calls, mean per round: ${parts.join(", ")}`);
} finally {
  host.uninstall();
}
