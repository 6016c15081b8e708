// The git module: the front end's one way to git. Callers load it on first use (see load.ts).
export { runGit, type CommandOutput, type GitEnv } from "./runner";
export { checkBranch, checkObjectId, checkRevision, isObjectId, refNameProblem } from "./refs";
export { SLUG_MAX, WORKTREE_BRANCH_TEMPLATE, resolveBranchName, slugify, type BranchNameOptions } from "./branchNames";
export {
  comparablePath,
  defaultWorktreeBase,
  fileMatchesDiff,
  harnessWorktreeBase,
  isInsideBase,
  sanitizeForPath,
} from "./paths";
export {
  COPIED_ENV_GLOBS,
  LINKED_DIRS,
  autolinkEnabled,
  bootstrapWorktree,
  linkDir,
  linkedDirExclusions,
  planEnvCopies,
  planLinks,
  relinkWorktreeDirs,
  stageEverythingArgs,
  unlinkDir,
  unlinkWorktreeLinks,
} from "./links";
export {
  commitAllInWorktree,
  createWorktree,
  currentBranch,
  deleteBranch,
  isGitRepo,
  isWorktreeClean,
  listWorktreeStatus,
  listWorktrees,
  removeWorktree,
  type WorktreeInfo,
  type WorktreeRemoval,
} from "./worktrees";
export {
  STATUS_BY_LETTER,
  diffAgainstPoint,
  mergeByPath,
  parseNameStatus,
  uncommittedPaths,
  untrackedFiles,
  worktreeDiff,
  type ChangeStatus,
  type DiffEntry,
  type FileChange,
} from "./diff";
export { CHECKPOINT_REF_ROOT, checkpointPanePart, checkpointRefName, checkpointRefPrefix } from "./checkpointRefs";
export { CHECKPOINT_AUTHOR, cleanupCheckpointRefs, snapshotCheckpoint } from "./checkpoints";
export {
  CHECKOUT_BATCH_CHARS,
  IncompleteRestoreError,
  checkoutBatches,
  restorePlan,
  restoreToCheckpoint,
  type RestorePlan,
} from "./checkpointRestore";
export { revertFileToBase, revertPlan, type RevertStep } from "./revert";
export { PULL_REQUEST_HOST, encodePathSegments, mergeBranch, pullRequestUrl, pushBranch, remoteUrl } from "./remote";
