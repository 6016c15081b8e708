// What both chats share: the text field with its send and stop buttons, and the copy button.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Check, Copy, Send, Square, TriangleAlert } from "lucide-react";

export interface ChatComposerProps {
  value: string;
  placeholder: string;
  running: boolean;
  onChange(value: string): void;
  onSend(): void;
  onStop(): void;
}

export function ChatComposer({ value, placeholder, running, onChange, onSend, onStop }: ChatComposerProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    onSend();
  };
  return (
    <div className="flex items-end gap-2 border-t border-border p-2">
      <textarea
        rows={2}
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={onKeyDown}
        className="min-h-0 flex-1 resize-none rounded-md border border-border bg-base/60 px-2 py-1.5 text-xs text-text-primary outline-none placeholder:text-text-dim focus:border-border-active"
      />
      {running ? (
        <button
          type="button"
          aria-label="Stop"
          title="Stop"
          onClick={onStop}
          className="flex h-8 w-8 items-center justify-center rounded-md bg-raised text-text-primary hover:bg-border"
        >
          <Square size={14} />
        </button>
      ) : (
        <button
          type="button"
          aria-label="Send"
          title="Send"
          disabled={value.trim() === ""}
          onClick={onSend}
          className="flex h-8 w-8 items-center justify-center rounded-md bg-accent-orange text-on-accent disabled:opacity-40"
        >
          <Send size={14} />
        </button>
      )}
    </div>
  );
}

const COPIED_MS = 1_200;
const COPY_FAILED_MS = 2_000;

type CopyState = "idle" | "copied" | "failed";

const COPY_TITLES: Record<CopyState, string> = {
  idle: "Copy",
  copied: "Copied",
  failed: "Could not copy - the clipboard was unavailable",
};
const COPY_LABELS: Record<CopyState, string> = { idle: "Copy message", copied: "Copied", failed: "Copy failed" };

export function CopyButton({ text }: { text: string }) {
  const [state, setState] = useState<CopyState>("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const show = (next: CopyState, ms: number) => {
    setState(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setState("idle"), ms);
  };
  const copy = () => {
    const writing = globalThis.navigator?.clipboard?.writeText(text) ?? Promise.reject(new Error("no clipboard"));
    writing.then(
      () => show("copied", COPIED_MS),
      () => show("failed", COPY_FAILED_MS),
    );
  };
  const Icon = state === "copied" ? Check : state === "failed" ? TriangleAlert : Copy;
  return (
    <button
      type="button"
      title={COPY_TITLES[state]}
      aria-label={COPY_LABELS[state]}
      onClick={copy}
      className="ml-1 inline-flex h-5 w-5 items-center justify-center rounded text-text-dim hover:text-text-primary"
    >
      <Icon size={12} />
    </button>
  );
}
