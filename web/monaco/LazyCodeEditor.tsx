// The code editor, its library loaded from the page's own files the first time it shows.
import { lazy, Suspense } from "react";
import type { CodeEditorProps } from "./CodeEditor";
import { prepareMonaco } from "./monacoSetup";

const CodeEditor = lazy(async () => {
  await prepareMonaco();
  return import("./CodeEditor");
});

export function LazyCodeEditor(props: CodeEditorProps) {
  return (
    <Suspense fallback={<div className="p-4 text-xs text-text-dim">Loading editor…</div>}>
      <CodeEditor {...props} />
    </Suspense>
  );
}
