// The Kanban board's rules over plain task records: its columns, the dialog's draft and when it
// is unsaved, what closing a dialog deletes, and what an agent launched on a task is given.
import type { TaskStatus } from "../cloud/cloudClient";
import type { AgentConfig, Tab } from "../records/workspace";
import { placePane } from "../workspace/placement";

/** The fields of a task the board reads. */
export interface BoardTask {
  id: string;
  remoteId?: string;
  instructions: string;
  taskKnowledge?: string;
  status: TaskStatus;
  agentId?: string;
}

export interface Column {
  status: TaskStatus;
  label: string;
  /** The theme variable of the column's accent. */
  accent: string;
}

export const COLUMNS: readonly Column[] = [
  { status: "todo", label: "Todo", accent: "--qx-text-2" },
  { status: "in-progress", label: "In Progress", accent: "--qx-accent-orange" },
  { status: "in-review", label: "In Review", accent: "--qx-accent-red" },
  { status: "complete", label: "Complete", accent: "--qx-success" },
  { status: "cancelled", label: "Cancelled", accent: "--qx-text-3" },
];

export const TASK_KNOWLEDGE_MAX = 50_000;
/** A press that moves less than this is a click, not a drag. */
export const DRAG_START_DISTANCE_PX = 4;
const SLUG_SOURCE_CHARS = 40;
const DEFAULT_AGENT: Pick<AgentConfig, "name" | "cliCommand"> = { name: "Task", cliCommand: "claude" };

/** The first four columns always, "Cancelled" only while a shown task is cancelled. */
export function shownColumns(tasks: readonly BoardTask[]): Column[] {
  const cancelled = tasks.some((task) => task.status === "cancelled");
  return COLUMNS.filter((column) => column.status !== "cancelled" || cancelled);
}

/** Tasks the Fleet view's Queue counts: neither complete nor cancelled. */
export function queuedCount(tasks: readonly BoardTask[]): number {
  return tasks.filter((task) => task.status !== "complete" && task.status !== "cancelled").length;
}

export interface TaskDraft {
  instructions: string;
  knowledge: string;
  status: TaskStatus;
  agentId: string;
}

export function draftOf(task: BoardTask): TaskDraft {
  return {
    instructions: task.instructions,
    knowledge: task.taskKnowledge ?? "",
    status: task.status,
    agentId: task.agentId ?? "",
  };
}

export function isUnsaved(task: BoardTask, draft: TaskDraft): boolean {
  const saved = draftOf(task);
  return (
    saved.instructions !== draft.instructions ||
    saved.knowledge !== draft.knowledge ||
    saved.status !== draft.status ||
    saved.agentId !== draft.agentId
  );
}

/** The changes a save writes: knowledge and agent absent when empty. */
export function changesOf(draft: TaskDraft, status: TaskStatus = draft.status) {
  return {
    instructions: draft.instructions,
    taskKnowledge: draft.knowledge === "" ? undefined : draft.knowledge,
    status,
    agentId: draft.agentId === "" ? undefined : draft.agentId,
  };
}

/**
 * Whether closing a task's dialog deletes the task: only the blank one just added with the plus
 * button, before the service has it. A blank task that came from the service is someone's.
 */
export function deletesOnClose(task: BoardTask | undefined, justAddedId: string | null): boolean {
  return (
    task !== undefined &&
    task.id === justAddedId &&
    task.remoteId === undefined &&
    task.instructions.trim() === "" &&
    (task.taskKnowledge ?? "") === ""
  );
}

/** The first message of an agent launched on a task: instructions and knowledge, one empty line apart. */
export function firstPrompt(draft: TaskDraft): string {
  return [draft.instructions, draft.knowledge].filter((part) => part.trim() !== "").join("\n\n");
}

export interface LaunchAgent {
  name: string;
  cliCommand: string;
  systemPrompt: string;
}

export function launchConfig(draft: TaskDraft, agent: LaunchAgent | undefined): AgentConfig {
  const config: AgentConfig = agent ? { name: agent.name, cliCommand: agent.cliCommand } : { ...DEFAULT_AGENT };
  const prompt = firstPrompt(draft);
  if (prompt !== "") config.initialPrompt = prompt;
  if (agent && agent.systemPrompt !== "") config.systemPrompt = agent.systemPrompt;
  return config;
}

/** The working folder of the first pane of the tab that has one. */
export function launchFolder(tab: Pick<Tab, "panes">): string | undefined {
  return tab.panes.find((pane) => pane.cwd)?.cwd;
}

/**
 * Whether an agent launched into the tab finds a pane: a free one, or one made by growing the
 * grid. A launch without one would still show the pane grid, hiding the dialog that says why.
 */
export function hasRoomForAgent(tab: Tab): boolean {
  return placePane(tab, { intoFree: (pane) => pane, whenGrown: () => ({ id: "" }) }) !== null;
}

/** What the worktree's branch name is made from: the instructions' start, else the task's id. */
export function slugSource(draft: TaskDraft, taskId: string): string {
  return draft.instructions === "" ? taskId : draft.instructions.slice(0, SLUG_SOURCE_CHARS);
}
