// What changed in a worktree since one of its checkpoints, over the list.
import { BackButton } from "./BackButton";
import { FileDiff } from "./FileDiff";
import { FileRows } from "./FileRows";
import type { CheckpointDiff } from "./panelStore";
import { usePanel } from "./panelContext";

export function CheckpointDiffOverlay({ diff }: { diff: CheckpointDiff }) {
  const close = usePanel((s) => s.closeCheckpointDiff);
  const selectFile = usePanel((s) => s.selectCheckpointFile);
  const file = diff.files.find((f) => f.path === diff.selected);
  return (
    <div className="absolute inset-0 z-10 flex flex-col bg-base" data-checkpoint-diff>
      <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-4 text-xs">
        <BackButton label="Close checkpoint diff" onClick={close} />
        <span className="min-w-0 truncate text-sm font-medium text-text-primary">Changes since “{diff.label}”</span>
      </div>
      <div className="flex min-h-0 flex-1">
        <div className="flex w-60 shrink-0 flex-col border-r border-border">
          <FileRows
            files={diff.files}
            selected={diff.selected}
            busy={diff.busy}
            emptyText="No changes since this checkpoint."
            showUncommitted={false}
            onSelect={selectFile}
          />
        </div>
        <div className="min-w-0 flex-1">
          <FileDiff file={file} emptyHint="Pick a file to see what changed since the checkpoint." />
        </div>
      </div>
    </div>
  );
}
