// The editor's worker, built by the bundler into a file of the page's own assets.
import EditorWorker from "monaco-editor/esm/vs/editor/editor.worker.js?worker";

export function startEditorWorker(): Worker {
  return new EditorWorker();
}
