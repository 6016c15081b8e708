// The side-by-side diff of one file, read-only, in the theme's editor colours. The editor
// library loads on first use (see monacoSetup.ts); until then the pane says so.
import { DiffEditor, type DiffOnMount } from "@monaco-editor/react";
import { LOADING_EDITOR } from "./lazyEditor";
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
  const models = useRef<{ dispose(): void }[]>([]);
  const onMount = useCallback<DiffOnMount>((editor) => {
    editor.getModifiedEditor().onDidChangeCursorPosition((event) => {
      // A new file's text moves the cursor to line 1 by itself (source "model"); only the
      // user's moves count.
      if (event.source === "model") return;
      follow.current?.(event.position.lineNumber);
    });
    const model = editor.getModel();
    if (model !== null) models.current = [model.original, model.modified];
  }, []);
  // The wrapper would dispose its two models before the diff editor that shows them, which the
  // editor reports as an error; it keeps them instead (they are updated in place while it
  // lives), and they go here once the editor itself has gone in the same unmount.
  useEffect(
    () => () => {
      const owned = models.current;
      setTimeout(() => owned.forEach((model) => model.dispose()), 0);
    },
    [],
  );
  return (
    <DiffEditor
      original={original}
      modified={modified}
      language={language}
      theme={theme}
      options={OPTIONS}
      onMount={onMount}
      keepCurrentOriginalModel
      keepCurrentModifiedModel
      loading={LOADING_EDITOR}
    />
  );
}
