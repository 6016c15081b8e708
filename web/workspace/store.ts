// The workspace store, built from three slices over one saved record: settings (settingsSlice.ts),
// tabs and panes (tabsSlice.ts) and launching agents into them (launching.ts).
import { create } from "zustand";
import { createLaunchingSlice, type LaunchingSlice } from "./launching";
import { bindProjectStores } from "./links";
import { restoreWorkspace } from "./restore";
import { createSavedRecord, readSavedRecord } from "./savedRecord";
import { createSettingsSlice, type SettingsSlice } from "./settingsSlice";
import type { Platform } from "./settings";
import type { SliceContext } from "./sliceContext";
import { createTabsSlice, type TabsSlice } from "./tabsSlice";
import type { Tab } from "../records/workspace";

export type WorkspaceState = SettingsSlice & TabsSlice & LaunchingSlice;

export interface WorkspaceStoreOptions {
  platform?: Platform;
}

export function createWorkspaceStore(options: WorkspaceStoreOptions = {}) {
  const restored = restoreWorkspace(readSavedRecord(), options.platform);
  const record = createSavedRecord(() => store.getState(), restored);

  // A project the service no longer lists is not bound, and a last session bound to it is dropped.
  function bindInBackground(projectId: string): void {
    void bindProjectStores(projectId, () => record.forgetSessionOf(projectId));
  }

  const store = create<WorkspaceState>()((set, get) => {
    function updateTab(tabId: string, change: (tab: Tab) => Tab | null): boolean {
      const tab = get().tabs.find((candidate) => candidate.id === tabId);
      const changed = tab ? change(tab) : null;
      if (!changed) return false;
      set({ tabs: get().tabs.map((candidate) => (candidate.id === tabId ? changed : candidate)) });
      return true;
    }

    const context: SliceContext<WorkspaceState> = {
      set: (partial) => set(partial),
      get,
      record,
      updateTab,
      updateActiveTab: (change) => updateTab(get().activeTab().id, change),
      bindInBackground,
    };

    return {
      ...createSettingsSlice(context, restored),
      ...createTabsSlice(context, restored),
      ...createLaunchingSlice(context),
    };
  });

  if (restored.restored && restored.activeProjectId !== undefined) bindInBackground(restored.activeProjectId);
  return store;
}

export type WorkspaceStore = ReturnType<typeof createWorkspaceStore>;

// The one workspace store of the page, restored from the saved record when the front end loads.
export const useWorkspaceStore = createWorkspaceStore();
