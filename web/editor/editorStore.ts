// The editor's open files with their saved and unsaved text, and the working folder the frame
// sets. Not persisted: the tabs are gone after a restart.
import { create } from "zustand";
import { NotUtf8TextError, readUtf8TextFile, writeTextFile } from "../files/fileFunctions";
import { baseName, languageForPath } from "../files/paths";
import { errorMessage } from "../bridge";

export interface EditorTab {
  path: string;
  name: string;
  language: string;
  content: string;
  savedContent: string;
  readError: boolean;
  /** Why a file that did read is shown read-only (its bytes are not UTF-8 text). */
  readOnlyReason?: string;
  saveError?: string;
}

export interface EditorState {
  workingFolder: string | null;
  tabs: EditorTab[];
  activePath: string | null;
  openTick: number;
  setWorkingFolder(folder: string | null): void;
  openFile(path: string): Promise<void>;
  closeTab(path: string): void;
  setActive(path: string): void;
  updateContent(path: string, text: string): void;
  saveTab(path: string): Promise<void>;
  reloadFromDisk(path: string): Promise<void>;
  isDirty(path: string): boolean;
}

// Paths with a save under way or finished less than 500 ms ago.
const recentlySaved = new Set<string>();

const NEVER_LOADED = "This file never loaded; reopen it before saving.";

function unreadableText(error: unknown): string {
  return `// Could not open this file:\n// ${errorMessage(error)}`;
}

export const useEditorStore = create<EditorState>()((set, get) => {
  function patchTab(path: string, change: Partial<EditorTab>): void {
    set({ tabs: get().tabs.map((tab) => (tab.path === path ? { ...tab, ...change } : tab)) });
  }
  function activateExisting(path: string): boolean {
    if (!get().tabs.some((tab) => tab.path === path)) return false;
    set({ activePath: path, openTick: get().openTick + 1 });
    return true;
  }

  return {
    workingFolder: null,
    tabs: [],
    activePath: null,
    openTick: 0,
    setWorkingFolder: (folder) => set({ workingFolder: folder }),

    async openFile(path) {
      if (activateExisting(path)) return;
      let text: string;
      let readError = false;
      let readOnlyReason: string | undefined;
      try {
        text = await readUtf8TextFile(path);
      } catch (error) {
        console.error("[editor] failed to read", path, error);
        text = unreadableText(error);
        readError = true;
        if (error instanceof NotUtf8TextError) readOnlyReason = error.message;
      }
      if (activateExisting(path)) return;
      const tab: EditorTab = {
        path,
        name: baseName(path),
        language: languageForPath(path),
        content: text,
        savedContent: text,
        readError,
        ...(readOnlyReason !== undefined ? { readOnlyReason } : {}),
      };
      set({ tabs: [...get().tabs, tab], activePath: path, openTick: get().openTick + 1 });
    },

    closeTab(path) {
      const { tabs, activePath } = get();
      const position = tabs.findIndex((tab) => tab.path === path);
      if (position < 0) return;
      const rest = tabs.filter((tab) => tab.path !== path);
      const next = activePath !== path ? activePath : (rest[Math.min(position, rest.length - 1)]?.path ?? null);
      set({ tabs: rest, activePath: next });
    },

    setActive: (path) => set({ activePath: path }),
    updateContent: (path, text) => patchTab(path, { content: text }),

    async saveTab(path) {
      const tab = get().tabs.find((candidate) => candidate.path === path);
      if (!tab) return;
      if (tab.readError) {
        console.error("[editor] refusing to save", path, "— file never loaded (read error)");
        patchTab(path, { saveError: tab.readOnlyReason ?? NEVER_LOADED });
        return;
      }
      if (tab.content === tab.savedContent && tab.saveError === undefined) return;
      const text = tab.content;
      recentlySaved.add(path);
      try {
        await writeTextFile(path, text);
        const { saveError: _cleared, ...rest } = get().tabs.find((candidate) => candidate.path === path) ?? tab;
        set({
          tabs: get().tabs.map((candidate) => (candidate.path === path ? { ...rest, savedContent: text } : candidate)),
        });
      } catch (error) {
        patchTab(path, { saveError: errorMessage(error) });
      } finally {
        setTimeout(() => recentlySaved.delete(path), 500);
      }
    },

    async reloadFromDisk(path) {
      // A dirty tab keeps the user's text; a save under way or just finished means the change
      // on disk is most likely our own write coming back.
      const isReloadable = () => {
        const tab = get().tabs.find((candidate) => candidate.path === path);
        return tab !== undefined && tab.content === tab.savedContent && !recentlySaved.has(path);
      };
      if (!isReloadable()) return;
      let text: string;
      try {
        text = await readUtf8TextFile(path);
      } catch (error) {
        // A file that is no longer UTF-8 text on disk turns read-only, so that no save can write
        // the old text over it; any other failed read changes nothing.
        if (error instanceof NotUtf8TextError && isReloadable()) {
          const content = unreadableText(error);
          patchTab(path, { content, savedContent: content, readError: true, readOnlyReason: error.message });
        }
        return;
      }
      // Typing or a save may have begun while the file was read.
      if (!isReloadable()) return;
      const { readOnlyReason: _gone, ...rest } = get().tabs.find((candidate) => candidate.path === path)!;
      set({
        tabs: get().tabs.map((candidate) =>
          candidate.path === path ? { ...rest, content: text, savedContent: text, readError: false } : candidate,
        ),
      });
    },

    isDirty(path) {
      const tab = get().tabs.find((candidate) => candidate.path === path);
      return tab !== undefined && tab.content !== tab.savedContent;
    },
  };
});
