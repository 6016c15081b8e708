// The repository state of a pane's folder for the handoff brief, read with the git module.
import { pathExists } from "../files/fileFunctions";
import { resolvePath } from "../files/paths";
import { loadGit } from "../git/load";
import type { CommandOutput } from "../git/runner";
import { NO_REPO, type RepoSnapshot } from "./repoState";

// The snapshot only reads: git takes no optional lock (the index refresh of `status`), so it
// never stands in the way of a git command the agent in the pane runs at the same moment.
const READ_ONLY = { GIT_OPTIONAL_LOCKS: "0" };

const COMMANDS = {
  root: ["rev-parse", "--show-toplevel"],
  branch: ["symbolic-ref", "--short", "HEAD"],
  status: ["status", "--porcelain"],
  diffStat: ["diff", "--stat"],
  stagedDiffStat: ["diff", "--cached", "--stat"],
  headSha: ["rev-parse", "--short", "HEAD"],
  recentCommits: ["log", "--oneline", "-n", "5"],
  // Where this work tree's index lock lives: a linked worktree has its own under the main
  // repository's git folder, and its `.git` is a file. Relative answers are relative to the folder.
  indexLock: ["rev-parse", "--git-path", "index.lock"],
} as const;

type Field = keyof typeof COMMANDS;

export async function repoSnapshot(folder?: string): Promise<RepoSnapshot> {
  if (!folder) return NO_REPO;
  try {
    const git = await loadGit();
    if (!(await git.isGitRepo(folder))) return NO_REPO;
    const fields = Object.keys(COMMANDS) as Field[];
    const outputs = await Promise.all(
      fields.map((field) =>
        git.runGit(folder, [...COMMANDS[field]], READ_ONLY).catch((): CommandOutput | null => null),
      ),
    );
    const out = new Map<Field, string>();
    fields.forEach((field, index) => {
      const output = outputs[index];
      if (output?.success) out.set(field, output.stdout);
    });
    const root = out.get("root")?.trim() || undefined;
    const lock = out.get("indexLock")?.replace(/\r?\n$/, "");
    const snapshot: RepoSnapshot = {
      isRepo: true,
      branch: out.get("branch")?.trim() || null,
      indexLocked: !!lock && (await pathExists(resolvePath(folder, lock))),
    };
    if (root !== undefined) snapshot.root = root;
    for (const field of ["status", "diffStat", "stagedDiffStat", "recentCommits"] as const) {
      const text = out.get(field);
      if (text !== undefined) snapshot[field] = text;
    }
    const headSha = out.get("headSha");
    if (headSha !== undefined) snapshot.headSha = headSha.trim();
    return snapshot;
  } catch {
    return NO_REPO;
  }
}
