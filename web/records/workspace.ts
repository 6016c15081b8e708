// The records of the workspace: tabs laying out panes in a grid, and what is saved of them.

export type PaneKind = "terminal" | "browser" | "thread";
export type TabMode = "space" | "swarm";
export type TabColor = "orange" | "red" | "green" | "blue" | "purple" | "gray";
export type WorkspaceView = "home" | "wizard" | "workspace";

export interface Layout {
  id: string;
  label: string;
  panes: number;
  cols: number;
  rows: number;
}

export interface AgentConfig {
  name: string;
  cliCommand: string;
  // True: typed only once for the pane's id, so a page reload does not type it again.
  oneShot?: boolean;
  initialPrompt?: string;
  systemPrompt?: string;
}

export interface WorktreeRef {
  repoPath: string;
  branch: string;
  path: string;
}

export interface Pane {
  id: string;
  cwd?: string;
  kind?: PaneKind;
  agentConfig?: AgentConfig;
  worktree?: WorktreeRef;
  respawns?: number;
}

export interface Tab {
  id: string;
  title: string;
  color: TabColor;
  mode: TabMode;
  layoutId: string;
  panes: Pane[];
  activePaneId: string | null;
  projectId?: string;
  projectName?: string;
  launchFolder?: string;
}

export interface Preset {
  id: string;
  name: string;
  folder?: string;
  layoutId: string;
  mode: TabMode;
  agents: AgentConfig[];
}

export interface RecentWorkspace {
  folder: string;
  layoutId: string;
  mode: TabMode;
  agentCount: number;
  agents: AgentConfig[];
  openedAt: number;
  projectId?: string;
  projectName?: string;
}

export interface SessionPane {
  kind?: PaneKind;
  cwd?: string;
  agent?: { name: string; cliCommand: string };
}

export interface SessionTab {
  folder?: string;
  layoutId: string;
  mode: TabMode;
  projectId?: string;
  projectName?: string;
  title: string;
  panes: SessionPane[];
}

export interface Settings {
  themeName: string;
  shell: string;
  fontSize: number;
  fontFamily: string;
  tabSize: number;
  wordWrap: boolean;
  minimap: boolean;
  autoUpdate: boolean;
  notifications: boolean;
  notifySound: boolean;
  checkpointRestore: boolean;
}

// The one persisted record under "korvel.settings". Its keys are written in a fixed order:
// the settings up to autoUpdate, recents, presets, the three notification and checkpoint
// settings, then the saved tabs (see saveSettings in workspace/savedRecord.ts).
export interface WorkspaceSettings extends Settings {
  recents: RecentWorkspace[];
  presets: Preset[];
  lastSession: SessionTab | null;
  lastTabs: SessionTab[];
  lastActiveTab: number;
}
