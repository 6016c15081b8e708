// The repository state of a folder at handoff time, as git reported it.

export interface RepoSnapshot {
  isRepo: boolean;
  root?: string;
  /** null on a detached HEAD, or when git could not say. */
  branch?: string | null;
  status?: string;
  diffStat?: string;
  stagedDiffStat?: string;
  headSha?: string;
  recentCommits?: string;
  indexLocked?: boolean;
}

export const NO_REPO: RepoSnapshot = Object.freeze({ isRepo: false });
