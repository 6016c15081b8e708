// The swarm store: the goal, the agents assembled for it, the task pipeline and the swarm's
// mailbox. Kept under "korvel.swarm", written after every change; survives restarts.
import { create } from "zustand";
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
  type SwarmAgent,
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
}
