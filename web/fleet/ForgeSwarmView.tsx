// The Forge Swarm view: the goal, the roles assembled into agents, their launch into the active
// tab's panes all at once, the last post of the swarm's mailbox and the task pipeline.
import { useMemo, useState } from "react";
import { Plus, Rocket, X } from "lucide-react";
import orbitsUrl from "../art/orbits.svg";
import { AccentArtwork } from "../art/AccentArtwork";
import type { CommandBlock } from "../records/commandBlock";
import { useWorkspaceStore } from "../workspace/store";
import { launchSwarm, useSwarmStore } from "./swarmStore";
import {
  SWARM_COMMAND,
  SWARM_ROLES,
  displayedState,
  runningBadge,
  type PipelineStage,
  type SwarmRole,
} from "./swarmRules";
import { useArming } from "./useArming";

const ROLE_COLOR: Record<SwarmRole, string> = {
  coordinator: "var(--qx-accent-orange)",
  builder: "var(--color-success)",
  reviewer: "var(--color-accent-red)",
  scout: "var(--color-text-secondary)",
};

const STATE_CLASS = {
  running: "border-accent-orange text-accent-orange",
  idle: "border-success text-success",
  pending: "border-border text-text-secondary",
};

const SECTION_CLASS = "text-[10px] uppercase tracking-wider text-text-dim";

function usePaneIds(): Set<string> {
  const key = useWorkspaceStore((state) =>
    state.tabs.map((tab) => tab.panes.map((pane) => pane.id).join(",")).join(";"),
  );
  return useMemo(() => new Set(key.split(/[;,]/).filter(Boolean)), [key]);
}

function StageColumn({ stage }: { stage: PipelineStage }) {
  const [draft, setDraft] = useState("");
  const done = stage.items.filter((item) => item.done).length;
  return (
    <div
      data-pipeline-stage={stage.id}
      className="flex min-w-0 flex-1 flex-col gap-1 rounded-md border border-border bg-surface p-2"
    >
      <div className="flex items-center justify-between text-xs">
        <span className="font-medium text-text-primary">{stage.label}</span>
        <span className="text-[10px] text-text-dim">{`${done}/${stage.items.length}`}</span>
      </div>
      {stage.items.map((item) => (
        <button
          key={item.id}
          type="button"
          data-pipeline-item={item.id}
          onClick={() => useSwarmStore.getState().toggleItem(stage.id, item.id)}
          className={`qx-press flex items-start gap-1 text-left text-[11px] ${item.done ? "text-success line-through" : "text-text-secondary"}`}
        >
          <span>{item.done ? "✓" : "○"}</span>
          <span className="min-w-0 break-words">{item.label}</span>
        </button>
      ))}
      <input
        value={draft}
        placeholder="Add item…"
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          const label = draft.trim();
          if (label === "") return;
          useSwarmStore.getState().addItem(stage.id, label);
          setDraft("");
        }}
        className="w-full bg-transparent text-[11px] text-text-primary outline-none placeholder:text-text-dim"
      />
    </div>
  );
}

export function ForgeSwarmView({ blocksByPane }: { blocksByPane: ReadonlyMap<string, CommandBlock[]> }) {
  const goal = useSwarmStore((state) => state.goal);
  const agents = useSwarmStore((state) => state.agents);
  const pipeline = useSwarmStore((state) => state.pipeline);
  const last = useSwarmStore((state) => state.mailbox[state.mailbox.length - 1]);
  const panes = usePaneIds();
  const { armed, arm, disarm } = useArming();

  const remove = (id: string) => {
    if (armed !== id) return arm(id);
    disarm();
    useSwarmStore.getState().removeAgent(id);
  };

  return (
    <div data-forge-swarm className="relative flex h-full min-h-0 flex-col gap-4 overflow-y-auto p-4">
      <AccentArtwork picture={orbitsUrl} opacity={0.1} position="70% center" />
      <div className="relative flex items-center gap-2">
        <h2 className="text-sm font-medium text-text-primary">Forge Swarm</h2>
        <span data-swarm-badge className="rounded-full border border-border px-2 text-[10px] text-text-secondary">
          {runningBadge(agents, panes, blocksByPane)}
        </span>
        <button
          type="button"
          data-swarm-launch
          disabled={agents.length === 0}
          onClick={launchSwarm}
          className="qx-press ml-auto flex items-center rounded-md border border-accent-orange bg-accent-orange px-3 py-1 text-xs text-on-accent disabled:cursor-not-allowed disabled:opacity-40"
        >
          <Rocket size={12} /> Launch swarm
        </button>
      </div>
      {last ? (
        <div data-swarm-last-post className="relative truncate text-xs text-text-secondary" title={last.text}>
          <span className="text-accent-orange">{last.from}</span>
          {last.to ? ` to ${last.to}` : ""}
          {`: ${last.text}`}
        </div>
      ) : null}
      <label className="relative flex flex-col gap-1">
        <span className={SECTION_CLASS}>Goal</span>
        <input
          data-swarm-goal
          value={goal}
          placeholder="What should the swarm accomplish?"
          onChange={(event) => useSwarmStore.getState().setGoal(event.target.value)}
          className="w-full rounded border border-border bg-base px-2 py-1.5 text-xs text-text-primary outline-none focus:border-accent-orange"
        />
      </label>
      <div className="relative flex flex-col gap-1">
        <span className={SECTION_CLASS}>Roles</span>
        <div className="flex flex-wrap gap-1">
          {SWARM_ROLES.map((role) => (
            <button
              key={role.role}
              type="button"
              data-swarm-role={role.role}
              onClick={() => useSwarmStore.getState().addAgent(role.role, role.name, SWARM_COMMAND, role.systemPrompt)}
              className="qx-press flex items-center rounded border border-border px-2 py-0.5 text-[11px] text-text-secondary hover:text-text-primary"
            >
              <Plus size={11} />
              {role.name}
            </button>
          ))}
        </div>
      </div>
      <div className="relative flex flex-col gap-1">
        {agents.length === 0 ? (
          <div className="rounded-md border border-dashed border-border p-3 text-center text-xs text-text-dim">
            Add roles above to assemble your swarm, then launch them all at once.
          </div>
        ) : (
          agents.map((agent) => {
            const state = displayedState(agent, panes, blocksByPane);
            const isArmed = armed === agent.id;
            const bound = agent.paneId !== undefined && panes.has(agent.paneId);
            return (
              <div
                key={agent.id}
                data-swarm-agent={agent.id}
                className="flex items-center gap-2 rounded-md border border-border bg-surface px-2 py-1.5 text-xs"
              >
                <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: ROLE_COLOR[agent.role] }} />
                <span className="text-text-primary">{agent.name}</span>
                <span className="text-text-dim">{agent.role}</span>
                <span data-swarm-state className={`rounded-full border px-1.5 text-[10px] ${STATE_CLASS[state]}`}>
                  {state}
                </span>
                <button
                  type="button"
                  data-swarm-remove
                  aria-label={isArmed ? "Confirm remove" : "Remove"}
                  title={
                    isArmed
                      ? bound
                        ? "Click again to remove. Its terminal keeps running - close that pane yourself."
                        : "Click again to remove this role."
                      : "Remove this role"
                  }
                  onClick={() => remove(agent.id)}
                  className="qx-press ml-auto rounded px-1 text-text-dim hover:text-danger"
                >
                  {isArmed ? <span className="text-[10px] text-danger">Sure?</span> : <X size={12} />}
                </button>
              </div>
            );
          })
        )}
      </div>
      <div className="relative flex flex-col gap-1">
        <span className={SECTION_CLASS}>Task pipeline</span>
        <div className="flex gap-2">
          {pipeline.map((stage) => (
            <StageColumn key={stage.id} stage={stage} />
          ))}
        </div>
      </div>
    </div>
  );
}
