// One worktree in the list: branch, badge, head, folder, its buttons and its checkpoints.
import { GitBranch, Trash } from "lucide-react";
import type { WorktreeInfo } from "../git/index";
import { CheckpointList } from "./CheckpointList";
import { usePanel } from "./panelContext";

function badgeOf(worktree: WorktreeInfo): string | null {
  if (worktree.isMain) return "main";
  if (worktree.dirty === true) return "uncommitted";
  if (worktree.dirty === false) return "clean";
  return null;
}

export function WorktreeCard({ worktree }: { worktree: WorktreeInfo }) {
  const removeArmed = usePanel((s) => s.removeArmed === worktree.path);
  const discardArmed = usePanel((s) => s.discardArmed === worktree.path);
  const restoring = usePanel((s) => s.restoring !== null);
  const question = usePanel((s) => (s.restoreQuestion?.worktree === worktree.path ? s.restoreQuestion : null));
  const clickRemove = usePanel((s) => s.clickRemove);
  const openReview = usePanel((s) => s.openReview);
  const openCheckpointDiff = usePanel((s) => s.openCheckpointDiff);
  const askRestore = usePanel((s) => s.askRestore);
  const confirmRestore = usePanel((s) => s.confirmRestore);
  const cancelRestore = usePanel((s) => s.cancelRestore);
  const badge = badgeOf(worktree);
  const main = worktree.isMain === true;
  const removeTitle = discardArmed
    ? "Click to DISCARD uncommitted changes and force-remove"
    : removeArmed
      ? "Click again to remove worktree + branch"
      : "Remove worktree";
  return (
    <li className="rounded-md border border-border bg-surface p-3" data-worktree={worktree.path}>
      <div className="flex items-center gap-2 text-sm">
        <GitBranch size={14} className="shrink-0 text-accent-orange" />
        <span className="min-w-0 truncate font-medium text-text-primary">{worktree.branch ?? "(detached)"}</span>
        {badge !== null && (
          <span data-badge={badge} className="rounded border border-border px-1.5 text-[10px] uppercase text-text-dim">
            {badge}
          </span>
        )}
        {worktree.head !== null && <span className="font-mono text-xs text-text-dim">{worktree.head}</span>}
        {!main && (
          <span className="ml-auto flex shrink-0 items-center gap-2">
            <button
              type="button"
              aria-label="Review changes"
              disabled={worktree.branch === null}
              title={
                worktree.branch === null
                  ? "Detached HEAD: no branch to review or merge"
                  : "Review diff vs base, then merge"
              }
              className="rounded border border-border px-2 py-0.5 text-xs text-text-secondary hover:text-text-primary disabled:opacity-40"
              onClick={() => void openReview(worktree)}
            >
              Review
            </button>
            <button
              type="button"
              aria-label="Remove worktree"
              title={removeTitle}
              data-armed={removeArmed || discardArmed ? "true" : undefined}
              className={`rounded border px-2 py-0.5 text-xs ${
                removeArmed || discardArmed
                  ? "border-danger bg-danger text-on-accent"
                  : "border-border text-text-secondary hover:text-danger"
              }`}
              onClick={() => void clickRemove(worktree)}
            >
              {/* Armed, the button says what the next click does: a tooltip waits for a hover the
                  user about to click twice never makes. */}
              <span className="flex items-center gap-1">
                <Trash size={12} className="shrink-0" />
                {(removeArmed || discardArmed) && <span>{removeTitle}</span>}
              </span>
            </button>
          </span>
        )}
      </div>
      <div className="mt-1 truncate font-mono text-[11px] text-text-dim" title={worktree.path}>
        {worktree.path}
      </div>
      {!main && (
        <CheckpointList
          worktreePath={worktree.path}
          restoring={restoring}
          onDiff={(oid, label) => void openCheckpointDiff(worktree.path, oid, label)}
          onRestore={(oid, label) => void askRestore(worktree.path, oid, label)}
        />
      )}
      {question !== null && (
        <div className="mt-2 text-xs text-text-secondary" role="alert">
          Restore to “{question.label}”? This reverts files changed since then (a safety snapshot is taken first).{" "}
          <button type="button" className="text-accent-orange hover:underline" onClick={() => void confirmRestore()}>
            Confirm restore
          </button>{" "}
          ·{" "}
          <button type="button" className="text-text-dim hover:underline" onClick={cancelRestore}>
            Cancel
          </button>
        </div>
      )}
    </li>
  );
}
