// What the frame mounts or calls but other features provide: the terminal pane and its focus
// registry, the agent notifications, the mail roster, checkpoints, sign-in, and the content of
// panels and views. Each feature fills its part with `provideFrameParts` when its module loads
// (before the root renders); until then the frame shows an empty state or does nothing.
import type { ComponentType } from "react";
import type { CommandBlock } from "../records/commandBlock";
import type { AgentConfig, Pane } from "../records/workspace";

export interface TerminalPaneProps {
  paneId: string;
  cwd?: string;
  agentConfig?: AgentConfig;
  respawns: number;
  // The pane is the tab's active pane and shows its terminal.
  active: boolean;
  // The grid is in the foreground and the pane shows its terminal.
  foreground: boolean;
  onFocus(): void;
  onBlocksChange(blocks: CommandBlock[]): void;
}

export interface ThreadPaneProps {
  getAssistantContext?: () => AssistantContext;
}

export interface AssistantContext {
  terminalOutput: string;
}

export interface MailRoster {
  // The pane's mail handle, when the pane is in the roster.
  handleOf(paneId: string): string | null;
  // Notes addressed to the handle that wait ("held" or "paused").
  waitingFor(handle: string): number;
  // Whether the roster holds an agent other than this pane.
  hasOtherAgents(paneId: string): boolean;
}

export interface PaneMenuActions {
  tabId: string;
  pane: Pane;
  blocks: CommandBlock[];
  working: boolean;
  anchor: { left: number; bottom: number };
  onClose(): void;
}

export interface FrameParts {
  TerminalPane: ComponentType<TerminalPaneProps> | null;
  focusPaneTerminal(paneId: string): void;
  recordInputEvent(kind: string): void;

  notifyAgentState(tabId: string, paneId: string, blocks: CommandBlock[]): void;
  updateAgentLiveness(paneId: string, blocks: CommandBlock[]): void;
  pruneAgentLiveness(paneIds: ReadonlySet<string>): void;
  pruneNotifyState(paneIds: ReadonlySet<string>): void;
  useMailService(): void;
  useMailRoster(): MailRoster;
  maybeSnapshot(paneId: string, worktreePath: string, blocks: CommandBlock[]): void;

  loadAuthToken(): Promise<unknown>;
  getAuthToken(): string | null;
  onAuthTokenChange(listener: () => void): () => void;
  registerSignInLinks(): void;

  // Panel and view content; null shows the frame's empty state.
  BrowserPreview: ComponentType | null;
  AssistantPanel: ComponentType<ThreadPaneProps> | null;
  PromptsPanel: ComponentType | null;
  MemoryGraph: ComponentType | null;
  HouseModelChat: ComponentType | null;
  FileTree: ComponentType | null;
  EditorTabs: ComponentType | null;
  FleetView: ComponentType<{ blocksByPane: ReadonlyMap<string, CommandBlock[]> }> | null;
  setFleetTab(tab: string): void;
  MailView: ComponentType | null;
  WorktreesPanel: ComponentType | null;
  HandoffDialog: ComponentType<PaneMenuActions> | null;
  MailComposer: ComponentType<PaneMenuActions> | null;
  WorkspaceWizard: ComponentType<{ onCancel(): void }> | null;
  SettingsDialog: ComponentType<{ onClose(): void }> | null;
  UpdateBanner: ComponentType | null;
  VoiceWidget: ComponentType | null;
}

const NO_ROSTER: MailRoster = { handleOf: () => null, waitingFor: () => 0, hasOtherAgents: () => false };
const nothing = () => {};

const parts: FrameParts = {
  TerminalPane: null,
  focusPaneTerminal: nothing,
  recordInputEvent: nothing,
  notifyAgentState: nothing,
  updateAgentLiveness: nothing,
  pruneAgentLiveness: nothing,
  pruneNotifyState: nothing,
  useMailService: nothing,
  useMailRoster: () => NO_ROSTER,
  maybeSnapshot: nothing,
  loadAuthToken: () => Promise.resolve(),
  getAuthToken: () => null,
  onAuthTokenChange: () => nothing,
  registerSignInLinks: nothing,
  BrowserPreview: null,
  AssistantPanel: null,
  PromptsPanel: null,
  MemoryGraph: null,
  HouseModelChat: null,
  FileTree: null,
  EditorTabs: null,
  FleetView: null,
  setFleetTab: nothing,
  MailView: null,
  WorktreesPanel: null,
  HandoffDialog: null,
  MailComposer: null,
  WorkspaceWizard: null,
  SettingsDialog: null,
  UpdateBanner: null,
  VoiceWidget: null,
};

export function provideFrameParts(provided: Partial<FrameParts>): void {
  Object.assign(parts, provided);
}

export function frameParts(): Readonly<FrameParts> {
  return parts;
}
