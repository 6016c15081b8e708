// Putting one file of a worktree back as it was at the base.
import { pathExists, removeFile } from "../files/fileFunctions";
import { joinPath } from "../files/paths";
import { comparablePath } from "./paths";
import { checkRevision, isObjectId } from "./refs";
import { runGit, failureText } from "./runner";
import type { DiffEntry } from "./diff";

export type RevertStep = { kind: "git"; args: string[] } | { kind: "unlink"; path: string };

// A file name such as "[id].tsx" would otherwise be read as a pattern matching other files too.
function literal(path: string): string {
  return `:(literal)${path}`;
}

function removal(path: string): RevertStep[] {
  return [
    { kind: "git", args: ["rm", "-f", "-q", "--", literal(path)] },
    { kind: "unlink", path },
  ];
}

export function revertPlan(entry: DiffEntry, baseCommit: string): RevertStep[] {
  if (entry.status === "added") return removal(entry.path);
  if (entry.status === "renamed" && entry.oldPath !== undefined) {
    return [{ kind: "git", args: ["checkout", baseCommit, "--", literal(entry.oldPath)] }, ...removal(entry.path)];
  }
  return [{ kind: "git", args: ["checkout", baseCommit, "--", literal(entry.path)] }];
}

/** Fails unless the entry's paths stay inside the worktree. */
function checkEntryPaths(worktree: string, entry: DiffEntry): void {
  const root = comparablePath(worktree);
  for (const path of [entry.path, entry.oldPath]) {
    if (path === undefined) continue;
    const full = comparablePath(joinPath(worktree, path));
    if (path === "" || !full.startsWith(root + "/")) {
      throw new Error(`The path "${path}" lies outside the worktree, so nothing was reverted.`);
    }
  }
}

export async function revertFileToBase(worktree: string, baseBranch: string, entry: DiffEntry): Promise<void> {
  checkRevision(baseBranch);
  checkEntryPaths(worktree, entry);
  const mergeBase = await runGit(worktree, ["merge-base", "--end-of-options", baseBranch, "HEAD"]);
  const found = mergeBase.stdout.trim();
  const baseCommit = mergeBase.success && isObjectId(found) ? found : baseBranch;
  let lastGitFailure = "";
  for (const step of revertPlan(entry, baseCommit)) {
    if (step.kind === "git") {
      const out = await runGit(worktree, step.args);
      const command = step.args[0] ?? "";
      if (out.success) {
        if (command === "rm") return;
        continue;
      }
      lastGitFailure = failureText(out, `git ${command} failed (${out.code})`);
      // An untracked file is unknown to git: it is deleted from disk by the next step.
      if (command === "rm") continue;
      throw new Error(lastGitFailure);
    }
    const target = joinPath(worktree, step.path);
    await removeFile(target);
    if (await pathExists(target)) {
      throw new Error(lastGitFailure !== "" ? lastGitFailure : `Could not delete ${target}; it was left in place.`);
    }
    return;
  }
}
