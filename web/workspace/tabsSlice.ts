// The tabs slice of the workspace store: the view, the tabs and their panes, and the projects
// tabs are bound to. A change to the tabs is saved as the session while the workspace is shown.
import { isLayoutId, layoutById } from "./layouts";
import { clearTaskProject, notifyPaneRenamed } from "./links";
import { closePane, refitTab, respawnInTab, splitTab } from "./placement";
import { makeTab, tabColorAt, tabFolder } from "./tabs";
import type { PaneKind, Tab, TabMode, WorkspaceView } from "../records/workspace";
import type { SettingsSlice } from "./settingsSlice";
import type { SliceContext } from "./sliceContext";

export interface TabsSlice {
  view: WorkspaceView;
  workspaceLive: boolean;
  tabs: Tab[];
  activeTabId: string;
  pendingPanel: string | null;

  setView(view: WorkspaceView): void;
  closeWorkspace(): void;
  clearPendingPanel(): void;
  activeTab(): Tab;
  activePaneId(): string | null;
  tabById(id: string): Tab | undefined;

  respawnPane(paneId: string): void;
  setLayout(layoutId: string, folder?: string): void;
  splitPaneIn(tabId: string, folder?: string): void;
  closePaneIn(tabId: string, paneId: string): void;
  setActivePaneIn(tabId: string, paneId: string): void;
  setPaneKindIn(tabId: string, paneId: string, kind: PaneKind): void;
  newTab(mode?: TabMode): void;
  closeTab(tabId: string): void;
  switchTab(tabId: string): void;
  switchTabByIndex(position: number): void;
  renameTab(tabId: string, title: string): void;
  bindActiveTabProject(projectId: string, projectName: string): void;
  forgetProject(projectId: string): void;
}

export interface TabsStart {
  tabs: Tab[];
  activeIndex: number;
  restored: boolean;
}

export function createTabsSlice(context: SliceContext<TabsSlice & SettingsSlice>, start: TabsStart): TabsSlice {
  const { set, get, record, updateTab, updateActiveTab, bindInBackground } = context;

  function bindTabProject(tab: Tab): void {
    if (tab.projectId !== undefined) bindInBackground(tab.projectId);
    else void clearTaskProject();
    record.saveSession();
  }

  function activate(tab: Tab): void {
    set({ activeTabId: tab.id, view: "workspace", workspaceLive: true });
    bindTabProject(tab);
  }

  return {
    view: start.restored ? "workspace" : "home",
    workspaceLive: start.restored,
    tabs: start.tabs,
    activeTabId: (start.tabs[start.activeIndex] as Tab).id,
    pendingPanel: null,

    setView(view) {
      set(view === "workspace" ? { view, workspaceLive: true } : { view });
    },
    closeWorkspace() {
      record.dropLastSession();
      set({ view: "home", workspaceLive: false });
      record.saveSettings();
    },
    clearPendingPanel: () => set({ pendingPanel: null }),
    activeTab() {
      const { tabs, activeTabId } = get();
      return tabs.find((tab) => tab.id === activeTabId) ?? (tabs[0] as Tab);
    },
    activePaneId: () => get().activeTab().activePaneId,
    tabById: (id) => get().tabs.find((tab) => tab.id === id),

    respawnPane(paneId) {
      for (const tab of get().tabs) {
        const result = respawnInTab(tab, paneId);
        if (!result) continue;
        updateTab(tab.id, () => result.tab);
        notifyPaneRenamed(paneId, result.newId);
        record.saveSession();
        return;
      }
    },

    setLayout(layoutId, folder) {
      if (!isLayoutId(layoutId)) return;
      updateActiveTab((tab) => refitTab(tab, layoutById(layoutId), folder ?? tabFolder(tab)));
      record.saveSession();
    },

    splitPaneIn(tabId, folder) {
      if (updateTab(tabId, (tab) => splitTab(tab, folder))) record.saveSession();
    },

    closePaneIn(tabId, paneId) {
      if (updateTab(tabId, (tab) => closePane(tab, paneId))) record.saveSession();
    },

    setActivePaneIn(tabId, paneId) {
      updateTab(tabId, (tab) =>
        tab.panes.some((pane) => pane.id === paneId) ? { ...tab, activePaneId: paneId } : null,
      );
    },

    setPaneKindIn(tabId, paneId, kind) {
      const changed = updateTab(tabId, (tab) =>
        tab.panes.some((pane) => pane.id === paneId)
          ? { ...tab, panes: tab.panes.map((pane) => (pane.id === paneId ? { ...pane, kind } : pane)) }
          : null,
      );
      if (changed) record.saveSession();
    },

    newTab(mode = "space") {
      const tabs = get().tabs;
      const tab = makeTab({ mode, color: tabColorAt(tabs.length) });
      set({ tabs: [...tabs, tab], activeTabId: tab.id, view: "home" });
    },

    closeTab(tabId) {
      const { tabs, activeTabId } = get();
      const position = tabs.findIndex((tab) => tab.id === tabId);
      if (position < 0) return;
      if (tabs.length === 1) {
        record.dropLastSession();
        const fresh = makeTab();
        set({ tabs: [fresh], activeTabId: fresh.id, view: "home", workspaceLive: false });
        record.saveSettings();
        return;
      }
      const rest = tabs.filter((tab) => tab.id !== tabId);
      set({ tabs: rest });
      if (tabId === activeTabId) {
        const next = rest[Math.min(position, rest.length - 1)] as Tab;
        set({ activeTabId: next.id });
        bindTabProject(next);
      } else {
        record.saveSession();
      }
    },

    switchTab(tabId) {
      const tab = get().tabById(tabId);
      if (tab) activate(tab);
    },

    switchTabByIndex(position) {
      const tab = get().tabs[position];
      if (tab) activate(tab);
    },

    renameTab(tabId, title) {
      if (updateTab(tabId, (tab) => ({ ...tab, title }))) record.saveSession();
    },

    bindActiveTabProject(projectId, projectName) {
      updateActiveTab((tab) => ({
        ...tab,
        projectId,
        projectName,
        title: tab.title === "Workspace" && projectName ? projectName : tab.title,
      }));
      record.saveSession();
    },

    forgetProject(projectId) {
      const state = get();
      const activeWasBound = state.activeTab().projectId === projectId;
      set({
        recents: state.recents.filter((recent) => recent.projectId !== projectId),
        tabs: state.tabs.map((tab) => {
          if (tab.projectId !== projectId) return tab;
          const { projectId: _id, projectName: _name, ...unbound } = tab;
          return unbound;
        }),
      });
      record.forgetSessionOf(projectId);
      record.saveSettings();
      if (activeWasBound) void clearTaskProject();
    },
  };
}
