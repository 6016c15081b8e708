// Under WebDriver only, the stores are reachable from the page so that end-to-end tests can
// set up state that no finished screen makes yet (for example unsaved editor text).
import { useEditorStore } from "../editor/editorStore";
import { useWorkspaceStore } from "../workspace/store";

declare global {
  interface Window {
    __korvelTest?: { editor: typeof useEditorStore; workspace: typeof useWorkspaceStore };
  }
}

if (typeof navigator !== "undefined" && navigator.webdriver === true) {
  window.__korvelTest = { editor: useEditorStore, workspace: useWorkspaceStore };
}
