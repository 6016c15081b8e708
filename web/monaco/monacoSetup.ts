// The code editor library, loaded once from the page's own files. The loader is handed the
// bundled instance, so it never fetches a copy from a public host (the content policy allows
// scripts from the application only), and the one worker the editor and the diff need is a
// file of our own origin. The code editor and the review's diff both wait on prepareMonaco.
let preparing: Promise<void> | null = null;

async function prepare(): Promise<void> {
  const [monaco, worker, { loader }] = await Promise.all([
    import("./monacoBundle"),
    import("./editorWorker"),
    import("@monaco-editor/react"),
  ]);
  // Language services (and their workers) are not loaded: every label gets the editor worker,
  // which computes diffs, links and word ranges.
  globalThis.MonacoEnvironment = { getWorker: () => worker.startEditorWorker() };
  loader.config({ monaco });
}

export function prepareMonaco(): Promise<void> {
  preparing ??= prepare().catch((error: unknown) => {
    // A failed load (a missing chunk) is tried again by the next caller.
    preparing = null;
    throw error;
  });
  return preparing;
}
