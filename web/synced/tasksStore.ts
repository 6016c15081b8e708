// The Kanban tasks of the bound cloud project, kept locally first and synced in the background.
import { create, type StoreApi, type UseBoundStore } from "zustand";
import { NotConnectedError, type PlatformApi, type RemoteTask, type TaskStatus } from "../cloud/cloudClient";
import { isRecord, readPersisted, storageKey, writePersisted } from "../storage/persistence";
import { createIdMaker } from "../workspace/ids";
import { loadPageApi } from "./pageApi";
import { createSyncEngine, isLocalIdOf, ofProject, storedIds, storedRecords, type SyncKind } from "./syncEngine";

export type { TaskStatus };

export interface Task {
  id: string;
  remoteId?: string;
  instructions: string;
  taskKnowledge?: string;
  status: TaskStatus;
  agentId?: string;
  createdAt: number;
  projectId?: string;
}

export const TASKS_KEY = storageKey("tasks");
export const NOT_CONNECTED_TEXT = "Not connected. Sign in from Settings to sync.";
const NOTICE_CHARS = 80;

/** What the board says of a task changed here that the service had deleted meanwhile. */
export function goneNotice(task: Pick<Task, "instructions">): string {
  const text = task.instructions.replace(/\s+/g, " ").trim();
  const shown = text.length > NOTICE_CHARS ? `${text.slice(0, NOTICE_CHARS)}…` : text;
  return `A task you changed here was deleted on the service, so it left the board: “${shown}”. Your change was not saved there.`;
}

interface StoredTasks {
  tasks: Task[];
  projectId: string | null;
  dirty: string[];
  tombstoned: string[];
}

const EMPTY: StoredTasks = { tasks: [], projectId: null, dirty: [], tombstoned: [] };

export function readStoredTasks(value: unknown): StoredTasks | null {
  if (!isRecord(value) || !Array.isArray(value.tasks)) return null;
  return {
    tasks: storedRecords<Task>(value.tasks),
    projectId: typeof value.projectId === "string" ? value.projectId : null,
    dirty: storedIds(value.dirty),
    // Nothing is being created at a page load: a local id left here has nothing to delete.
    tombstoned: storedIds(value.tombstoned).filter((id) => !isLocalIdOf("task", id)),
  };
}

const taskKind: SyncKind<Task, RemoteTask> = {
  fields: (task) => ({ instructions: task.instructions, taskKnowledge: task.taskKnowledge ?? "", status: task.status }),
  canCreate: (task) => task.instructions.trim() !== "",
  create: (api, projectId, task) => api.createTask(projectId, task.instructions, task.taskKnowledge),
  createdFields: (sent) => ({ ...sent, status: "todo" }),
  remoteFields: (remote) => ({
    instructions: remote.instructions,
    taskKnowledge: remote.taskKnowledge ?? "",
    status: remote.status,
  }),
  update: (api, remoteId, fields) =>
    api.updateTask(remoteId, {
      instructions: fields.instructions,
      taskKnowledge: fields.taskKnowledge,
      status: fields.status as TaskStatus,
    }),
  remove: (api, remoteId) => api.deleteTask(remoteId),
  list: (api, projectId) => api.listTasks(projectId),
  merge(local, remote, projectId) {
    const remoteTime = Date.parse(remote.createdAt);
    const task: Task = {
      id: local?.id ?? remote.id,
      remoteId: remote.id,
      instructions: remote.instructions,
      status: remote.status,
      createdAt: local?.createdAt ?? (Number.isNaN(remoteTime) ? Date.now() : remoteTime),
      projectId,
    };
    if (remote.taskKnowledge !== undefined) task.taskKnowledge = remote.taskKnowledge;
    if (local?.agentId !== undefined) task.agentId = local.agentId;
    return task;
  },
  order: (next) => [...next].sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)),
};

export interface TasksState {
  tasks: Task[];
  projectId: string | null;
  syncing: boolean;
  syncError: string | null;
  /** The last task changed here that the service had deleted meanwhile, dropped from the list; or null. */
  goneTask: Task | null;
  /** Adds the dropped task again as a new task, with its local changes, and sends its creation. */
  restoreGoneTask(): void;
  dismissGoneTask(): void;
  addTask(instructions: string, status?: TaskStatus): Task;
  updateTask(id: string, changes: Partial<Omit<Task, "id">>): void;
  moveTask(id: string, status: TaskStatus): void;
  deleteTask(id: string): void;
  setProject(projectId: string | null): void;
  pullFromPlatform(): Promise<void>;
  /** The dirty and tombstone sets and a wait for every outstanding push; for tests. */
  syncSets(): { dirty: string[]; tombstoned: string[] };
  settled(): Promise<void>;
}

export interface TasksStoreParts {
  loadApi(): Promise<PlatformApi>;
  warn(message: string, error: unknown): void;
}

export type TasksStore = UseBoundStore<StoreApi<TasksState>>;

const newTaskId = createIdMaker("task");

export function createTasksStore(parts: TasksStoreParts): TasksStore {
  const stored = readPersisted(TASKS_KEY, readStoredTasks, EMPTY);
  let pullsRunning = 0;
  return create<TasksState>()((set, get) => {
    const persist = () =>
      writePersisted(TASKS_KEY, {
        tasks: get().tasks,
        projectId: get().projectId,
        dirty: engine.dirty(),
        tombstoned: engine.tombstoned(),
      });
    const engine = createSyncEngine<Task, RemoteTask>({
      kind: taskKind,
      loadApi: parts.loadApi,
      records: () => get().tasks,
      setRecords: (tasks) => set({ tasks }),
      persist,
      defaultProject: () => get().projectId,
      dirty: stored.dirty,
      tombstoned: stored.tombstoned,
      gone: (task) => set({ goneTask: task }),
    });

    return {
      tasks: stored.tasks,
      projectId: stored.projectId,
      syncing: false,
      syncError: null,
      goneTask: null,
      restoreGoneTask() {
        const gone = get().goneTask;
        if (!gone) return;
        set({ goneTask: null });
        const { remoteId: _remoteId, ...fields } = gone;
        engine.add({ ...fields, id: newTaskId() });
      },
      dismissGoneTask: () => set({ goneTask: null }),
      addTask(instructions, status = "todo") {
        const task: Task = { id: newTaskId(), instructions, status, createdAt: Date.now() };
        const projectId = get().projectId;
        if (projectId !== null) task.projectId = projectId;
        engine.add(task);
        return task;
      },
      updateTask: (id, changes) => engine.update(id, changes),
      moveTask: (id, status) => engine.update(id, { status }),
      deleteTask: (id) => engine.remove(id),
      setProject(projectId) {
        set({ projectId });
        persist();
      },
      async pullFromPlatform() {
        const projectId = get().projectId;
        if (projectId === null) return;
        pullsRunning += 1;
        set({ syncing: true, syncError: null });
        try {
          await engine.pull(projectId);
        } catch (error) {
          if (error instanceof NotConnectedError) {
            set({ syncError: NOT_CONNECTED_TEXT });
          } else {
            set({ syncError: `Sync failed: ${error instanceof Error ? error.message : String(error)}` });
            parts.warn("Task pull failed:", error);
          }
        } finally {
          // Pulls overlap (the board's and the tab's binding): syncing lasts until the last ends.
          pullsRunning -= 1;
          if (pullsRunning === 0) set({ syncing: false });
        }
      },
      syncSets: () => ({ dirty: engine.dirty(), tombstoned: engine.tombstoned() }),
      settled: () => engine.settled(),
    };
  });
}

/** The tasks a view shows: those of the project and those of none; without one, only the latter. */
export function visibleTasks({ tasks, projectId }: { tasks: readonly Task[]; projectId: string | null }): Task[] {
  return ofProject(tasks, projectId);
}

export const useTasksStore = createTasksStore({
  loadApi: loadPageApi,
  warn: (message, error) => console.warn(message, error),
});
