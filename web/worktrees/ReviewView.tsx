// The review of one worktree against its base branch: files, diff, discard, comment, push and merge.
import { GitMerge, RefreshCw, Upload } from "lucide-react";
import { BackButton } from "./BackButton";
import { CommentBox } from "./CommentBox";
import { ErrorBanner } from "./ErrorBanner";
import { FileDiff } from "./FileDiff";
import { FileRows } from "./FileRows";
import { usePanel } from "./panelContext";
import { hasUncommitted } from "./panelStore";

function ReviewBar() {
  const review = usePanel((s) => s.review);
  const busy = usePanel((s) => s.busy);
  const files = usePanel((s) => s.files);
  const leaveReview = usePanel((s) => s.leaveReview);
  const openReview = usePanel((s) => s.openReview);
  const merge = usePanel((s) => s.merge);
  const push = usePanel((s) => s.push);
  const pending = hasUncommitted(files);
  const blocked = busy || files.length === 0;
  return (
    <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-4 text-xs">
      <BackButton label="Back to worktrees" onClick={leaveReview} />
      <span className="min-w-0 truncate text-sm font-medium text-text-primary">{review?.branch}</span>
      <button
        type="button"
        aria-label="Refresh diff"
        title="Re-read the worktree's changes (after the agent addressed feedback)"
        disabled={busy}
        className="text-text-dim hover:text-text-primary disabled:opacity-40"
        onClick={() => review !== null && void openReview(review)}
      >
        <RefreshCw size={12} className={busy ? "animate-spin" : undefined} />
      </button>
      <span className="ml-auto flex items-center gap-2">
        <button
          type="button"
          aria-label="Push and open pull request"
          disabled={blocked}
          title={
            pending
              ? "Commits pending changes, pushes the branch, then opens GitHub's pull request page. The worktree stays."
              : "Pushes the branch, then opens GitHub's pull request page. The worktree stays."
          }
          className="flex items-center gap-1 rounded border border-border px-2 py-0.5 text-text-secondary hover:text-text-primary disabled:opacity-40"
          onClick={() => void push()}
        >
          <Upload size={12} /> {busy ? "Pushing…" : "Push & PR"}
        </button>
        <button
          type="button"
          disabled={blocked}
          title={
            pending
              ? "Commits pending changes, merges into the base branch, then removes the worktree"
              : "Merge this branch into the base branch, then remove the worktree"
          }
          className="flex items-center gap-1 rounded border border-accent-orange px-2 py-0.5 text-accent-orange hover:bg-raised disabled:opacity-40"
          onClick={() => void merge()}
        >
          <GitMerge size={12} /> {busy ? "Merging…" : pending ? "Commit & Merge" : "Merge"}
        </button>
      </span>
    </div>
  );
}

export function ReviewView() {
  const files = usePanel((s) => s.files);
  const busy = usePanel((s) => s.busy);
  const error = usePanel((s) => s.error);
  const selected = usePanel((s) => s.selected);
  const select = usePanel((s) => s.select);
  const setCursorLine = usePanel((s) => s.setCursorLine);
  const file = files.find((f) => f.path === selected);
  return (
    <div className="flex h-full min-h-0 flex-col" data-review>
      <ReviewBar />
      {hasUncommitted(files) && error === null && (
        <div className="shrink-0 border-b border-border px-4 py-2 text-xs text-text-secondary">
          This worktree has uncommitted changes (marked ●). Merging will commit them into the branch first so nothing is
          lost.
        </div>
      )}
      <ErrorBanner />
      <div className="flex min-h-0 flex-1">
        <div className="flex w-60 shrink-0 flex-col border-r border-border">
          <FileRows
            files={files}
            selected={selected}
            busy={busy}
            emptyText="No changes vs base."
            showUncommitted
            onSelect={select}
          />
        </div>
        <div className="flex min-w-0 flex-1 flex-col">
          <div className="min-h-0 flex-1">
            <FileDiff file={file} emptyHint="Pick a changed file to see its diff." onCursorLine={setCursorLine} />
          </div>
          {file !== undefined && <CommentBox file={file} />}
        </div>
      </div>
    </div>
  );
}
