// A task's dialog: its instructions, knowledge, status and agent, and the launch of an agent on
// it in a free terminal pane or in a git worktree of its own.
import { useEffect, useState, type ReactNode } from "react";
import { GitBranch, Trash2, X } from "lucide-react";
import { errorMessage } from "../bridge/errorMessage";
import { SelectField } from "../forms/SelectField";
import { loadGit } from "../git/load";
import { useAgentsStore, visibleAgents } from "../synced/agentsStore";
import { useTasksStore, type Task } from "../synced/tasksStore";
import { NO_FREE_PANE } from "../workspace/placement";
import { useWorkspaceStore } from "../workspace/store";
import {
  COLUMNS,
  TASK_KNOWLEDGE_MAX,
  changesOf,
  draftOf,
  hasRoomForAgent,
  isUnsaved,
  launchConfig,
  launchFolder,
  slugSource,
  type TaskDraft,
} from "./kanbanRules";
import type { TaskStatus } from "../cloud/cloudClient";

export const NO_FOLDER_TEXT = "Open a folder first — a worktree needs a git repository.";
export const NOT_A_REPO_TEXT = "The current folder is not a git repository.";
const NEEDS_INSTRUCTIONS = "Type instructions first";

const FIELD_CLASS =
  "w-full resize-none rounded border border-border bg-base p-2 text-xs text-text-primary outline-none focus:border-accent-orange";
const BUTTON_CLASS =
  "qx-press flex items-center gap-1 rounded-md border px-3 py-1 text-xs disabled:cursor-not-allowed disabled:opacity-40";

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-1 flex-col gap-1">
      <span className="text-[10px] uppercase tracking-wider text-text-dim">{label}</span>
      {children}
    </label>
  );
}

export function KanbanTaskDialog({ task, onClose }: { task: Task; onClose(): void }) {
  const [draft, setDraft] = useState<TaskDraft>(() => draftOf(task));
  const [armed, setArmed] = useState(false);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const projectId = useTasksStore((state) => state.projectId);
  const allAgents = useAgentsStore((state) => state.agents);
  const agents = visibleAgents(allAgents, projectId);
  const unsaved = isUnsaved(task, draft);
  const blank = draft.instructions.trim() === "";

  const change = (fields: Partial<TaskDraft>) => setDraft((current) => ({ ...current, ...fields }));

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !unsaved) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [unsaved, onClose]);

  const save = (status: TaskStatus = draft.status) => {
    useTasksStore.getState().updateTask(task.id, changesOf(draft, status));
  };
  const config = () =>
    launchConfig(
      draft,
      agents.find((agent) => agent.id === draft.agentId),
    );

  const sendToTerminal = () => {
    const workspace = useWorkspaceStore.getState();
    if (!hasRoomForAgent(workspace.activeTab())) {
      setError(NO_FREE_PANE);
      return;
    }
    const before = workspace.activePaneId();
    workspace.launchAgentPane(config(), launchFolder(workspace.activeTab()));
    if (useWorkspaceStore.getState().activePaneId() === before) {
      setError(NO_FREE_PANE);
      return;
    }
    save("in-progress");
    onClose();
  };

  const isolatedWorktree = async () => {
    const workspace = useWorkspaceStore.getState();
    const folder = launchFolder(workspace.activeTab());
    if (folder === undefined) {
      setError(NO_FOLDER_TEXT);
      return;
    }
    setCreating(true);
    setError(null);
    try {
      const git = await loadGit();
      if (!(await git.isGitRepo(folder))) {
        setError(NOT_A_REPO_TEXT);
        return;
      }
      // Checked before the worktree is made, which a launch without room would remove again.
      if (!hasRoomForAgent(useWorkspaceStore.getState().activeTab())) {
        setError(NO_FREE_PANE);
        return;
      }
      const branch = git.resolveBranchName(git.WORKTREE_BRANCH_TEMPLATE, {
        taskSlug: slugSource(draft, task.id),
        taskId: task.id,
      });
      await workspace.launchAgentInWorktree(config(), folder, branch);
      save("in-progress");
      onClose();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setCreating(false);
    }
  };

  const remove = () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    useTasksStore.getState().deleteTask(task.id);
    onClose();
  };

  return (
    <div
      data-task-dialog={task.id}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !unsaved) onClose();
      }}
    >
      <div
        role="dialog"
        aria-label="Task"
        className="qx-pop-in flex w-[min(640px,94vw)] flex-col gap-3 rounded-lg border border-border bg-surface p-4 shadow-xl"
      >
        <div className="flex items-center">
          <div className="text-sm font-medium text-text-primary">Task</div>
          <button
            type="button"
            aria-label="Close"
            title="Close"
            onClick={onClose}
            className="ml-auto flex h-6 w-6 items-center justify-center rounded text-text-secondary hover:bg-raised hover:text-text-primary"
          >
            <X size={14} />
          </button>
        </div>
        <Field label="Instructions">
          <textarea
            data-field="instructions"
            autoFocus
            rows={3}
            value={draft.instructions}
            placeholder="What should the agent do?"
            onChange={(event) => change({ instructions: event.target.value })}
            className={FIELD_CLASS}
          />
        </Field>
        <Field label={`Task Knowledge (${draft.knowledge.length}/${TASK_KNOWLEDGE_MAX})`}>
          <textarea
            data-field="knowledge"
            rows={6}
            maxLength={TASK_KNOWLEDGE_MAX}
            value={draft.knowledge}
            placeholder="Context, links, prior findings the agent should know…"
            onChange={(event) => change({ knowledge: event.target.value.slice(0, TASK_KNOWLEDGE_MAX) })}
            className={FIELD_CLASS}
          />
        </Field>
        <div className="flex gap-3">
          <Field label="Status">
            <SelectField
              look={FIELD_CLASS}
              data-field="status"
              value={draft.status}
              onChange={(event) => change({ status: event.target.value as TaskStatus })}
            >
              {COLUMNS.map((column) => (
                <option key={column.status} value={column.status}>
                  {column.label}
                </option>
              ))}
            </SelectField>
          </Field>
          <Field label="Agent">
            <SelectField
              look={FIELD_CLASS}
              data-field="agent"
              value={draft.agentId}
              onChange={(event) => change({ agentId: event.target.value })}
            >
              <option value="">(default: claude)</option>
              {agents.map((agent) => (
                <option key={agent.id} value={agent.id}>
                  {agent.name}
                </option>
              ))}
            </SelectField>
          </Field>
        </div>
        {error ? (
          <div role="alert" data-task-error className="text-xs text-danger">
            {error}
          </div>
        ) : null}
        <div className="flex items-center gap-2">
          <button
            type="button"
            title={armed ? "Click again to delete this task" : "Delete this task"}
            onClick={remove}
            className={`${BUTTON_CLASS} border-danger/50 text-danger hover:bg-danger/10`}
          >
            <Trash2 size={12} /> {armed ? "Delete for good?" : "Delete"}
          </button>
          <button
            type="button"
            disabled={creating || blank}
            title={
              blank
                ? NEEDS_INSTRUCTIONS
                : "Create a dedicated git branch + worktree and run the agent there (safe parallel runs)"
            }
            onClick={() => void isolatedWorktree()}
            className={`${BUTTON_CLASS} ml-auto border-border text-text-primary hover:bg-raised`}
          >
            <GitBranch size={12} /> {creating ? "Creating…" : "Isolated worktree"}
          </button>
          <button
            type="button"
            disabled={blank}
            title={blank ? NEEDS_INSTRUCTIONS : undefined}
            onClick={sendToTerminal}
            className={`${BUTTON_CLASS} border-border text-text-primary hover:bg-raised`}
          >
            Send to terminal
          </button>
          <button
            type="button"
            disabled={blank}
            onClick={() => {
              save();
              onClose();
            }}
            className={`${BUTTON_CLASS} border-accent-orange bg-accent-orange text-on-accent`}
          >
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
