// Checkpoints: a commit of the whole working tree, staged into a temporary index so that the
// worktree's branch, HEAD, index and files stay exactly as they are.
import { folderKinds, pathExists, readTextFile, removeFile, type FolderKinds } from "../files/fileFunctions";
import { isAbsolutePath, joinPath, resolvePath } from "../files/paths";
import { checkpointEmail, checkpointRefName, checkpointRefPrefix, snapshotIndexName } from "./checkpointRefs";
import { linkedDirExclusions, stageEverythingArgs } from "./links";
import { checkObjectId } from "./refs";
import { runGit, type GitEnv } from "./runner";

export const CHECKPOINT_AUTHOR = "Korvel Checkpoint";

/**
 * The worktree's git folder as its ".git" names it, the way git itself finds it: the folder
 * ".git" of a main checkout, or the folder a linked worktree's ".git" file points to ("gitdir: "
 * and an absolute path). Null when the listing shows neither, or the file cannot be read as one
 * or names a relative path, which git resolves from the worktree's real path (through any link
 * on the way), not from the name it was given; git is asked then.
 */
async function gitFolderOf(worktree: string, top: FolderKinds | null): Promise<string | null> {
  const kind = top?.get(".git");
  if (kind === "folder") return joinPath(worktree, ".git");
  if (kind !== "other") return null;
  let text: string;
  try {
    text = await readTextFile(joinPath(worktree, ".git"));
  } catch {
    return null;
  }
  // git reads the line after "gitdir: " up to the line ends at the end of the file.
  if (!text.startsWith("gitdir: ")) return null;
  const named = text.slice("gitdir: ".length).replace(/[\r\n]+$/, "");
  if (!isAbsolutePath(named) || /[\r\n]/.test(named)) return null;
  return named;
}

/**
 * The absolute path of the temporary index `name` in the worktree's git folder, with no file
 * there: a leftover of an interrupted run is removed first, since staging into it would keep its
 * entries. Given the git folder, the file is named in it (such a name belongs to each worktree's
 * own folder, as "rev-parse --git-path" would answer); without one, git names it. Null when git
 * cannot name the file or the leftover cannot be removed.
 */
export async function freshTemporaryIndex(
  worktree: string,
  name: string,
  gitFolder: string | null = null,
): Promise<string | null> {
  let path: string;
  if (gitFolder !== null) path = joinPath(gitFolder, name);
  else {
    const out = await runGit(worktree, ["rev-parse", "--git-path", name]);
    const named = out.stdout.trim();
    if (!out.success || named === "") return null;
    // The main checkout answers ".git/<name>", relative to the worktree; the file plugin and the
    // environment of later runs need the whole path.
    path = resolvePath(worktree, named);
  }
  await removeFile(path);
  return (await pathExists(path)) ? null : path;
}

async function commitWorkingTree(
  worktree: string,
  paneId: string,
  seq: number,
  message: string,
  index: string,
  top: FolderKinds | null,
) {
  // The worktree's own index tells a linked folder from a real one, so this is asked before
  // staging switches to the temporary index.
  const exclusions = await linkedDirExclusions(worktree, top);
  const staging: GitEnv = { GIT_INDEX_FILE: index };
  if (!(await runGit(worktree, stageEverythingArgs(exclusions), staging)).success) return null;
  const tree = await runGit(worktree, ["write-tree"], staging);
  if (!tree.success) return null;
  const treeId = checkObjectId(tree.stdout.trim());
  const email = checkpointEmail(seq);
  const commitEnv: GitEnv = {
    ...staging,
    GIT_AUTHOR_NAME: CHECKPOINT_AUTHOR,
    GIT_COMMITTER_NAME: CHECKPOINT_AUTHOR,
    GIT_AUTHOR_EMAIL: email,
    GIT_COMMITTER_EMAIL: email,
  };
  const commitOn = (parent: string[]) => runGit(worktree, ["commit-tree", treeId, ...parent, "-m", message], commitEnv);
  // git names HEAD's commit itself, which saves a run of its own on every checkpoint; only when
  // that fails is it asked whether there is a HEAD at all: a repository without commits has
  // none, and its checkpoints have no parent.
  let commit = await commitOn(["-p", "HEAD"]);
  if (!commit.success && !(await runGit(worktree, ["rev-parse", "--verify", "--quiet", "HEAD"])).success) {
    commit = await commitOn([]);
  }
  if (!commit.success) return null;
  const commitId = checkObjectId(commit.stdout.trim());
  const ref = await runGit(worktree, ["update-ref", checkpointRefName(paneId, seq), commitId]);
  return ref.success ? commitId : null;
}

/** The checkpoint's commit id, or null when any step failed; never fails. */
export async function snapshotCheckpoint(
  worktree: string,
  paneId: string,
  seq: number,
  message: string,
): Promise<string | null> {
  let index: string | null;
  let top: FolderKinds | null;
  try {
    // One listing of the worktree's folder names the git folder and shows whether a linked
    // folder can be there, which saves a run of git for each on nearly every checkpoint.
    top = await folderKinds(worktree);
    index = await freshTemporaryIndex(worktree, snapshotIndexName(paneId, seq), await gitFolderOf(worktree, top));
  } catch {
    return null;
  }
  if (index === null) return null;
  try {
    return await commitWorkingTree(worktree, paneId, seq, message, index, top);
  } catch {
    return null;
  } finally {
    await removeFile(index);
  }
}

/** Deletes every checkpoint ref of the pane; nothing here fails its caller. */
export async function cleanupCheckpointRefs(repo: string, paneId: string): Promise<void> {
  const out = await runGit(repo, ["for-each-ref", "--format=%(refname)", checkpointRefPrefix(paneId)]);
  if (!out.success) return;
  for (const line of out.stdout.split("\n")) {
    const ref = line.trim();
    if (ref !== "") await runGit(repo, ["update-ref", "-d", ref]);
  }
}
