// The dialog that writes a new note into the memory folder.
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { errorMessage } from "../bridge";
import { NoteFields } from "../forms/NoteFields";
import { parseTagList } from "../records/tagList";
import { createNote } from "./memoryFiles";

export interface NewMemoryNoteDialogProps {
  workingFolder: string;
  onClose(): void;
  onCreated(): void;
}

export function NewMemoryNoteDialog({ workingFolder, onClose, onCreated }: NewMemoryNoteDialogProps) {
  const [title, setTitle] = useState("");
  const [content, setContent] = useState("");
  const [tags, setTags] = useState("");
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const titleField = useRef<HTMLInputElement>(null);
  const trimmedTitle = title.trim();
  // A dialog with anything typed into it closes only by "Cancel", so no stray key loses the text.
  const dismissable = !creating && !title.trim() && !content.trim() && !tags.trim();

  useEffect(() => titleField.current?.focus(), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (dismissable) onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [dismissable, onClose]);

  async function create() {
    if (!trimmedTitle || creating) return;
    setCreating(true);
    setError(null);
    try {
      await createNote(workingFolder, trimmedTitle, content, parseTagList(tags));
    } catch (failure) {
      setError(errorMessage(failure));
      setCreating(false);
      return;
    }
    onCreated();
    onClose();
  }

  return createPortal(
    <div
      data-memory-dialog-backdrop
      className="qx-fade-in fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      onMouseDown={() => dismissable && onClose()}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="New memory note"
        onMouseDown={(event) => event.stopPropagation()}
        className="qx-pop-in flex w-[28rem] max-w-[92vw] flex-col gap-3 rounded-xl border border-border bg-surface p-4 shadow-2xl"
      >
        <h2 className="text-sm font-semibold text-text-primary">New memory note</h2>
        <NoteFields
          titleRef={titleField}
          title={title}
          content={content}
          tags={tags}
          contentLabel="Markdown content"
          contentPlaceholder="Markdown content. Link other notes with [[Title]]."
          contentRows={6}
          onTitle={setTitle}
          onContent={setContent}
          onTags={setTags}
        />
        <div className="flex items-center gap-2">
          <span
            data-memory-dialog-status
            className={`min-w-0 flex-1 text-xs ${error ? "text-danger" : "text-text-dim"}`}
          >
            {error ?? (trimmedTitle ? "" : "A title is required")}
          </span>
          <button
            type="button"
            onClick={onClose}
            className="rounded-md border border-border px-3 py-1.5 text-xs text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            Cancel
          </button>
          <button
            type="button"
            disabled={!trimmedTitle || creating}
            title={trimmedTitle ? "Create this note" : "Add a title to create the note"}
            onClick={() => void create()}
            className="rounded-md bg-accent-orange px-3 py-1.5 text-xs font-medium text-on-accent disabled:opacity-40"
          >
            {creating ? "Creating…" : "Create"}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
