// What binding a tab to a cloud project asks of the synced stores and the cloud client.
import { loadPageApi } from "./pageApi";
import type { ProjectStores } from "../workspace/links";
import { useAgentsStore } from "./agentsStore";
import { useTasksStore } from "./tasksStore";

export const projectStores: ProjectStores = {
  listProjectIds: async () => (await (await loadPageApi()).listProjects()).map((project) => project.id),
  setTaskProject: (projectId) => useTasksStore.getState().setProject(projectId),
  pullTasks: () => useTasksStore.getState().pullFromPlatform(),
  pullAgents: (projectId) => useAgentsStore.getState().pullFromPlatform(projectId),
};
