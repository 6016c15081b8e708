// The code editor of one file at a time, each file in a model of its own (named by its path),
// so switching files keeps each one's undo history and scroll position. Loaded on first use
// (see monacoSetup.ts).
import { Editor, useMonaco, type OnMount } from "@monaco-editor/react";
import { LOADING_EDITOR } from "./lazyEditor";
import { useCallback, useEffect, useMemo, useRef } from "react";

export interface CodeEditorSettings {
  minimap: boolean;
  fontSize: number;
  fontFamily: string;
  tabSize: number;
  wordWrap: boolean;
}

export interface CodeEditorProps {
  path: string;
  language: string;
  value: string;
  theme: "vs" | "vs-dark";
  settings: CodeEditorSettings;
  /** Every path with a model worth keeping; the models of other paths are let go. */
  openPaths: readonly string[];
  /** Shown but not editable; typing shows the reason. */
  readOnly?: { reason: string };
  onChange(path: string, text: string): void;
}

export default function CodeEditor({
  path,
  language,
  value,
  theme,
  settings,
  openPaths,
  readOnly,
  onChange,
}: CodeEditorProps) {
  const monaco = useMonaco();
  const shownPath = useRef(path);
  shownPath.current = path;
  const latestChange = useRef(onChange);
  latestChange.current = onChange;
  const made = useRef(new Set<string>());
  made.current.add(path);

  // A closed file's model would otherwise come back with its old text when the file reopens.
  useEffect(() => {
    if (!monaco) return;
    const keep = new Set(openPaths);
    for (const old of made.current) {
      if (old === path || keep.has(old)) continue;
      monaco.editor.getModel(monaco.Uri.parse(old))?.dispose();
      made.current.delete(old);
    }
  }, [monaco, openPaths, path]);

  // The wrapper reports changes of whatever model is shown; the text goes to the file shown.
  const onMount = useCallback<OnMount>((editor) => {
    editor.onDidChangeModelContent(() => {
      latestChange.current(shownPath.current, editor.getModel()?.getValue() ?? "");
    });
  }, []);

  const readOnlyReason = readOnly?.reason;
  const options = useMemo(
    () => ({
      minimap: { enabled: settings.minimap },
      fontSize: settings.fontSize,
      fontFamily: settings.fontFamily,
      tabSize: settings.tabSize,
      wordWrap: settings.wordWrap ? ("on" as const) : ("off" as const),
      scrollBeyondLastLine: false,
      automaticLayout: true,
      readOnly: readOnlyReason !== undefined,
      ...(readOnlyReason !== undefined ? { readOnlyMessage: { value: readOnlyReason } } : {}),
    }),
    [settings.minimap, settings.fontSize, settings.fontFamily, settings.tabSize, settings.wordWrap, readOnlyReason],
  );

  return (
    <Editor
      path={path}
      language={language}
      value={value}
      theme={theme}
      options={options}
      onMount={onMount}
      loading={LOADING_EDITOR}
    />
  );
}
