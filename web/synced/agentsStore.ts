// The agent library's definitions of the current cloud project, kept locally first and synced
// in the background. The command line that starts an agent stays on this machine.
import { create, type StoreApi, type UseBoundStore } from "zustand";
import { NotConnectedError, type PlatformApi, type RemoteAgent } from "../cloud/cloudClient";
import { isRecord, readPersisted, storageKey, writePersisted } from "../storage/persistence";
import { createIdMaker } from "../workspace/ids";
import { loadPageApi } from "./pageApi";
import { createSyncEngine, isLocalIdOf, ofProject, storedIds, storedRecords, type SyncKind } from "./syncEngine";

export interface AgentDefinition {
  id: string;
  remoteId?: string;
  name: string;
  cliCommand: string;
  systemPrompt: string;
  projectId?: string;
}

export type AgentFields = Pick<AgentDefinition, "name" | "cliCommand" | "systemPrompt">;

export const AGENTS_KEY = storageKey("agents");
const DEFAULT_CLI_COMMAND = "claude";

interface StoredAgents {
  agents: AgentDefinition[];
  dirty: string[];
  tombstoned: string[];
}

const EMPTY: StoredAgents = { agents: [], dirty: [], tombstoned: [] };

export function readStoredAgents(value: unknown): StoredAgents | null {
  // The older form was the bare list.
  if (Array.isArray(value)) return { agents: storedRecords<AgentDefinition>(value), dirty: [], tombstoned: [] };
  if (!isRecord(value) || !Array.isArray(value.agents)) return null;
  return {
    agents: storedRecords<AgentDefinition>(value.agents),
    dirty: storedIds(value.dirty),
    tombstoned: storedIds(value.tombstoned).filter((id) => !isLocalIdOf("agent", id)),
  };
}

const agentKind: SyncKind<AgentDefinition, RemoteAgent> = {
  fields: (agent) => ({ name: agent.name, systemPrompt: agent.systemPrompt }),
  canCreate: () => true,
  create: (api, projectId, agent) => api.createAgent(projectId, agent.name, agent.systemPrompt),
  createdFields: (sent) => sent,
  remoteFields: (remote) => ({ name: remote.name, systemPrompt: remote.systemPrompt }),
  update: (api, remoteId, fields) =>
    api.updateAgent(remoteId, { name: fields.name, systemPrompt: fields.systemPrompt }),
  remove: (api, remoteId) => api.deleteAgent(remoteId),
  list: (api, projectId) => api.listAgents(projectId),
  merge(local, remote, projectId) {
    return {
      id: local?.id ?? remote.id,
      remoteId: remote.id,
      name: remote.name,
      cliCommand: local?.cliCommand ?? DEFAULT_CLI_COMMAND,
      systemPrompt: remote.systemPrompt,
      projectId,
    };
  },
  // The library keeps the order the user built; records new to it follow.
  order(next, old) {
    const position = new Map(old.map((agent, index) => [agent.id, index]));
    const at = (agent: AgentDefinition, index: number) => position.get(agent.id) ?? old.length + index;
    return next
      .map((agent, index) => ({ agent, key: at(agent, index) }))
      .sort((a, b) => a.key - b.key)
      .map(({ agent }) => agent);
  },
};

export interface AgentsState {
  agents: AgentDefinition[];
  addAgent(fields: AgentFields): AgentDefinition;
  updateAgent(id: string, changes: Partial<AgentFields>): void;
  deleteAgent(id: string): void;
  pullFromPlatform(projectId: string): Promise<void>;
  /** The dirty and tombstone sets and a wait for every outstanding push; for tests. */
  syncSets(): { dirty: string[]; tombstoned: string[] };
  settled(): Promise<void>;
}

export interface AgentsStoreParts {
  loadApi(): Promise<PlatformApi>;
  warn(message: string, error: unknown): void;
}

export type AgentsStore = UseBoundStore<StoreApi<AgentsState>>;

const newAgentId = createIdMaker("agent");

export function createAgentsStore(parts: AgentsStoreParts): AgentsStore {
  const stored = readPersisted(AGENTS_KEY, readStoredAgents, EMPTY);
  // Set only by a pull: new definitions and their pushes go to the project pulled last.
  let currentProject: string | null = null;
  return create<AgentsState>()((set, get) => {
    const engine = createSyncEngine<AgentDefinition, RemoteAgent>({
      kind: agentKind,
      loadApi: parts.loadApi,
      records: () => get().agents,
      setRecords: (agents) => set({ agents }),
      persist: () =>
        writePersisted(AGENTS_KEY, { agents: get().agents, dirty: engine.dirty(), tombstoned: engine.tombstoned() }),
      defaultProject: () => currentProject,
      dirty: stored.dirty,
      tombstoned: stored.tombstoned,
      gone: (agent) => parts.warn("An agent definition changed here was deleted on the service:", agent.name),
    });

    return {
      agents: stored.agents,
      addAgent(fields) {
        const agent: AgentDefinition = {
          id: newAgentId(),
          name: fields.name,
          cliCommand: fields.cliCommand,
          systemPrompt: fields.systemPrompt,
        };
        if (currentProject !== null) agent.projectId = currentProject;
        engine.add(agent);
        return agent;
      },
      updateAgent: (id, changes) => engine.update(id, changes),
      deleteAgent: (id) => engine.remove(id),
      async pullFromPlatform(projectId) {
        currentProject = projectId;
        try {
          await engine.pull(projectId);
        } catch (error) {
          if (!(error instanceof NotConnectedError)) parts.warn("Agent pull failed:", error);
        }
      },
      syncSets: () => ({ dirty: engine.dirty(), tombstoned: engine.tombstoned() }),
      settled: () => engine.settled(),
    };
  });
}

/** The definitions of the project and those of none; without a project, only the latter. */
export function visibleAgents(agents: readonly AgentDefinition[], projectId: string | null): AgentDefinition[] {
  return ofProject(agents, projectId);
}

export const useAgentsStore = createAgentsStore({
  loadApi: loadPageApi,
  warn: (message, error) => console.warn(message, error),
});
