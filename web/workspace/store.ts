// The workspace store: settings, tabs and panes, the views, and placing agents in panes.
import { create } from "zustand";
import { applyTheme, isThemeName, themeOrDefault, type Theme } from "../theme";
import { newPaneId, newPresetId } from "./ids";
import { isLayoutId, layoutById } from "./layouts";
import { bindProjectStores, clearTaskProject, loadWorktreeGit, notifyPaneRenamed } from "./links";
import { readPersisted, storageKey, writePersisted, isRecord } from "../storage/persistence";
import { NO_FREE_PANE, closePane, placePane, refitTab, replacePane, respawnInTab, splitTab } from "./placement";
import { addRecent } from "./recents";
import { restoreWorkspace } from "./restore";
import { clampFontSize, clampTabSize, type Platform } from "./settings";
import { describeTab, folderLabel, hasCommand, makeTab, optional, panesForLayout, tabColorAt, tabFolder } from "./tabs";
import type {
  AgentConfig,
  Pane,
  PaneKind,
  Preset,
  RecentWorkspace,
  SessionTab,
  Settings,
  Tab,
  TabMode,
  WorkspaceSettings,
  WorkspaceView,
  WorktreeRef,
} from "../records/workspace";

export const SETTINGS_KEY = storageKey("settings");

export interface WorkspaceLaunch {
  layoutId: string;
  folder?: string;
  agents?: AgentConfig[];
  mode: TabMode;
  projectId?: string;
  projectName?: string;
  panel?: string;
}

export interface CliLaunch {
  cliCommand: string;
  label: string;
  oneShot?: boolean;
  initialPrompt?: string;
  cwd?: string;
  worktree?: WorktreeRef;
  replacePaneId?: string;
}

export interface WorkspaceState extends Settings {
  view: WorkspaceView;
  workspaceLive: boolean;
  tabs: Tab[];
  activeTabId: string;
  recents: RecentWorkspace[];
  presets: Preset[];
  pendingPanel: string | null;

  setTheme(name: string): void;
  setShell(shell: string): void;
  setFontSize(size: number): void;
  setFontFamily(family: string): void;
  setTabSize(size: number): void;
  setWordWrap(on: boolean): void;
  setMinimap(on: boolean): void;
  setAutoUpdate(on: boolean): void;
  setNotifications(on: boolean): void;
  setNotifySound(on: boolean): void;
  setCheckpointRestore(on: boolean): void;
  theme(): Theme;

  setView(view: WorkspaceView): void;
  closeWorkspace(): void;
  clearPendingPanel(): void;
  activeTab(): Tab;
  activePaneId(): string | null;
  tabById(id: string): Tab | undefined;

  launchWorkspace(launch: WorkspaceLaunch): void;
  launchCliInPane(launch: CliLaunch): void;
  launchAgentPane(config: AgentConfig, folder?: string): void;
  launchAgentInWorktree(config: AgentConfig, repoPath: string, branch: string): Promise<string>;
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
  savePreset(preset: Omit<Preset, "id">): void;
  deletePreset(presetId: string): void;
  bindActiveTabProject(projectId: string, projectName: string): void;
  forgetProject(projectId: string): void;
}

type SettingKey = keyof Settings;

export interface WorkspaceStoreOptions {
  platform?: Platform;
}

export function createWorkspaceStore(options: WorkspaceStoreOptions = {}) {
  const saved = readPersisted<Record<string, unknown>>(SETTINGS_KEY, (value) => (isRecord(value) ? value : null), {});
  const restored = restoreWorkspace(saved, options.platform);

  // Held beside the store: what the record says of the tabs until the next session save.
  let lastSession: SessionTab | Record<string, unknown> | null = restored.lastSession;
  let lastTabs: SessionTab[] = restored.restored ? restored.tabs.map(describeTab) : [];
  let lastActiveTab = restored.restored ? restored.activeIndex : 0;

  function forgetSessionOf(projectId: string): void {
    if (isRecord(lastSession) && lastSession.projectId === projectId) lastSession = null;
  }

  // A project the service no longer lists is not bound, and a last session bound to it is dropped.
  function bindInBackground(projectId: string): void {
    void bindProjectStores(projectId, () => forgetSessionOf(projectId));
  }

  const store = create<WorkspaceState>()((set, get) => {
    function saveSettings(): void {
      const state = get();
      const record: WorkspaceSettings = {
        themeName: state.themeName,
        shell: state.shell,
        fontSize: state.fontSize,
        fontFamily: state.fontFamily,
        tabSize: state.tabSize,
        wordWrap: state.wordWrap,
        minimap: state.minimap,
        autoUpdate: state.autoUpdate,
        recents: state.recents,
        presets: state.presets,
        notifications: state.notifications,
        notifySound: state.notifySound,
        checkpointRestore: state.checkpointRestore,
        lastSession: lastSession as SessionTab | null,
        lastTabs,
        lastActiveTab,
      };
      writePersisted(SETTINGS_KEY, record);
    }

    // Written only while the workspace is shown, so the home screen never clobbers the tabs.
    function saveSession(): void {
      const state = get();
      if (state.view !== "workspace") return;
      const position = Math.max(0, state.tabs.findIndex((tab) => tab.id === state.activeTabId));
      lastTabs = state.tabs.map(describeTab);
      lastSession = lastTabs[position] ?? null;
      lastActiveTab = position;
      saveSettings();
    }

    function setSetting<K extends SettingKey>(key: K, value: Settings[K]): void {
      set({ [key]: value } as Pick<Settings, K>);
      saveSettings();
    }

    function updateTab(tabId: string, change: (tab: Tab) => Tab | null): boolean {
      const tab = get().tabs.find((candidate) => candidate.id === tabId);
      const changed = tab ? change(tab) : null;
      if (!changed) return false;
      set({ tabs: get().tabs.map((candidate) => (candidate.id === tabId ? changed : candidate)) });
      return true;
    }

    function updateActiveTab(change: (tab: Tab) => Tab | null): boolean {
      return updateTab(get().activeTab().id, change);
    }

    function bindTabProject(tab: Tab): void {
      if (tab.projectId !== undefined) bindInBackground(tab.projectId);
      else void clearTaskProject();
      saveSession();
    }

    function activate(tab: Tab): void {
      set({ activeTabId: tab.id, view: "workspace", workspaceLive: true });
      bindTabProject(tab);
    }

    return {
      ...restored.settings,
      view: restored.restored ? "workspace" : "home",
      workspaceLive: restored.restored,
      tabs: restored.tabs,
      activeTabId: (restored.tabs[restored.activeIndex] as Tab).id,
      recents: restored.recents,
      presets: restored.presets,
      pendingPanel: null,

      setTheme(name) {
        if (!isThemeName(name)) return;
        applyTheme(themeOrDefault(name));
        setSetting("themeName", name);
      },
      setShell: (shell) => setSetting("shell", shell),
      setFontFamily: (family) => setSetting("fontFamily", family),
      setWordWrap: (on) => setSetting("wordWrap", on),
      setMinimap: (on) => setSetting("minimap", on),
      setAutoUpdate: (on) => setSetting("autoUpdate", on),
      setNotifications: (on) => setSetting("notifications", on),
      setNotifySound: (on) => setSetting("notifySound", on),
      setCheckpointRestore: (on) => setSetting("checkpointRestore", on),
      setFontSize(size) {
        const clamped = clampFontSize(size);
        if (clamped !== null) setSetting("fontSize", clamped);
      },
      setTabSize(size) {
        const clamped = clampTabSize(size);
        if (clamped !== null) setSetting("tabSize", clamped);
      },
      theme: () => themeOrDefault(get().themeName),

      setView(view) {
        set(view === "workspace" ? { view, workspaceLive: true } : { view });
      },
      closeWorkspace() {
        lastSession = null;
        set({ view: "home", workspaceLive: false });
        saveSettings();
      },
      clearPendingPanel: () => set({ pendingPanel: null }),
      activeTab() {
        const { tabs, activeTabId } = get();
        return tabs.find((tab) => tab.id === activeTabId) ?? (tabs[0] as Tab);
      },
      activePaneId: () => get().activeTab().activePaneId,
      tabById: (id) => get().tabs.find((tab) => tab.id === id),

      launchWorkspace(launch) {
        const state = get();
        const active = state.activeTab();
        const layout = layoutById(isLayoutId(launch.layoutId) ? launch.layoutId : "single");
        const folder = launch.folder || undefined;
        const projectId = launch.projectId || undefined;
        const agents = (launch.agents ?? []).filter(hasCommand);
        const panes = panesForLayout(layout, folder, launch.agents);

        let recents = state.recents;
        if (folder !== undefined || projectId !== undefined) {
          recents = addRecent(recents, {
            folder: folder ?? "",
            layoutId: layout.id,
            mode: launch.mode,
            agentCount: agents.length,
            agents,
            openedAt: Date.now(),
            ...(projectId !== undefined ? { projectId, ...optional("projectName", launch.projectName) } : {}),
          });
        }

        if (projectId !== undefined) bindInBackground(projectId);
        else if (active.projectId === undefined) void clearTaskProject();

        const launchFolder = folder ?? active.launchFolder;
        const title =
          launch.projectName ||
          active.projectName ||
          (launchFolder !== undefined ? folderLabel(launchFolder) : "") ||
          (launch.mode === "swarm" ? "Swarm" : "Workspace");

        const { projectId: ownId, projectName: ownName, launchFolder: _own, ...kept } = active;
        const tab: Tab = {
          ...kept,
          title,
          mode: launch.mode,
          layoutId: layout.id,
          panes,
          activePaneId: panes[0]?.id ?? null,
          ...(projectId !== undefined
            ? { projectId, ...optional("projectName", launch.projectName) }
            : { ...optional("projectId", ownId), ...optional("projectName", ownName) }),
          ...optional("launchFolder", launchFolder),
        };
        set({
          tabs: state.tabs.map((candidate) => (candidate.id === active.id ? tab : candidate)),
          view: "workspace",
          workspaceLive: true,
          pendingPanel: launch.panel ?? (launch.mode === "swarm" ? "swarm" : "terminals"),
          recents,
        });
        saveSession();
      },

      launchCliInPane(launch) {
        const state = get();
        if (state.tabs.length === 0) return;
        const active = state.activeTab();
        const folder = launch.cwd ?? tabFolder(active);
        const agentConfig: AgentConfig = {
          name: launch.label,
          cliCommand: launch.cliCommand,
          oneShot: launch.oneShot ?? true,
          ...optional("initialPrompt", launch.initialPrompt || undefined),
        };
        // Nothing of a replaced or free pane is carried over besides its grid position.
        const pane: Pane = { id: newPaneId(), ...optional("cwd", folder), agentConfig, ...optional("worktree", launch.worktree) };
        const replaced = launch.replacePaneId !== undefined && replacePane(active, launch.replacePaneId, pane);
        const placed = replaced || placePane(active, { intoFree: () => pane, whenGrown: () => pane, folder });
        if (placed) {
          updateTab(active.id, () => placed);
        } else {
          const tab = makeTab({
            title: launch.label,
            mode: active.mode,
            color: tabColorAt(state.tabs.length),
            panes: [pane],
            ...optional("launchFolder", folder),
          });
          set({ tabs: [...state.tabs, tab], activeTabId: tab.id, view: "workspace", workspaceLive: true });
        }
        saveSession();
      },

      launchAgentPane(config, folder) {
        set({ view: "workspace", workspaceLive: true, pendingPanel: "terminals" });
        updateActiveTab((tab) =>
          placePane(tab, {
            // The free pane keeps its kind, worktree and respawn count; it gets a new id.
            intoFree: ({ cwd, ...free }) => ({ ...free, id: newPaneId(), ...optional("cwd", folder ?? cwd), agentConfig: config }),
            whenGrown: () => ({ id: newPaneId(), ...optional("cwd", folder), agentConfig: config }),
            folder,
          }),
        );
        saveSession();
      },

      async launchAgentInWorktree(config, repoPath, branch) {
        const git = await loadWorktreeGit();
        const created = await git.createWorktree(repoPath, branch);
        const before = get().activePaneId();
        get().launchAgentPane(config, created.path);
        const after = get().activePaneId();
        if (after === before || after === null) {
          try {
            await git.removeWorktree(repoPath, created.path, { force: true });
          } catch {
            // The sentence below is what the caller needs; a leftover folder can be pruned later.
          }
          throw new Error(NO_FREE_PANE);
        }
        const worktree: WorktreeRef = { repoPath, branch: created.branch, path: created.path };
        updateActiveTab((tab) => ({
          ...tab,
          panes: tab.panes.map((pane) => (pane.id === after ? { ...pane, worktree } : pane)),
        }));
        saveSession();
        return created.path;
      },

      respawnPane(paneId) {
        for (const tab of get().tabs) {
          const result = respawnInTab(tab, paneId);
          if (!result) continue;
          updateTab(tab.id, () => result.tab);
          notifyPaneRenamed(paneId, result.newId);
          saveSession();
          return;
        }
      },

      setLayout(layoutId, folder) {
        if (!isLayoutId(layoutId)) return;
        updateActiveTab((tab) => refitTab(tab, layoutById(layoutId), folder ?? tabFolder(tab)));
        saveSession();
      },

      splitPaneIn(tabId, folder) {
        if (updateTab(tabId, (tab) => splitTab(tab, folder))) saveSession();
      },

      closePaneIn(tabId, paneId) {
        if (updateTab(tabId, (tab) => closePane(tab, paneId))) saveSession();
      },

      setActivePaneIn(tabId, paneId) {
        updateTab(tabId, (tab) => (tab.panes.some((pane) => pane.id === paneId) ? { ...tab, activePaneId: paneId } : null));
      },

      setPaneKindIn(tabId, paneId, kind) {
        const changed = updateTab(tabId, (tab) =>
          tab.panes.some((pane) => pane.id === paneId)
            ? { ...tab, panes: tab.panes.map((pane) => (pane.id === paneId ? { ...pane, kind } : pane)) }
            : null,
        );
        if (changed) saveSession();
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
          lastSession = null;
          const fresh = makeTab();
          set({ tabs: [fresh], activeTabId: fresh.id, view: "home", workspaceLive: false });
          saveSettings();
          return;
        }
        const rest = tabs.filter((tab) => tab.id !== tabId);
        set({ tabs: rest });
        if (tabId === activeTabId) {
          const next = rest[Math.min(position, rest.length - 1)] as Tab;
          set({ activeTabId: next.id });
          bindTabProject(next);
        } else {
          saveSession();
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
        if (updateTab(tabId, (tab) => ({ ...tab, title }))) saveSession();
      },

      savePreset(preset) {
        set({ presets: [...get().presets, { ...preset, id: newPresetId() }] });
        saveSettings();
      },

      deletePreset(presetId) {
        set({ presets: get().presets.filter((preset) => preset.id !== presetId) });
        saveSettings();
      },

      bindActiveTabProject(projectId, projectName) {
        updateActiveTab((tab) => ({
          ...tab,
          projectId,
          projectName,
          title: tab.title === "Workspace" && projectName ? projectName : tab.title,
        }));
        saveSession();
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
        forgetSessionOf(projectId);
        saveSettings();
        if (activeWasBound) void clearTaskProject();
      },
    };
  });

  if (restored.restored && restored.activeProjectId !== undefined) bindInBackground(restored.activeProjectId);
  return store;
}

export type WorkspaceStore = ReturnType<typeof createWorkspaceStore>;


// The one workspace store of the page, restored from the saved record when the front end loads.
export const useWorkspaceStore = createWorkspaceStore();
