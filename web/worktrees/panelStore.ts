// The worktrees panel's state and what its buttons do: the list, removal, the review with
// discard, merge, push and the comment to the agent, and the checkpoints' diff and restore.
// One store per shown panel: leaving the view drops it, and `dispose` cancels its timers.
import { create } from "zustand";
import { errorMessage } from "../bridge/errorMessage";
import { baseName } from "../files/paths";
import type { FileChange, WorktreeInfo } from "../git/index";
import type { GitModule } from "../git/load";
import type { Tab } from "../records/workspace";
import { RESTORE_DISABLED } from "../checkpoints/checkpointsStore";
import { codeAtLine, commentText, reviewCommentLine, terminalInWorktree, worktreePane } from "./worktreeLogic";

export const REMOVE_ARMING_MS = 3000;
export const DISCARD_ARMING_MS = 4000;
export const COMMENT_NOTICE_MS = 6000;

export const DISCARD_MARKER = "Click Remove again to DISCARD";
export const TERMINAL_BLOCKS_REMOVAL = "A terminal is open inside this worktree. Close it before removing.";
export const TERMINAL_BLOCKS_MERGE =
  "A terminal is open inside this worktree. Close it before merging (its working directory is about to be removed).";
export const RESTORE_OFF = "Restore is off. Turn on Checkpoint restore in Settings, Workspace.";
export const COMMENT_STAGED = "Staged in the agent's terminal: press Enter there to send.";
export const COMMENT_NO_TERMINAL = "No terminal is open inside this worktree: the agent's pane is gone.";
export const COMMENT_UNREACHED = "Couldn't reach the pane. Visit its tab once, then retry.";

export type ListStatus = "idle" | "loading" | "no-folder" | "not-repo" | "error";

export interface CheckpointDiff {
  worktree: string;
  label: string;
  files: FileChange[];
  selected: string | null;
  busy: boolean;
}

export interface RestoreQuestion {
  worktree: string;
  oid: string;
  label: string;
}

export interface PanelDeps {
  git(): Promise<GitModule>;
  tabs(): readonly Tab[];
  checkpoints(): {
    paneForWorktree(folder: string): string | null;
    restore(paneId: string, worktree: string, oid: string): Promise<string>;
    clearPane(paneId: string): void;
  };
  sendPaneInput(paneId: string, text: string): boolean;
  openUrl(url: string): Promise<void>;
}

export interface PanelState {
  repo: string | null;
  worktrees: WorktreeInfo[];
  status: ListStatus;
  error: string | null;
  removeArmed: string | null;
  discardArmed: string | null;
  review: WorktreeInfo | null;
  files: FileChange[];
  selected: string | null;
  cursorLine: number | null;
  busy: boolean;
  baseBranch: string;
  fileDiscardArmed: string | null;
  comment: string;
  commentNotice: string | null;
  checkpointDiff: CheckpointDiff | null;
  restoring: string | null;
  restoreQuestion: RestoreQuestion | null;

  load(repo: string | null): Promise<void>;
  refresh(): Promise<void>;
  clickRemove(worktree: WorktreeInfo): Promise<void>;
  openReview(worktree: WorktreeInfo): Promise<void>;
  leaveReview(): void;
  select(path: string | null): void;
  setCursorLine(line: number): void;
  clickDiscard(file: FileChange): Promise<void>;
  merge(): Promise<void>;
  push(): Promise<void>;
  setComment(text: string): void;
  sendComment(): void;
  openCheckpointDiff(worktree: string, oid: string, label: string): Promise<void>;
  closeCheckpointDiff(): void;
  selectCheckpointFile(path: string): void;
  askRestore(worktree: string, oid: string, label: string): Promise<void>;
  cancelRestore(): void;
  confirmRestore(): Promise<void>;
  dispose(): void;
}

export function hasUncommitted(files: readonly FileChange[]): boolean {
  return files.some((file) => file.uncommitted);
}

export function createPanelStore(deps: PanelDeps) {
  // The removal arming, the file discard arming and the comment notice each run out on a timer.
  const timers = new Map<"remove" | "discard" | "notice", ReturnType<typeof setTimeout>>();
  const stop = (name: "remove" | "discard" | "notice") => {
    clearTimeout(timers.get(name));
    timers.delete(name);
  };
  const start = (name: "remove" | "discard" | "notice", ms: number, run: () => void) => {
    stop(name);
    timers.set(
      name,
      setTimeout(() => {
        timers.delete(name);
        run();
      }, ms),
    );
  };

  return create<PanelState>()((set, get) => {
    const fail = (error: unknown) => set({ error: errorMessage(error), status: "error" });

    /** Its checkpoint refs and the pane's list go with a worktree; a failure there is not the user's concern. */
    async function forgetWorktreeCheckpoints(git: GitModule, repo: string, worktree: string): Promise<void> {
      const checkpoints = deps.checkpoints();
      const pane = worktreePane(deps.tabs(), worktree, checkpoints.paneForWorktree(worktree));
      if (pane === null) return;
      try {
        await git.cleanupCheckpointRefs(repo, pane);
      } catch {
        // Left-over refs cost nothing but space; the removal itself went through.
      }
      checkpoints.clearPane(pane);
    }

    async function afterRemoval(git: GitModule, repo: string, worktree: WorktreeInfo): Promise<void> {
      await forgetWorktreeCheckpoints(git, repo, worktree.path);
      if (worktree.branch !== null) await git.deleteBranch(repo, worktree.branch);
    }

    function armRemoval(path: string, discard: boolean): void {
      set({ removeArmed: path, discardArmed: discard ? path : null });
      start("remove", REMOVE_ARMING_MS, () => {
        const error = get().error;
        set({
          removeArmed: null,
          discardArmed: null,
          ...(error?.includes(DISCARD_MARKER) ? { error: null } : {}),
        });
      });
    }

    /** A review operation: busy while it runs, the banner cleared first and its failure shown there. */
    async function reviewStep(run: (git: GitModule) => Promise<void>): Promise<void> {
      set({ busy: true, error: null });
      try {
        await run(await deps.git());
      } catch (error) {
        set({ error: errorMessage(error) });
      } finally {
        set({ busy: false });
      }
    }

    return {
      repo: null,
      worktrees: [],
      status: "idle",
      error: null,
      removeArmed: null,
      discardArmed: null,
      review: null,
      files: [],
      selected: null,
      cursorLine: null,
      busy: false,
      baseBranch: "main",
      fileDiscardArmed: null,
      comment: "",
      commentNotice: null,
      checkpointDiff: null,
      restoring: null,
      restoreQuestion: null,

      async load(repo) {
        set({ repo });
        if (repo === null) {
          set({ status: "no-folder", worktrees: [] });
          return;
        }
        set({ status: "loading", error: null });
        try {
          const git = await deps.git();
          if (!(await git.isGitRepo(repo))) {
            if (get().repo === repo) set({ status: "not-repo", worktrees: [] });
            return;
          }
          const worktrees = await git.listWorktreeStatus(repo);
          if (get().repo === repo) set({ worktrees, status: "idle" });
        } catch (error) {
          if (get().repo === repo) fail(error);
        }
      },

      refresh: () => get().load(get().repo),

      async clickRemove(worktree) {
        const repo = get().repo;
        if (repo === null) return;
        const path = worktree.path;
        try {
          if (get().discardArmed === path) {
            stop("remove");
            set({ removeArmed: null, discardArmed: null });
            const git = await deps.git();
            await git.removeWorktree(repo, path, { force: true });
            await afterRemoval(git, repo, worktree);
            set({ error: null });
            await get().refresh();
            return;
          }
          if (get().removeArmed !== path) {
            armRemoval(path, false);
            return;
          }
          stop("remove");
          set({ removeArmed: null, discardArmed: null });
          if (terminalInWorktree(deps.tabs(), path) !== null) {
            set({ error: TERMINAL_BLOCKS_REMOVAL, status: "error" });
            return;
          }
          const git = await deps.git();
          const removal = await git.removeWorktree(repo, path);
          if (removal.dirtyBlocked) {
            set({
              error: `"${baseName(path)}" has uncommitted changes. ${DISCARD_MARKER} them and force-remove, or open Review to merge/commit first.`,
            });
            armRemoval(path, true);
            return;
          }
          await afterRemoval(git, repo, worktree);
          await get().refresh();
        } catch (error) {
          fail(error);
        }
      },

      async openReview(worktree) {
        const repo = get().repo;
        if (repo === null || worktree.branch === null) return;
        set({ review: worktree, busy: true, error: null });
        try {
          const git = await deps.git();
          const base = (await git.currentBranch(repo)) ?? "main";
          set({ baseBranch: base });
          const files = await git.worktreeDiff(worktree.path, base);
          if (get().review?.path !== worktree.path) return;
          set({ files, selected: files[0]?.path ?? null, cursorLine: null });
        } catch (error) {
          set({ error: errorMessage(error) });
        } finally {
          set({ busy: false });
        }
      },

      leaveReview() {
        stop("discard");
        set({ review: null, files: [], selected: null, cursorLine: null, fileDiscardArmed: null, comment: "" });
      },

      select(path) {
        if (get().selected !== path) set({ selected: path, cursorLine: null });
      },

      setCursorLine: (line) => set({ cursorLine: line }),

      async clickDiscard(file) {
        const review = get().review;
        if (review === null) return;
        if (get().fileDiscardArmed !== file.path) {
          set({ fileDiscardArmed: file.path });
          start("discard", DISCARD_ARMING_MS, () => set({ fileDiscardArmed: null }));
          return;
        }
        stop("discard");
        set({ fileDiscardArmed: null });
        await reviewStep(async (git) => {
          const base = get().baseBranch;
          await git.revertFileToBase(review.path, base, {
            path: file.path,
            status: file.status,
            ...(file.oldPath !== undefined ? { oldPath: file.oldPath } : {}),
          });
          const files = await git.worktreeDiff(review.path, base);
          const kept = files.some((f) => f.path === get().selected);
          set({ files });
          if (!kept) get().select(files[0]?.path ?? null);
        });
      },

      async merge() {
        const { review, repo, files } = get();
        if (review === null || repo === null || review.branch === null) return;
        const branch = review.branch;
        if (terminalInWorktree(deps.tabs(), review.path) !== null) {
          set({ error: TERMINAL_BLOCKS_MERGE });
          return;
        }
        await reviewStep(async (git) => {
          if (hasUncommitted(files)) {
            await git.commitAllInWorktree(review.path, `Korvel: commit pending work before merging ${branch}`);
          }
          await git.mergeBranch(repo, branch, (await git.currentBranch(repo)) ?? "main");
          const removal = await git.removeWorktree(repo, review.path);
          if (!removal.removed) {
            throw new Error(
              `${branch} merged, but its worktree still has uncommitted or untracked files, so it was left in place. Commit or discard them, then remove it.`,
            );
          }
          await forgetWorktreeCheckpoints(git, repo, review.path);
          await git.deleteBranch(repo, branch);
          get().leaveReview();
          await get().refresh();
        });
      },

      async push() {
        const { review, repo, files } = get();
        if (review === null || repo === null || review.branch === null) return;
        const branch = review.branch;
        await reviewStep(async (git) => {
          if (hasUncommitted(files)) {
            await git.commitAllInWorktree(review.path, `Korvel: commit pending work before opening a PR for ${branch}`);
          }
          await git.pushBranch(review.path, branch);
          const link = git.pullRequestUrl(
            (await git.remoteUrl(repo)) ?? "",
            (await git.currentBranch(repo)) ?? "main",
            branch,
          );
          if (link === null) {
            set({ error: `Pushed ${branch}. The remote is not GitHub, so open the pull request there yourself.` });
            return;
          }
          await deps.openUrl(link);
        });
      },

      setComment: (text) => set({ comment: text }),

      sendComment() {
        const { review, selected, files, cursorLine } = get();
        const text = commentText(get().comment);
        const file = files.find((f) => f.path === selected);
        if (review === null || file === undefined || text === "") return;
        const pane = terminalInWorktree(deps.tabs(), review.path);
        const notice = (message: string) => {
          set({ commentNotice: message });
          start("notice", COMMENT_NOTICE_MS, () => set({ commentNotice: null }));
        };
        if (pane === null) {
          notice(COMMENT_NO_TERMINAL);
          return;
        }
        const line = cursorLine ?? 1;
        const typed = reviewCommentLine(file.path, line, codeAtLine(file.current, line), text);
        if (deps.sendPaneInput(pane, typed)) {
          set({ comment: "" });
          notice(COMMENT_STAGED);
        } else {
          notice(COMMENT_UNREACHED);
        }
      },

      async openCheckpointDiff(worktree, oid, label) {
        set({ checkpointDiff: { worktree, label, files: [], selected: null, busy: true } });
        try {
          const files = await (await deps.git()).diffAgainstPoint(worktree, oid, label);
          const open = get().checkpointDiff;
          if (open === null || open.worktree !== worktree || open.label !== label) return;
          set({ checkpointDiff: { ...open, files, selected: files[0]?.path ?? null, busy: false } });
        } catch (error) {
          set({ checkpointDiff: null });
          fail(error);
        }
      },

      closeCheckpointDiff: () => set({ checkpointDiff: null }),

      selectCheckpointFile(path) {
        const open = get().checkpointDiff;
        if (open !== null) set({ checkpointDiff: { ...open, selected: path } });
      },

      async askRestore(worktree, oid, label) {
        const asked = get().restoreQuestion;
        if (asked !== null && asked.worktree === worktree && asked.oid === oid) {
          await get().confirmRestore();
          return;
        }
        set({ restoreQuestion: { worktree, oid, label } });
      },

      cancelRestore: () => set({ restoreQuestion: null }),

      async confirmRestore() {
        const question = get().restoreQuestion;
        if (question === null) return;
        set({ restoreQuestion: null, restoring: question.oid, error: null });
        try {
          const checkpoints = deps.checkpoints();
          const pane = checkpoints.paneForWorktree(question.worktree);
          if (pane === null) throw new Error("No checkpoints recorded for this worktree.");
          await checkpoints.restore(pane, question.worktree, question.oid);
          set({ checkpointDiff: null });
        } catch (error) {
          const message = errorMessage(error);
          set({ error: message === RESTORE_DISABLED ? RESTORE_OFF : message, status: "error" });
        } finally {
          set({ restoring: null });
        }
      },

      dispose() {
        stop("remove");
        stop("discard");
        stop("notice");
      },
    };
  });
}

export type PanelStore = ReturnType<typeof createPanelStore>;
