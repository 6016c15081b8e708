// The launching slice of the workspace store: opening a workspace in the active tab, and
// placing an agent in a pane (a free one, a grown grid, a new tab, or a new git worktree).
import { baseName } from "../files/paths";
import { newPaneId } from "./ids";
import { isLayoutId, layoutById } from "./layouts";
import { clearTaskProject, loadWorktreeGit } from "./links";
import { NO_FREE_PANE, placePane, replacePane } from "./placement";
import { addRecent } from "./recents";
import { hasCommand, makeTab, optional, panesForLayout, tabColorAt, tabFolder } from "./tabs";
import type { AgentConfig, Pane, Tab, TabMode, WorktreeRef } from "../records/workspace";
import type { SettingsSlice } from "./settingsSlice";
import type { SliceContext } from "./sliceContext";
import type { TabsSlice } from "./tabsSlice";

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

export interface LaunchingSlice {
  launchWorkspace(launch: WorkspaceLaunch): void;
  launchCliInPane(launch: CliLaunch): void;
  launchAgentPane(config: AgentConfig, folder?: string): void;
  launchAgentInWorktree(config: AgentConfig, repoPath: string, branch: string): Promise<string>;
}

export function createLaunchingSlice(
  context: SliceContext<LaunchingSlice & TabsSlice & SettingsSlice>,
): LaunchingSlice {
  const { set, get, record, updateTab, updateActiveTab, bindInBackground } = context;

  return {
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
        (launchFolder !== undefined ? baseName(launchFolder) : "") ||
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
      record.saveSession();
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
      const pane: Pane = {
        id: newPaneId(),
        ...optional("cwd", folder),
        agentConfig,
        ...optional("worktree", launch.worktree),
      };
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
      record.saveSession();
    },

    launchAgentPane(config, folder) {
      set({ view: "workspace", workspaceLive: true, pendingPanel: "terminals" });
      updateActiveTab((tab) =>
        placePane(tab, {
          // The free pane keeps its kind, worktree and respawn count; it gets a new id.
          intoFree: ({ cwd, ...free }) => ({
            ...free,
            id: newPaneId(),
            ...optional("cwd", folder ?? cwd),
            agentConfig: config,
          }),
          whenGrown: () => ({ id: newPaneId(), ...optional("cwd", folder), agentConfig: config }),
          folder,
        }),
      );
      record.saveSession();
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
      record.saveSession();
      return created.path;
    },
  };
}
