// One saved prompt in the library: its text, its tags, and the copy, insert, edit and delete
// buttons.
import { useEffect, useRef, useState } from "react";
import { Check, Copy, Pencil, TerminalSquare, Trash2 } from "lucide-react";
import type { Prompt } from "./promptRecords";

const COPIED_MS = 1200;
const MARK_MS = 2000;
const RISE_STEP_MS = 35;
const RISE_MAX_MS = 210;

export interface PromptCardProps {
  prompt: Prompt;
  position: number;
  armed: boolean;
  canInsert: boolean;
  onEdit(): void;
  onDelete(): void;
  /** Types the prompt into the active pane; false when it has no terminal. */
  onInsert(): boolean;
}

type CopyMark = "copied" | "failed" | null;

/** A mark that clears itself after its time; a newer mark restarts the time. */
function useTimedMark<T>(): [T | null, (mark: T | null, ms?: number) => void] {
  const [mark, setMark] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  function show(next: T | null, ms = 0) {
    clearTimeout(timer.current);
    setMark(next);
    if (next !== null) timer.current = setTimeout(() => setMark(null), ms);
  }
  return [mark, show];
}

const SMALL_BUTTON =
  "flex items-center gap-1 rounded-md border border-border px-2 py-0.5 text-[11px] text-text-secondary hover:bg-raised hover:text-text-primary disabled:opacity-40";

export function PromptCard({ prompt, position, armed, canInsert, onEdit, onDelete, onInsert }: PromptCardProps) {
  const [copyMark, showCopyMark] = useTimedMark<Exclude<CopyMark, null>>();
  const [noTerminal, showNoTerminal] = useTimedMark<true>();

  function copy() {
    const done = navigator.clipboard?.writeText(prompt.content) ?? Promise.reject(new Error("no clipboard"));
    done.then(
      () => showCopyMark("copied", COPIED_MS),
      () => showCopyMark("failed", MARK_MS),
    );
  }

  function insert() {
    if (onInsert()) showNoTerminal(null);
    else showNoTerminal(true, MARK_MS);
  }

  return (
    <div
      data-prompt-card={prompt.title}
      className="qx-rise-in qx-lift group relative flex min-w-0 flex-col gap-1.5 rounded-lg border border-border bg-surface/80 p-2.5"
      style={{ animationDelay: `${Math.min(RISE_MAX_MS, position * RISE_STEP_MS)}ms` }}
    >
      <div className="flex items-center gap-1">
        <div className="min-w-0 flex-1 truncate text-xs font-medium text-text-primary">{prompt.title}</div>
        <button
          type="button"
          aria-label="Edit"
          title="Edit this prompt"
          onClick={onEdit}
          className="rounded p-0.5 text-text-dim opacity-0 hover:text-text-primary focus:opacity-100 group-hover:opacity-100"
        >
          <Pencil size={12} />
        </button>
        {armed ? (
          <button
            type="button"
            aria-label="Confirm delete"
            onClick={onDelete}
            className="rounded bg-danger px-1.5 py-0.5 text-[10px] font-medium text-on-accent"
          >
            Delete?
          </button>
        ) : (
          <button
            type="button"
            aria-label="Delete"
            title="Delete this prompt"
            onClick={onDelete}
            className="rounded p-0.5 text-text-dim opacity-0 hover:text-danger focus:opacity-100 group-hover:opacity-100"
          >
            <Trash2 size={12} />
          </button>
        )}
      </div>
      <div className="line-clamp-3 whitespace-pre-wrap break-words font-mono text-[11px] text-text-secondary">
        {/* A lone CR is a line break too, which the page would not show as one. */}
        {prompt.content.replace(/\r\n?/g, "\n")}
      </div>
      {prompt.tags.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {prompt.tags.map((tag) => (
            <span key={tag} className="rounded-full border border-border px-1.5 text-[10px] text-text-dim">
              {tag}
            </span>
          ))}
        </div>
      )}
      <div className="mt-auto flex gap-1.5">
        <button
          type="button"
          title={copyMark === "failed" ? "The clipboard was unavailable, so nothing was copied" : "Copy this prompt"}
          onClick={copy}
          className={`${SMALL_BUTTON} ${copyMark === "failed" ? "text-danger" : ""}`}
        >
          {copyMark === "copied" ? <Check size={11} /> : <Copy size={11} />}
          {copyMark === "copied" ? "Copied" : copyMark === "failed" ? "Copy failed" : "Copy"}
        </button>
        <button
          type="button"
          disabled={!canInsert}
          onClick={insert}
          className={`${SMALL_BUTTON} ${noTerminal ? "text-danger" : ""}`}
        >
          <TerminalSquare size={11} />
          {noTerminal ? "No terminal" : "Insert"}
        </button>
      </div>
    </div>
  );
}
