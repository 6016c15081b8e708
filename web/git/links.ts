// Heavy folders a new worktree shares with its repository through directory links, and the
// environment files it gets copies of. Both happen only when the build switch is on; every
// failure here is skipped, never reported to the caller.
import { invoke } from "../bridge";
import { folderKinds, pathExists, readTextFile, writeTextFile, type FolderKinds } from "../files/fileFunctions";
import { joinPath } from "../files/paths";
import { runGit, type CommandOutput } from "./runner";

export const LINKED_DIRS = ["node_modules", ".venv", "target", "vendor"] as const;
export const COPIED_ENV_GLOBS = [".env", ".env.local", ".env.development.local"] as const;

export function autolinkEnabled(): boolean {
  const value = import.meta.env.VITE_KORVEL_WORKTREE_AUTOLINK as string | undefined;
  return value === "1" || value === "true";
}

export function linkDir(link: string, target: string): Promise<CommandOutput> {
  return invoke<CommandOutput>("link_dir", { link, target });
}

export function unlinkDir(link: string): Promise<CommandOutput> {
  return invoke<CommandOutput>("unlink_dir", { link });
}

export type ExistsTest = (path: string) => boolean;

/** The names present in the repository and missing in the worktree, in their order. */
function missingInWorktree(
  names: readonly string[],
  repo: string,
  worktree: string,
  existsInRepo: ExistsTest,
  existsInWorktree: ExistsTest,
): { inRepo: string; inWorktree: string }[] {
  return names
    .map((name) => ({ inRepo: joinPath(repo, name), inWorktree: joinPath(worktree, name) }))
    .filter((pair) => existsInRepo(pair.inRepo) && !existsInWorktree(pair.inWorktree));
}

export function planLinks(
  repo: string,
  worktree: string,
  existsInRepo: ExistsTest,
  existsInWorktree: ExistsTest,
): { link: string; target: string }[] {
  return missingInWorktree(LINKED_DIRS, repo, worktree, existsInRepo, existsInWorktree).map((p) => ({
    link: p.inWorktree,
    target: p.inRepo,
  }));
}

export function planEnvCopies(
  repo: string,
  worktree: string,
  existsInRepo: ExistsTest,
  existsInWorktree: ExistsTest,
): { src: string; dest: string }[] {
  return missingInWorktree(COPIED_ENV_GLOBS, repo, worktree, existsInRepo, existsInWorktree).map((p) => ({
    src: p.inRepo,
    dest: p.inWorktree,
  }));
}

/** Answers a synchronous exists test for `names` in `folder`, asked once each. */
async function existingIn(folder: string, names: readonly string[]): Promise<ExistsTest> {
  const found = new Set<string>();
  for (const name of names) {
    const path = joinPath(folder, name);
    if (await pathExists(path)) found.add(path);
  }
  return (path) => found.has(path);
}

export async function relinkWorktreeDirs(repo: string, worktree: string): Promise<void> {
  const inRepo = await existingIn(repo, LINKED_DIRS);
  const inWorktree = await existingIn(worktree, LINKED_DIRS);
  for (const { link, target } of planLinks(repo, worktree, inRepo, inWorktree)) {
    try {
      await linkDir(link, target);
    } catch {
      // One folder that cannot be linked must not keep the others from being linked.
    }
  }
}

export async function unlinkWorktreeLinks(worktree: string): Promise<void> {
  for (const name of LINKED_DIRS) {
    try {
      // The host removes only a link; a real folder of the worktree stays.
      await unlinkDir(joinPath(worktree, name));
    } catch {
      // Skipped: a link left behind is removed with its worktree.
    }
  }
}

export async function bootstrapWorktree(repo: string, worktree: string): Promise<void> {
  if (!autolinkEnabled()) return;
  await relinkWorktreeDirs(repo, worktree);
  try {
    const inRepo = await existingIn(repo, COPIED_ENV_GLOBS);
    const inWorktree = await existingIn(worktree, COPIED_ENV_GLOBS);
    for (const { src, dest } of planEnvCopies(repo, worktree, inRepo, inWorktree)) {
      try {
        // Environment files are text; the file-system grants offer no copy of their own.
        await writeTextFile(dest, await readTextFile(src));
      } catch {
        // A file that cannot be copied is left out.
      }
    }
  } catch {
    // The copies are a convenience; the worktree is usable without them.
  }
}

/**
 * Pathspecs that keep the worktree's linked folders out of "add -A". They are symbolic links
 * here, and a "name/" rule of .gitignore does not match a link, so without them the link itself
 * would be committed. A linked folder shows up in ls-files as one entry named exactly like it;
 * a real folder of that name shows its files instead and is staged as usual. It reads the
 * worktree's own index, so a staging into a temporary index asks it before switching to that.
 *
 * `top` is the worktree folder's listing when the caller has it (null when it could not be
 * listed); without it the folder is listed here.
 */
export async function linkedDirExclusions(worktree: string, top?: FolderKinds | null): Promise<string[]> {
  const kinds = top === undefined ? await folderKinds(worktree) : top;
  // ls-files can name one of these exactly only when something other than a real folder stands
  // there: a real folder gives its files (or "name/" for a repository inside), a missing name
  // nothing. When the listing shows none of them as anything else, git's answer is known, and a
  // run of git, the slowest part of a checkpoint after the staging itself, is saved.
  if (kinds && LINKED_DIRS.every((name) => (kinds.get(name) ?? "folder") === "folder")) return [];
  const out = await runGit(worktree, ["ls-files", "--others", "--exclude-standard", "-z", "--", ...LINKED_DIRS]);
  const listed = out.success ? new Set(out.stdout.split("\0")) : new Set<string>(LINKED_DIRS);
  return LINKED_DIRS.filter((name) => listed.has(name)).map((name) => `:(exclude)${name}`);
}

/** "add -A" over the whole worktree, leaving out what `linkedDirExclusions` answered. */
export function stageEverythingArgs(exclusions: string[]): string[] {
  return ["add", "-A", "--", ".", ...exclusions];
}
