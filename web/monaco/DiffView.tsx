// The side-by-side diff of one file, read-only, in the theme's editor colours. The editor
// library loads on first use (see monacoSetup.ts); until then the pane says so.
import { DiffEditor, type DiffOnMount } from "@monaco-editor/react";
import { useCallback, useEffect, useRef } from "react";

export interface DiffViewProps {
  original: string;
  modified: string;
  language: string;
  theme: "vs" | "vs-dark";
  /** The line of the cursor in the right side, from 1. */
  onCursorLine?(line: number): void;
}

const OPTIONS = {
  readOnly: true,
  originalEditable: false,
  renderSideBySide: true,
  // A narrow panel would otherwise fold the two sides into one.
  useInlineViewWhenSpaceIsLimited: false,
  minimap: { enabled: false },
  scrollBeyondLastLine: false,
  automaticLayout: true,
} as const;

export default function DiffView({ original, modified, language, theme, onCursorLine }: DiffViewProps) {
  const follow = useRef(onCursorLine);
  useEffect(() => {
    follow.current = onCursorLine;
  }, [onCursorLine]);
  const onMount = useCallback<DiffOnMount>((editor) => {
    editor.getModifiedEditor().onDidChangeCursorPosition((event) => follow.current?.(event.position.lineNumber));
  }, []);
  return (
    <DiffEditor
      original={original}
      modified={modified}
      language={language}
      theme={theme}
      options={OPTIONS}
      onMount={onMount}
      loading={<div className="p-4 text-xs text-text-dim">Loading editor…</div>}
    />
  );
}
