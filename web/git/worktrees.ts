// Agent worktrees of a repository: making, listing, committing and removing them.
import { pathExists } from "../files/fileFunctions";
import { joinPath } from "../files/paths";
import { checkBranch, checkRevision } from "./refs";
import { comparablePath, defaultWorktreeBase, isInsideBase, sanitizeForPath } from "./paths";
import {
  bootstrapWorktree,
  linkedDirExclusions,
  relinkWorktreeDirs,
  stageEverythingArgs,
  unlinkWorktreeLinks,
} from "./links";
import { failureText, runGit, runGitOrFail } from "./runner";

export interface WorktreeInfo {
  path: string;
  branch: string | null;
  head: string | null;
  isMain?: boolean;
  dirty?: boolean | null;
}

export interface WorktreeRemoval {
  removed: boolean;
  dirtyBlocked: boolean;
}

/** "status --porcelain" of a worktree, blind to its linked folders (which are not its work). */
async function worktreeStatus(worktree: string, exclusions?: string[]) {
  const left = exclusions ?? (await linkedDirExclusions(worktree));
  return runGit(worktree, ["status", "--porcelain", "--", ".", ...left]);
}

export async function isGitRepo(folder: string): Promise<boolean> {
  const out = await runGit(folder, ["rev-parse", "--is-inside-work-tree"]);
  return out.success && out.stdout.trim() === "true";
}

export async function currentBranch(folder: string): Promise<string | null> {
  const out = await runGit(folder, ["symbolic-ref", "--short", "HEAD"]);
  const name = out.stdout.trim();
  return out.success && name !== "" ? name : null;
}

/** A folder path given to git as a positional argument must not read as an option. */
function checkFolderArg(path: string): string {
  if (path.startsWith("-")) throw new Error(`The folder "${path}" begins with "-", so git was not run.`);
  return path;
}

export async function createWorktree(
  repo: string,
  branch: string,
  base?: string,
): Promise<{ path: string; branch: string; head: string | null }> {
  checkBranch(branch);
  if (base !== undefined) checkRevision(base);
  const folder = checkFolderArg(joinPath(defaultWorktreeBase(repo), sanitizeForPath(branch)));
  if (await pathExists(folder)) throw new Error(`Worktree path already exists: ${folder}`);
  await runGit(repo, ["worktree", "prune"]);
  let added = await runGit(repo, [
    "worktree",
    "add",
    "-b",
    branch,
    "--end-of-options",
    folder,
    ...(base !== undefined ? [base] : []),
  ]);
  if (!added.success && added.stderr.toLowerCase().includes("already exists")) {
    // The branch is there already (an earlier run of the same task): check it out instead.
    added = await runGit(repo, ["worktree", "add", "--end-of-options", folder, branch]);
  }
  if (!added.success) throw new Error(failureText(added, `git worktree add failed (${added.code})`));
  await bootstrapWorktree(repo, folder);
  const head = await runGit(folder, ["rev-parse", "--short", "HEAD"]);
  return { path: folder, branch, head: head.success ? head.stdout.trim() : null };
}

async function isRegisteredWorktree(repo: string, worktree: string): Promise<boolean> {
  const out = await runGit(repo, ["worktree", "list", "--porcelain"]);
  if (!out.success) return false;
  const wanted = comparablePath(worktree);
  return out.stdout
    .split("\n")
    .some((line) => line.startsWith("worktree ") && comparablePath(line.slice(9)) === wanted);
}

const DIRTY_MARKERS = ["contains modified", "untracked", "use --force", "is dirty"];

export async function removeWorktree(
  repo: string,
  worktree: string,
  options: { force?: boolean } = {},
): Promise<WorktreeRemoval> {
  const force = options.force ?? false;
  if (!isInsideBase(repo, worktree)) {
    throw new Error(`Refusing to remove path outside the worktree base: ${worktree}`);
  }
  checkFolderArg(worktree);
  if (!(await pathExists(worktree)) && !(await isRegisteredWorktree(repo, worktree))) {
    await runGit(repo, ["worktree", "prune"]);
    return { removed: true, dirtyBlocked: false };
  }
  await unlinkWorktreeLinks(worktree);
  const removed = await runGit(repo, [
    "worktree",
    "remove",
    ...(force ? ["--force"] : []),
    "--end-of-options",
    worktree,
  ]);
  await runGit(repo, ["worktree", "prune"]);
  if (!removed.success && (await pathExists(worktree))) {
    const stderr = removed.stderr.toLowerCase();
    if (!force && DIRTY_MARKERS.some((marker) => stderr.includes(marker))) {
      try {
        await relinkWorktreeDirs(repo, worktree);
      } catch {
        // The worktree is kept either way; missing links can be made again later.
      }
      return { removed: false, dirtyBlocked: true };
    }
    throw new Error(failureText(removed, "git worktree remove failed; left for manual cleanup"));
  }
  return { removed: true, dirtyBlocked: false };
}

export async function commitAllInWorktree(worktree: string, message: string): Promise<boolean> {
  const exclusions = await linkedDirExclusions(worktree);
  const status = await worktreeStatus(worktree, exclusions);
  if (!status.success) {
    throw new Error(
      failureText(status, "Could not read the worktree's status, so its pending work was not committed."),
    );
  }
  if (status.stdout.trim() === "") return false;
  await runGitOrFail(worktree, stageEverythingArgs(exclusions), () => "git add failed");
  await runGitOrFail(worktree, ["commit", "-m", message], () => "git commit failed");
  return true;
}

export async function deleteBranch(repo: string, branch: string): Promise<void> {
  checkBranch(branch);
  await runGit(repo, ["branch", "-D", "--end-of-options", branch]);
}

export async function isWorktreeClean(worktree: string, base?: string): Promise<boolean> {
  if (base !== undefined) checkRevision(base);
  const status = await worktreeStatus(worktree);
  if (!status.success || status.stdout.trim() !== "") return false;
  if (base === undefined) return true;
  const ahead = await runGit(worktree, ["rev-list", "--count", "--end-of-options", "HEAD", `^${base}`]);
  return ahead.success && ahead.stdout.trim() === "0";
}

function parseWorktreeList(text: string): WorktreeInfo[] {
  const entries: WorktreeInfo[] = [];
  let current: WorktreeInfo | null = null;
  const close = () => {
    if (current !== null && current.path !== "") entries.push(current);
  };
  for (const line of text.split("\n")) {
    if (line.startsWith("worktree ")) {
      close();
      current = { path: line.slice(9).trim(), branch: null, head: null };
    } else if (current !== null && line.startsWith("HEAD ")) {
      current.head = line.slice(5).trim().slice(0, 7);
    } else if (current !== null && line.startsWith("branch ")) {
      current.branch = line
        .slice(7)
        .trim()
        .replace(/^refs\/heads\//, "");
    }
  }
  close();
  return entries;
}

export async function listWorktrees(repo: string): Promise<WorktreeInfo[]> {
  const out = await runGit(repo, ["worktree", "list", "--porcelain"]);
  return out.success ? parseWorktreeList(out.stdout) : [];
}

export async function listWorktreeStatus(repo: string): Promise<WorktreeInfo[]> {
  const result: WorktreeInfo[] = [];
  for (const entry of await listWorktrees(repo)) {
    const status = await worktreeStatus(entry.path);
    result.push({
      ...entry,
      isMain: !isInsideBase(repo, entry.path),
      dirty: status.success ? status.stdout.trim() !== "" : null,
    });
  }
  return result;
}
