// Reading the saved record back at start: settings by their setters' rules, recents and
// presets with their entries checked, and the saved tabs rebuilt with new ids.
import { newPresetId } from "./ids";
import { isLayoutId, layoutById } from "./layouts";
import { asArray, isRecord } from "../storage/persistence";
import { restoreSettings, type Platform } from "./settings";
import { makeTab, newPane, optional, panesForLayout } from "./tabs";
import type {
  AgentConfig,
  Pane,
  PaneKind,
  Preset,
  RecentWorkspace,
  Settings,
  Tab,
  TabMode,
} from "../records/workspace";

const PANE_KINDS: readonly PaneKind[] = ["terminal", "browser", "thread"];

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function modeOf(value: unknown): TabMode {
  return value === "swarm" ? "swarm" : "space";
}

function records(value: unknown): Record<string, unknown>[] {
  return (asArray(value) ?? []).filter(isRecord);
}

function restoreAgent(value: unknown): AgentConfig | null {
  if (!isRecord(value) || typeof value.name !== "string" || typeof value.cliCommand !== "string") return null;
  return {
    name: value.name,
    cliCommand: value.cliCommand,
    ...optional("oneShot", typeof value.oneShot === "boolean" ? value.oneShot : undefined),
    ...optional("initialPrompt", text(value.initialPrompt)),
    ...optional("systemPrompt", text(value.systemPrompt)),
  };
}

// Blank preset slots stay, so each agent keeps its pane position.
function restoreAgents(value: unknown): AgentConfig[] {
  return (asArray(value) ?? []).map((entry) => restoreAgent(entry) ?? { name: "", cliCommand: "" });
}

function restoreRecent(entry: Record<string, unknown>): RecentWorkspace {
  return {
    folder: text(entry.folder) ?? "",
    layoutId: isLayoutId(entry.layoutId) ? entry.layoutId : "single",
    mode: modeOf(entry.mode),
    agentCount: typeof entry.agentCount === "number" && Number.isFinite(entry.agentCount) ? entry.agentCount : 0,
    agents: restoreAgents(entry.agents),
    openedAt: typeof entry.openedAt === "number" && Number.isFinite(entry.openedAt) ? entry.openedAt : 0,
    ...optional("projectId", text(entry.projectId)),
    ...optional("projectName", text(entry.projectName)),
  };
}

function restorePreset(entry: Record<string, unknown>): Preset {
  return {
    id: text(entry.id) ?? newPresetId(),
    name: text(entry.name) ?? "",
    ...optional("folder", text(entry.folder)),
    layoutId: isLayoutId(entry.layoutId) ? entry.layoutId : "single",
    mode: modeOf(entry.mode),
    agents: restoreAgents(entry.agents),
  };
}

function restorePanes(entry: Record<string, unknown>, layoutId: string): Pane[] {
  const folder = text(entry.folder);
  const saved = asArray(entry.panes);
  if (!saved || saved.length === 0) return panesForLayout(layoutById(layoutId), folder);
  return saved.map((value) => {
    const pane = isRecord(value) ? value : {};
    const restored = newPane(text(pane.cwd) ?? folder);
    if (PANE_KINDS.includes(pane.kind as PaneKind)) restored.kind = pane.kind as PaneKind;
    const agent = isRecord(pane.agent) ? pane.agent : undefined;
    if (agent && typeof agent.name === "string" && typeof agent.cliCommand === "string" && agent.cliCommand.trim()) {
      restored.agentConfig = { name: agent.name, cliCommand: agent.cliCommand, oneShot: false };
    }
    return restored;
  });
}

// A saved tab whose layout is unknown is dropped; a restored tab is orange, unbound, and has
// no launch folder, whatever it had before.
function restoreTab(entry: unknown): Tab | null {
  if (!isRecord(entry) || !isLayoutId(entry.layoutId)) return null;
  return makeTab({
    title: text(entry.title),
    mode: modeOf(entry.mode),
    layoutId: entry.layoutId,
    panes: restorePanes(entry, entry.layoutId),
  });
}

export interface RestoredWorkspace {
  settings: Settings;
  recents: RecentWorkspace[];
  presets: Preset[];
  lastSession: Record<string, unknown> | null;
  tabs: Tab[];
  activeIndex: number;
  // Whether any saved tab came back (the workspace view opens) or the store starts fresh.
  restored: boolean;
  // The project named by the saved record of the tab that became active.
  activeProjectId?: string;
}

export function restoreWorkspace(saved: Record<string, unknown>, platform?: Platform): RestoredWorkspace {
  const lastSession = isRecord(saved.lastSession) ? saved.lastSession : null;
  const sources: Record<string, unknown>[] = [];
  const tabs: Tab[] = [];
  for (const entry of records(saved.lastTabs)) {
    const tab = restoreTab(entry);
    if (tab) {
      tabs.push(tab);
      sources.push(entry);
    }
  }
  if (tabs.length === 0 && lastSession) {
    const tab = restoreTab(lastSession);
    if (tab) {
      tabs.push(tab);
      sources.push(lastSession);
    }
  }
  const restored = tabs.length > 0;
  if (!restored) tabs.push(makeTab());
  const wanted =
    typeof saved.lastActiveTab === "number" && Number.isFinite(saved.lastActiveTab) ? saved.lastActiveTab : 0;
  const activeIndex = Math.min(tabs.length - 1, Math.max(0, Math.trunc(wanted)));
  const activeProjectId = restored ? text(sources[activeIndex]?.projectId) : undefined;
  return {
    settings: restoreSettings(saved, platform),
    recents: records(saved.recents).map(restoreRecent),
    presets: records(saved.presets).map(restorePreset),
    lastSession,
    tabs,
    activeIndex,
    restored,
    ...optional("activeProjectId", activeProjectId),
  };
}
