// The new-workspace wizard's choices and what it launches, over plain records.
import { agentDisplayName, QUICK_PICK_COMMANDS } from "../agents/agentClis";
import type { AgentConfig, Layout, Preset, RecentWorkspace } from "../records/workspace";
import type { WorkspaceLaunch } from "../workspace/launching";
import { isLayoutId, layoutById, layoutByPaneCount } from "../workspace/layouts";

/** The terminal counts the wizard offers, in its order. */
export const WIZARD_COUNTS: readonly number[] = Object.freeze([1, 2, 4, 6, 8, 10, 12]);

export interface WizardChoice {
  folder?: string;
  count: number;
  agents: AgentConfig[];
  projectId?: string;
  projectName?: string;
}

/** How the screens change the choice: always from the choice as it is at that moment. */
export type ChoiceUpdate = (update: (current: WizardChoice) => WizardChoice) => void;

export const FIRST_CHOICE: WizardChoice = { count: 1, agents: [] };

const EMPTY_AGENT: AgentConfig = { name: "", cliCommand: "" };

export function wizardLayout(count: number): Layout {
  return layoutByPaneCount(count) ?? layoutById("single");
}

/** A count tile's caption, as in "4 terminals · 2×2". */
export function countCaption(layout: Layout): string {
  return `${layout.panes} terminal${layout.panes === 1 ? "" : "s"} · ${layout.cols}×${layout.rows}`;
}

/** A picked folder replaces the folder and leaves the workspace bound to no project. */
export function withFolder(choice: WizardChoice, folder: string): WizardChoice {
  const { projectId: _id, projectName: _name, ...rest } = choice;
  return { ...rest, folder };
}

function countOf(layoutId: string, current: number): number {
  return isLayoutId(layoutId) ? layoutById(layoutId).panes : current;
}

/** A recent gives its folder, its project, its layout's count and its agents; not its mode. */
export function withRecent(choice: WizardChoice, recent: RecentWorkspace): WizardChoice {
  const { folder: _folder, projectId: _id, projectName: _name, ...rest } = choice;
  return {
    ...rest,
    ...(recent.folder !== "" ? { folder: recent.folder } : {}),
    ...(recent.projectId !== undefined ? { projectId: recent.projectId } : {}),
    ...(recent.projectName !== undefined ? { projectName: recent.projectName } : {}),
    count: countOf(recent.layoutId, choice.count),
    agents: [...(recent.agents ?? [])],
  };
}

/** A preset gives its folder when it has one, its layout's count and its agents; the project stays. */
export function withPreset(choice: WizardChoice, preset: Preset): WizardChoice {
  return {
    ...choice,
    ...(preset.folder ? { folder: preset.folder } : {}),
    count: countOf(preset.layoutId, choice.count),
    agents: [...preset.agents],
  };
}

/**
 * The agents after an edit of the card at `index`: one per pane of the layout, the edited one
 * merged with the change, the others as they were or empty.
 */
export function editAgents(
  agents: readonly AgentConfig[],
  paneCount: number,
  index: number,
  change: Partial<AgentConfig>,
): AgentConfig[] {
  return Array.from({ length: paneCount }, (_, position) => {
    const agent = agents[position] ?? EMPTY_AGENT;
    return position === index ? { ...agent, ...change } : { ...agent };
  });
}

const PICK_NAMES = QUICK_PICK_COMMANDS.map(agentDisplayName);

/** A quick pick sets the command; it names the agent unless the user typed a name of their own. */
export function quickPick(agent: AgentConfig | undefined, command: string): Partial<AgentConfig> {
  const name = agent?.name ?? "";
  return {
    cliCommand: command,
    ...(name === "" || PICK_NAMES.includes(name) ? { name: agentDisplayName(command) } : {}),
  };
}

/**
 * What the wizard hands to the store. The agents go only from the agents step, and only those
 * of shown cards: entries left over from a larger count are not launched.
 */
export function wizardLaunch(choice: WizardChoice, withAgents: boolean): WorkspaceLaunch {
  const layout = wizardLayout(choice.count);
  return {
    ...(choice.folder !== undefined ? { folder: choice.folder } : {}),
    layoutId: layout.id,
    mode: "space",
    ...(withAgents ? { agents: choice.agents.slice(0, layout.panes) } : {}),
    ...(choice.projectId !== undefined ? { projectId: choice.projectId } : {}),
    ...(choice.projectName !== undefined ? { projectName: choice.projectName } : {}),
  };
}
