// The code editor, its library loaded from the page's own files the first time it shows.
import type { CodeEditorProps } from "./CodeEditor";
import { lazyEditor } from "./lazyEditor";

export const LazyCodeEditor = lazyEditor<CodeEditorProps>(() => import("./CodeEditor"));
