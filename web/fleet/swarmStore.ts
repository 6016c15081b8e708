// The swarm store: the goal, the agents assembled for it, the task pipeline and the swarm's
// mailbox. Kept under "korvel.swarm", written after every change; survives restarts.
import { create } from "zustand";
import { agentHandles } from "../agents/mailHandles";
import { readPersisted, storageKey, writePersisted } from "../storage/persistence";
import { createIdCounter, createIdMaker } from "../workspace/ids";
import { setPaneRenamedHandler } from "../workspace/links";
import { useWorkspaceStore } from "../workspace/store";
import { launchFolder } from "./kanbanRules";
import {
  defaultSwarm,
  dispatchedText,
  goalPrompt,
  lastPosts,
  noRoomText,
  readSwarmRecord,
  teamMailLine,
  type SwarmAgent,
  type SwarmTeammate,
  type SwarmRecord,
  type SwarmRole,
} from "./swarmRules";

const SWARM_KEY = storageKey("swarm");
export const SWARM_SENDER = "Korvel";

// Swarm agents and pipeline items share one counter.
const counter = createIdCounter();
const newSwarmId = createIdMaker("swarm", counter);
const newItemId = createIdMaker("item", counter);

export interface SwarmStore extends SwarmRecord {
  setGoal(goal: string): void;
  addAgent(role: SwarmRole, name: string, cliCommand: string, systemPrompt: string): void;
  updateAgent(id: string, fields: Partial<Omit<SwarmAgent, "id">>): void;
  removeAgent(id: string): void;
  renamePane(oldId: string, newId: string): void;
  addItem(stageId: string, label: string): void;
  toggleItem(stageId: string, itemId: string): void;
  post(from: string, to: string, text: string): void;
}

export const useSwarmStore = create<SwarmStore>()((set, get) => {
  const change = (fields: Partial<SwarmRecord>) => {
    set(fields);
    const { goal, agents, pipeline, mailbox } = get();
    writePersisted(SWARM_KEY, { goal, agents, pipeline, mailbox });
  };
  const mapStage = (
    stageId: string,
    map: (stage: SwarmRecord["pipeline"][number]) => SwarmRecord["pipeline"][number],
  ) => change({ pipeline: get().pipeline.map((stage) => (stage.id === stageId ? map(stage) : stage)) });
  return {
    ...readPersisted(SWARM_KEY, readSwarmRecord, defaultSwarm()),
    setGoal: (goal) => change({ goal }),
    addAgent: (role, name, cliCommand, systemPrompt) =>
      change({
        agents: [...get().agents, { id: newSwarmId(), role, name, cliCommand, systemPrompt, status: "pending" }],
      }),
    updateAgent: (id, fields) =>
      change({ agents: get().agents.map((agent) => (agent.id === id ? { ...agent, ...fields } : agent)) }),
    removeAgent: (id) => change({ agents: get().agents.filter((agent) => agent.id !== id) }),
    renamePane: (oldId, newId) =>
      change({ agents: get().agents.map((agent) => (agent.paneId === oldId ? { ...agent, paneId: newId } : agent)) }),
    addItem: (stageId, label) =>
      mapStage(stageId, (stage) => ({ ...stage, items: [...stage.items, { id: newItemId(), label, done: false }] })),
    toggleItem: (stageId, itemId) =>
      mapStage(stageId, (stage) => ({
        ...stage,
        items: stage.items.map((item) => (item.id === itemId ? { ...item, done: !item.done } : item)),
      })),
    post: (from, to, text) => {
      const { mailbox } = get();
      const n = (mailbox[mailbox.length - 1]?.n ?? 0) + 1;
      change({ mailbox: lastPosts([...mailbox, { from, to, text, n, at: Date.now() }]) });
    },
  };
});

setPaneRenamedHandler((oldId, newId) => useSwarmStore.getState().renamePane(oldId, newId));

/** Every pane id of every tab: a swarm agent is bound only while its pane is among them. */
export function livePaneIds(): Set<string> {
  return new Set(useWorkspaceStore.getState().tabs.flatMap((tab) => tab.panes.map((pane) => pane.id)));
}

/**
 * Puts every swarm agent without a pane into a free pane of the active tab, in list order; an
 * agent that finds no room is reported in the mailbox and left as it was.
 */
export function launchSwarm(): void {
  const swarm = useSwarmStore.getState();
  const panes = livePaneIds();
  const firstPrompt = goalPrompt(swarm.goal);
  for (const agent of swarm.agents) {
    if (agent.paneId !== undefined && panes.has(agent.paneId)) continue;
    const workspace = useWorkspaceStore.getState();
    const before = workspace.activePaneId();
    workspace.launchAgentPane(
      {
        name: agent.name,
        cliCommand: agent.cliCommand,
        systemPrompt: agent.systemPrompt,
        ...(firstPrompt !== undefined ? { initialPrompt: firstPrompt } : {}),
      },
      launchFolder(workspace.activeTab()),
    );
    const after = useWorkspaceStore.getState().activePaneId();
    if (after === null || after === before) {
      swarm.post(SWARM_SENDER, agent.name, noRoomText(agent.name));
      continue;
    }
    swarm.updateAgent(agent.id, { paneId: after, status: "running" });
    swarm.post(SWARM_SENDER, agent.name, dispatchedText(agent.role, agent.name));
  }
  tellTeamTheirHandles();
}

/**
 * Adds each swarm agent's handle and its teammates' to the prompt its pane starts it with. The
 * handles are those the mail roster gives the agent panes in tab and pane order, known only once
 * every agent has its pane; the panes' terminals start after this, from the updated prompts.
 */
function tellTeamTheirHandles(): void {
  const byPane = new Map(
    useSwarmStore
      .getState()
      .agents.filter((agent) => agent.paneId !== undefined)
      .map((agent) => [agent.paneId!, agent]),
  );
  const workspace = useWorkspaceStore.getState();
  const agentPanes = workspace.tabs.flatMap((tab) =>
    tab.panes.filter((pane) => (pane.kind ?? "terminal") === "terminal" && pane.agentConfig?.name),
  );
  const handles = agentHandles(agentPanes.map((pane) => pane.agentConfig!.name));
  const team: SwarmTeammate[] = agentPanes.flatMap((pane, index) =>
    byPane.has(pane.id) ? [{ paneId: pane.id, name: pane.agentConfig!.name, handle: handles[index]! }] : [],
  );
  if (team.length === 0) return;
  useWorkspaceStore.setState({
    tabs: workspace.tabs.map((tab) => ({
      ...tab,
      panes: tab.panes.map((pane) => {
        const member = team.find((m) => m.paneId === pane.id);
        const agent = byPane.get(pane.id);
        if (!member || !agent || !pane.agentConfig) return pane;
        return {
          ...pane,
          agentConfig: { ...pane.agentConfig, systemPrompt: agent.systemPrompt + teamMailLine(member, team) },
        };
      }),
    })),
  });
}
