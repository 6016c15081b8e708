// The form that writes a new prompt or changes one.
import { useEffect, useRef, useState } from "react";
import { NoteFields } from "../forms/NoteFields";
import { promptDraft, promptEditorHint, type Prompt, type PromptDraft } from "./promptRecords";

export interface PromptEditorProps {
  /** The entry being changed; none for a new one. */
  prompt: Prompt | null;
  onSave(draft: PromptDraft): void;
  onCancel(): void;
}

// The parent mounts a fresh editor (by key) for each entry, so the fields start from it.
export function PromptEditor({ prompt, onSave, onCancel }: PromptEditorProps) {
  const [title, setTitle] = useState(prompt?.title ?? "");
  const [content, setContent] = useState(prompt?.content ?? "");
  const [tags, setTags] = useState(prompt?.tags.join(", ") ?? "");
  const titleField = useRef<HTMLInputElement>(null);
  const hint = promptEditorHint(title, content);

  useEffect(() => titleField.current?.focus(), []);

  return (
    <div
      data-prompt-editor
      className="qx-pop-in relative flex flex-col gap-2 rounded-lg border border-border bg-surface p-3"
    >
      <NoteFields
        titleRef={titleField}
        title={title}
        content={content}
        tags={tags}
        contentLabel="Prompt content"
        contentPlaceholder="Prompt content…"
        contentRows={4}
        onTitle={setTitle}
        onContent={setContent}
        onTags={setTags}
      />
      <div className="flex items-center gap-2">
        <button
          type="button"
          onClick={onCancel}
          className="rounded-md border border-border px-3 py-1 text-xs text-text-secondary hover:bg-raised hover:text-text-primary"
        >
          Cancel
        </button>
        <span data-prompt-editor-hint className="min-w-0 flex-1 text-center text-xs text-text-dim">
          {hint ?? ""}
        </span>
        <button
          type="button"
          disabled={hint !== null}
          onClick={() => onSave(promptDraft(title, content, tags))}
          className="rounded-md bg-accent-orange px-3 py-1 text-xs font-medium text-on-accent disabled:opacity-40"
        >
          Save
        </button>
      </div>
    </div>
  );
}
