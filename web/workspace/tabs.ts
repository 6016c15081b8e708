// Building tabs and panes, and describing a tab for the saved session.
import { newPaneId, newTabId } from "./ids";
import { DEFAULT_LAYOUT_ID, layoutById } from "./layouts";
import type { AgentConfig, Layout, Pane, SessionPane, SessionTab, Tab, TabColor } from "../records/workspace";

const TAB_COLORS: readonly TabColor[] = ["orange", "red", "green", "blue", "purple", "gray"];

// A new tab takes the colour at (number of tabs before it) modulo the number of colours.
export function tabColorAt(position: number): TabColor {
  return TAB_COLORS[position % TAB_COLORS.length] as TabColor;
}

// A field for a record whose absent fields are left out rather than set to undefined.
export function optional<K extends string, V>(key: K, value: V | undefined): { [P in K]?: V } {
  return (value === undefined ? {} : { [key]: value }) as { [P in K]?: V };
}

export function hasCommand(agent: AgentConfig | undefined): agent is AgentConfig {
  return agent !== undefined && typeof agent.cliCommand === "string" && agent.cliCommand.trim() !== "";
}

export function newPane(folder?: string, agentConfig?: AgentConfig): Pane {
  return {
    id: newPaneId(),
    ...optional("cwd", folder),
    ...optional("agentConfig", agentConfig),
  };
}

// The first count panes, then new panes in the folder while the list is shorter.
export function fitPanes(panes: readonly Pane[], count: number, folder?: string): Pane[] {
  const fitted = panes.slice(0, count);
  while (fitted.length < count) fitted.push(newPane(folder));
  return fitted;
}

// One new pane per cell, each taking the agent of its position when that has a command.
export function panesForLayout(layout: Layout, folder?: string, agents: readonly AgentConfig[] = []): Pane[] {
  return Array.from({ length: layout.panes }, (_, position) => {
    const agent = agents[position];
    return newPane(folder, hasCommand(agent) ? agent : undefined);
  });
}

export function makeTab(fields: Partial<Omit<Tab, "id">> = {}): Tab {
  const layoutId = fields.layoutId ?? DEFAULT_LAYOUT_ID;
  const panes = fields.panes ?? panesForLayout(layoutById(layoutId));
  return {
    id: newTabId(),
    title: fields.title ?? "Workspace",
    color: fields.color ?? "orange",
    mode: fields.mode ?? "space",
    layoutId,
    panes,
    activePaneId: fields.activePaneId ?? panes[0]?.id ?? null,
    ...optional("projectId", fields.projectId),
    ...optional("projectName", fields.projectName),
    ...optional("launchFolder", fields.launchFolder),
  };
}

// The folder new panes of a tab start in: its launch folder, else its first pane's folder.
export function tabFolder(tab: Tab): string | undefined {
  return tab.launchFolder ?? tab.panes.find((pane) => pane.cwd !== undefined)?.cwd;
}

// A pane placement may take: no agent, a terminal, and not the active pane.
function isFreePane(tab: Tab, pane: Pane): boolean {
  return !pane.agentConfig && (pane.kind ?? "terminal") === "terminal" && pane.id !== tab.activePaneId;
}

export function firstFreePaneIndex(tab: Tab): number {
  return tab.panes.findIndex((pane) => isFreePane(tab, pane));
}

function describePane(pane: Pane): SessionPane {
  // Only agents explicitly marked as not one-shot come back after a restart; prompts never do.
  const agent = pane.agentConfig;
  const keepAgent = agent !== undefined && agent.oneShot === false && hasCommand(agent);
  return {
    ...optional("kind", pane.kind),
    ...optional("cwd", pane.cwd),
    ...(keepAgent ? { agent: { name: agent.name, cliCommand: agent.cliCommand } } : {}),
  };
}

export function describeTab(tab: Tab): SessionTab {
  const folder = tabFolder(tab);
  return {
    ...optional("folder", folder),
    layoutId: tab.layoutId,
    mode: tab.mode,
    ...optional("projectId", tab.projectId),
    ...optional("projectName", tab.projectName),
    title: tab.title,
    panes: tab.panes.map(describePane),
  };
}
