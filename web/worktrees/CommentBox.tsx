// Under the diff: the file's path, its discard button, and the comment staged in the agent's terminal.
import { Send } from "lucide-react";
import { baseName } from "../files/paths";
import type { FileChange } from "../git/index";
import { usePanel } from "./panelContext";

function DiscardButton({ file }: { file: FileChange }) {
  const armed = usePanel((s) => s.fileDiscardArmed === file.path);
  const busy = usePanel((s) => s.busy);
  const clickDiscard = usePanel((s) => s.clickDiscard);
  const added = file.status === "added";
  const name = baseName(file.path);
  return (
    <button
      type="button"
      disabled={busy}
      aria-label={armed ? `Confirm discard of ${name}` : `Discard changes to ${name}`}
      title={
        added
          ? "Delete this file: it did not exist on the base branch"
          : "Put this file back the way it is on the base branch"
      }
      className={`rounded border px-2 py-0.5 text-xs disabled:opacity-40 ${
        armed ? "border-danger bg-danger text-on-accent" : "border-border text-text-secondary hover:text-danger"
      }`}
      onClick={() => void clickDiscard(file)}
    >
      {armed ? (added ? "Click again to delete" : "Click again to discard") : "Discard"}
    </button>
  );
}

export function CommentBox({ file }: { file: FileChange }) {
  const comment = usePanel((s) => s.comment);
  const notice = usePanel((s) => s.commentNotice);
  const cursorLine = usePanel((s) => s.cursorLine);
  const setComment = usePanel((s) => s.setComment);
  const sendComment = usePanel((s) => s.sendComment);
  const where = `${baseName(file.path)}${cursorLine !== null ? `:${cursorLine}` : ""}`;
  return (
    <div className="shrink-0 space-y-1 border-t border-border p-2 text-xs">
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 truncate font-mono text-text-dim" title={file.path}>
          {file.path}
        </span>
        <DiscardButton file={file} />
      </div>
      {notice !== null && (
        <div className="text-text-secondary" role="status">
          {notice}
        </div>
      )}
      <div className="flex items-end gap-2">
        <textarea
          rows={2}
          value={comment}
          placeholder={`Comment on ${where}, sent to the agent running in this worktree…`}
          className="min-w-0 flex-1 resize-none rounded border border-border bg-base px-2 py-1 text-text-primary"
          onChange={(event) => setComment(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
              event.preventDefault();
              sendComment();
            }
          }}
        />
        <button
          type="button"
          aria-label="Send comment to agent"
          title="Stage this comment in the worktree's agent terminal"
          disabled={comment.trim() === ""}
          className="rounded border border-border p-1.5 text-text-secondary hover:text-text-primary disabled:opacity-40"
          onClick={sendComment}
        >
          <Send size={13} />
        </button>
      </div>
    </div>
  );
}
