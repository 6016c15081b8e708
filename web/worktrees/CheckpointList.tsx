// The checkpoints of a worktree's pane, newest first, each with a diff since it and a restore.
import { FileDiff as DiffIcon, RotateCcw } from "lucide-react";
import { useState } from "react";
import { restoreAllowed } from "../checkpoints/checkpointsStore";
import { useCheckpointsStore } from "../checkpoints/store";
import { useWorkspaceStore } from "../workspace/store";
import { RESTORE_OFF } from "./panelStore";
import { checkpointToggleText, timeAgo, worktreePane } from "./worktreeLogic";

export interface CheckpointListProps {
  worktreePath: string;
  onDiff(oid: string, label: string): void;
  onRestore(oid: string, label: string): void;
  restoring: boolean;
}

export function CheckpointList({ worktreePath, onDiff, onRestore, restoring }: CheckpointListProps) {
  const [open, setOpen] = useState(false);
  const tabs = useWorkspaceStore((s) => s.tabs);
  const allowed = restoreAllowed(useWorkspaceStore((s) => s.checkpointRestore));
  const fromStore = useCheckpointsStore((s) => s.paneForWorktree(worktreePath));
  const pane = worktreePane(tabs, worktreePath, fromStore);
  const list = useCheckpointsStore((s) => (pane === null ? undefined : s.byPane.get(pane)?.list));
  if (list === undefined || list.length === 0) return null;
  const now = Date.now();
  return (
    <div className="mt-2 text-xs" data-checkpoints={worktreePath}>
      <button
        type="button"
        className="text-text-dim hover:text-text-primary"
        title="Auto-saved restore points captured after each command"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {checkpointToggleText(list.length, open)}
      </button>
      {open && (
        <ul className="mt-1 space-y-1">
          {[...list].reverse().map((checkpoint) => (
            <li key={checkpoint.oid} className="flex items-center gap-2" data-checkpoint={checkpoint.oid}>
              <span className="min-w-0 flex-1 truncate font-mono text-text-secondary" title={checkpoint.command}>
                {checkpoint.label}
              </span>
              <span className="shrink-0 text-text-dim">{timeAgo(checkpoint.at, now)}</span>
              <button
                type="button"
                aria-label="Diff since checkpoint"
                title="See what changed since this checkpoint"
                className="text-text-dim hover:text-text-primary"
                onClick={() => onDiff(checkpoint.oid, checkpoint.label)}
              >
                <DiffIcon size={13} />
              </button>
              <button
                type="button"
                aria-label="Restore to checkpoint"
                title={
                  allowed ? "Restore the worktree to this checkpoint (takes a safety snapshot first)" : RESTORE_OFF
                }
                disabled={!allowed || restoring}
                className="text-text-dim hover:text-text-primary disabled:opacity-40"
                onClick={() => onRestore(checkpoint.oid, checkpoint.label)}
              >
                <RotateCcw size={13} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
