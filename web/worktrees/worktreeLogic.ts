// The worktrees panel's rules over plain records: which repository the active tab works in,
// which pane belongs to a worktree or works inside it, the age of a checkpoint, and the line a
// review comment is typed as. No React, no store, no bridge.
import { blankControlCharacters } from "../agents/typedText";
import { comparablePath } from "../git/paths";
import type { Tab } from "../records/workspace";

/** A pane in a worktree names its repository; else the folder of a pane without one; else any pane's folder. */
export function repositoryFolder(tab: Tab | undefined): string | null {
  const panes = tab?.panes ?? [];
  const inWorktree = panes.find((pane) => pane.worktree !== undefined);
  if (inWorktree?.worktree) return inWorktree.worktree.repoPath;
  const plain = panes.find((pane) => pane.cwd !== undefined && pane.worktree === undefined);
  if (plain?.cwd !== undefined) return plain.cwd;
  return panes.find((pane) => pane.cwd !== undefined)?.cwd ?? null;
}

function isSameOrInside(path: string, folder: string): boolean {
  const p = comparablePath(path);
  const f = comparablePath(folder);
  return p === f || p.startsWith(f === "/" ? "/" : `${f}/`);
}

/** The pane whose checkpoints belong to the worktree: the store's answer, else the first pane made for it. */
export function worktreePane(tabs: readonly Tab[], worktree: string, fromCheckpoints: string | null): string | null {
  if (fromCheckpoints !== null) return fromCheckpoints;
  const wanted = comparablePath(worktree);
  for (const tab of tabs) {
    for (const pane of tab.panes) {
      if (pane.worktree !== undefined && comparablePath(pane.worktree.path) === wanted) return pane.id;
    }
  }
  return null;
}

/** The first pane whose terminal works in the worktree or a folder inside it. */
export function terminalInWorktree(tabs: readonly Tab[], worktree: string): string | null {
  for (const tab of tabs) {
    for (const pane of tab.panes) {
      if (pane.cwd !== undefined && isSameOrInside(pane.cwd, worktree)) return pane.id;
    }
  }
  return null;
}

/** "just now", "42s ago", "5m ago", "3h ago". */
export function timeAgo(at: number, now: number): string {
  const seconds = Math.max(0, Math.floor((now - at) / 1000));
  if (seconds < 10) return "just now";
  if (seconds < 60) return `${seconds}s ago`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.floor(minutes / 60)}h ago`;
}

export const CODE_QUOTE_CHARS = 120;

/** The comment as one line: trimmed, each line break with the blanks around it one space. */
export function commentText(text: string): string {
  return text.trim().replace(/\s*(?:\r\n|\r|\n)\s*/g, " ");
}

/** Line `line` (from 1) of the text, trimmed and cut to CODE_QUOTE_CHARS. */
export function codeAtLine(text: string, line: number): string {
  return (text.split(/\r\n|\n|\r/)[line - 1] ?? "").trim().slice(0, CODE_QUOTE_CHARS);
}

/**
 * What is staged in the agent's terminal. Path, code and comment may hold control characters
 * (a file name may; code may hold ESC or a lone CR, which the pane's writer passes and which
 * would edit or submit the agent's input), so each part is blanked of them.
 */
export function reviewCommentLine(path: string, line: number, code: string, comment: string): string {
  const safe = blankControlCharacters;
  return `Review feedback on ${safe(path)}:${line} (\`${safe(code)}\`): ${safe(comment)}. Please address this.`;
}

/** "1 checkpoint ▸", "2 checkpoints ▾". */
export function checkpointToggleText(count: number, open: boolean): string {
  return `${count} checkpoint${count === 1 ? "" : "s"} ${open ? "▾" : "▸"}`;
}
