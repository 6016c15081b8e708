// The agents library: the agent definitions of the current project (and those of no project)
// as cards, with the editor beside them for a new definition or the one picked.
import { useState, type KeyboardEvent } from "react";
import { Bot, Pencil, Plus, Trash2, UserRoundPen } from "lucide-react";
import chalkboardUrl from "../art/chalkboard.svg";
import { AccentArtwork } from "../art/AccentArtwork";
import { EmptyState } from "../art/EmptyState";
import { useAgentsStore, visibleAgents, type AgentDefinition, type AgentFields } from "../synced/agentsStore";
import { useTasksStore } from "../synced/tasksStore";
import { AgentEditor } from "./AgentEditor";
import { useArming } from "./useArming";

const CARD_DELAY_STEP_MS = 35;
const CARD_DELAY_MAX_MS = 210;

type Editing = { kind: "new" } | { kind: "edit"; id: string } | null;

interface CardProps {
  agent: AgentDefinition;
  index: number;
  armed: boolean;
  onOpen(): void;
  onDelete(): void;
}

function AgentCard({ agent, index, armed, onOpen, onDelete }: CardProps) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    onOpen();
  };
  return (
    <div
      role="button"
      tabIndex={0}
      aria-label={`Edit ${agent.name}`}
      data-agent-card={agent.id}
      onClick={onOpen}
      onKeyDown={onKeyDown}
      className="qx-rise-in group relative rounded-md border border-border bg-surface p-2 text-left outline-none hover:border-border-active focus-visible:border-accent-orange"
      style={{ animationDelay: `${Math.min(index * CARD_DELAY_STEP_MS, CARD_DELAY_MAX_MS)}ms` }}
    >
      <div className="flex items-center gap-1.5 pr-14 text-xs font-medium text-text-primary">
        <Bot size={12} className="shrink-0 text-accent-orange" />
        <span className="truncate">{agent.name}</span>
      </div>
      <div className="mt-1 line-clamp-2 text-[11px] text-text-secondary">{agent.systemPrompt}</div>
      <span className="mt-1 inline-block rounded bg-base px-1.5 font-mono text-[10px] text-text-dim">
        {agent.cliCommand}
      </span>
      <div
        className={`absolute right-1.5 top-1.5 items-center gap-1 ${armed ? "flex" : "hidden group-hover:flex group-focus-within:flex"}`}
        onClick={(event) => event.stopPropagation()}
      >
        <button
          type="button"
          aria-label="Edit"
          title="Edit"
          onClick={onOpen}
          className="qx-press rounded p-1 text-text-dim hover:text-text-primary"
        >
          <Pencil size={11} />
        </button>
        {armed ? (
          <button
            type="button"
            data-agent-delete
            aria-label="Confirm delete"
            onClick={onDelete}
            className="qx-press rounded bg-danger px-1.5 py-0.5 text-[10px] text-white"
          >
            Delete?
          </button>
        ) : (
          <button
            type="button"
            data-agent-delete
            aria-label="Delete"
            title="Delete"
            onClick={onDelete}
            className="qx-press rounded p-1 text-text-dim hover:text-danger"
          >
            <Trash2 size={11} />
          </button>
        )}
      </div>
    </div>
  );
}

export function AgentsLibrary() {
  const all = useAgentsStore((state) => state.agents);
  const projectId = useTasksStore((state) => state.projectId);
  const agents = visibleAgents(all, projectId);
  const [editing, setEditing] = useState<Editing>(null);
  const { armed, arm, disarm } = useArming();
  const edited = editing?.kind === "edit" ? all.find((agent) => agent.id === editing.id) : undefined;

  const remove = (id: string) => {
    if (armed !== id) return arm(id);
    disarm();
    useAgentsStore.getState().deleteAgent(id);
    if (editing?.kind === "edit" && editing.id === id) setEditing(null);
  };
  const save = (fields: AgentFields) => {
    if (editing?.kind === "edit") useAgentsStore.getState().updateAgent(editing.id, fields);
    else useAgentsStore.getState().addAgent(fields);
    setEditing(null);
  };

  return (
    <div data-agents-library className="relative flex h-full min-h-0">
      <AccentArtwork picture={chalkboardUrl} opacity={0.06} />
      <div className="relative flex w-72 shrink-0 flex-col border-r border-border">
        <div className="flex items-center justify-between px-3 py-2">
          <span className="text-xs font-medium text-text-primary">Agents</span>
          <button
            type="button"
            data-agent-new
            onClick={() => setEditing({ kind: "new" })}
            className="qx-press flex items-center rounded-md border border-border px-2 py-0.5 text-xs text-text-secondary hover:text-text-primary"
          >
            <Plus size={12} /> New
          </button>
        </div>
        <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-3 pb-3">
          {agents.length === 0 ? (
            <EmptyState
              icon={Bot}
              title="No agents yet"
              hint="Create one to launch it in a pane with its own system prompt."
            />
          ) : (
            agents.map((agent, index) => (
              <AgentCard
                key={agent.id}
                agent={agent}
                index={index}
                armed={armed === agent.id}
                onOpen={() => setEditing({ kind: "edit", id: agent.id })}
                onDelete={() => remove(agent.id)}
              />
            ))
          )}
        </div>
      </div>
      <div className="relative min-h-0 flex-1">
        {editing === null || (editing.kind === "edit" && !edited) ? (
          <EmptyState
            icon={UserRoundPen}
            title="No agent selected"
            hint="Pick an agent from the list to edit it, or create a new one to launch in a pane with its own system prompt."
          />
        ) : (
          <AgentEditor
            key={editing.kind === "edit" ? editing.id : "new"}
            initial={edited}
            onCancel={() => setEditing(null)}
            onSave={save}
          />
        )}
      </div>
    </div>
  );
}
