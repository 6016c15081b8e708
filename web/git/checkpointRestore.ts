// Putting a worktree back to a checkpoint: an undo point first, then every changed file taken
// back through a temporary index, so that the worktree's own index and HEAD stay as they are.
import { deleteFile, pathExists, removeFile } from "../files/fileFunctions";
import { joinPath } from "../files/paths";
import { freshTemporaryIndex, snapshotCheckpoint } from "./checkpoints";
import { UNQUOTED, mergeByPath, parseNameStatus, untrackedFiles, type DiffEntry } from "./diff";
import { checkObjectId } from "./refs";
import { runGit, runGitOrFail, type GitEnv } from "./runner";

export interface RestorePlan {
  /** Paths to take back from the checkpoint. */
  restore: string[];
  /** Paths to delete: they did not exist at the checkpoint. */
  remove: string[];
}

export const SAFETY_MESSAGE = "pre-restore safety";
export const RESTORE_INDEX_NAME = "korvel-restore.index";
/** The paths of one checkout stay short of this, counted as each path's length plus 3. */
export const CHECKOUT_BATCH_CHARS = 24_000;

/** A restore that did its work but left files behind that it had to delete. */
export class IncompleteRestoreError extends Error {
  constructor(
    readonly safetyOid: string,
    readonly undeleted: string[],
  ) {
    const named = undeleted.slice(0, 5).join(", ") + (undeleted.length > 5 ? ` and ${undeleted.length - 5} more` : "");
    super(
      `Restored, but ${undeleted.length === 1 ? "1 file" : `${undeleted.length} files`} created since the ` +
        `checkpoint could not be deleted: ${named}. The pre-restore safety snapshot is ${safetyOid.slice(0, 7)}.`,
    );
    this.name = "IncompleteRestoreError";
  }
}

export function restorePlan(entries: DiffEntry[]): RestorePlan {
  const plan: RestorePlan = { restore: [], remove: [] };
  for (const entry of entries) {
    if (entry.status === "added") {
      plan.remove.push(entry.path);
    } else if (entry.status === "renamed" && entry.oldPath !== undefined) {
      plan.restore.push(entry.oldPath);
      plan.remove.push(entry.path);
    } else {
      plan.restore.push(entry.path);
    }
  }
  return plan;
}

/** The paths in order, cut so that each batch's (length + 3) sum stays below the limit; one path at least. */
export function checkoutBatches(paths: string[], limit = CHECKOUT_BATCH_CHARS): string[][] {
  const batches: string[][] = [];
  let batch: string[] = [];
  let size = 0;
  for (const path of paths) {
    const cost = path.length + 3;
    if (batch.length > 0 && size + cost >= limit) {
      batches.push(batch);
      batch = [];
      size = 0;
    }
    batch.push(path);
    size += cost;
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}

async function checkOutFromCheckpoint(worktree: string, oid: string, paths: string[]): Promise<void> {
  // Checking out against the worktree's own index would stage the checkpoint's content there;
  // without a temporary index nothing is restored at all.
  const index = await freshTemporaryIndex(worktree, RESTORE_INDEX_NAME);
  if (index === null) {
    throw new Error("Could not set up a temporary index for the restore, so no file was changed.");
  }
  try {
    // Paths are file names, never patterns: "[id].tsx" must not also match "i.tsx".
    const env: GitEnv = { GIT_INDEX_FILE: index, GIT_LITERAL_PATHSPECS: "1" };
    await runGit(worktree, ["read-tree", "HEAD"], env);
    for (const batch of checkoutBatches(paths)) {
      await runGitOrFail(worktree, ["checkout", oid, "--", ...batch], () => "checkout from checkpoint failed", env);
    }
  } finally {
    await removeFile(index);
  }
}

/** Deletes each path under the worktree; answers those still there afterwards. */
async function deleteEach(worktree: string, paths: string[]): Promise<string[]> {
  const left: string[] = [];
  for (const path of paths) {
    const full = joinPath(worktree, path);
    try {
      await deleteFile(full);
    } catch {
      if (await pathExists(full)) left.push(path);
    }
  }
  return left;
}

/** Puts the worktree back to the checkpoint `oid`; answers the safety snapshot's commit id. */
export async function restoreToCheckpoint(worktree: string, paneId: string, oid: string): Promise<string> {
  checkObjectId(oid);
  // Its negative number keeps the safety ref apart from the pane's ordinary checkpoints.
  const safetyOid = await snapshotCheckpoint(worktree, paneId, -Date.now(), SAFETY_MESSAGE);
  if (safetyOid === null) {
    throw new Error("Could not take a pre-restore safety snapshot — refusing to restore without an undo point.");
  }
  const diff = await runGitOrFail(
    worktree,
    [...UNQUOTED, "diff", "--name-status", "-z", oid, "--"],
    () => "checkpoint diff failed",
  );
  // A file untracked at the checkpoint and still there shows as deleted in the diff; that entry
  // wins over its untracked one, so it is taken back rather than deleted.
  const plan = restorePlan(mergeByPath(parseNameStatus(diff.stdout), await untrackedFiles(worktree)));
  if (plan.restore.length > 0) await checkOutFromCheckpoint(worktree, oid, plan.restore);
  const undeleted = await deleteEach(worktree, plan.remove);
  if (undeleted.length > 0) throw new IncompleteRestoreError(safetyOid, undeleted);
  return safetyOid;
}
