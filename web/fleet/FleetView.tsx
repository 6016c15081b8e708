// The Fleet view: the agent library's roster, the task queue (the Kanban board) and the swarm,
// one tab each, every tab inside its own error boundary so that one failing tab leaves the
// header and the others usable.
import { useEffect, useState, type ComponentType } from "react";
import { KanbanSquare, Network, Users } from "lucide-react";
import { ErrorBoundary } from "../boundary/ErrorBoundary";
import type { CommandBlock } from "../records/commandBlock";
import { useAgentsStore } from "../synced/agentsStore";
import { useTasksStore } from "../synced/tasksStore";
import { FLEET_TABS, fleetTab, onFleetTab, setFleetTab, type FleetTab } from "./fleetTab";
import { AgentsLibrary } from "./AgentsLibrary";
import { ForgeSwarmView } from "./ForgeSwarmView";
import { KanbanBoard } from "./KanbanBoard";
import { useSwarmStore } from "./swarmStore";
import { queuedCount } from "./kanbanRules";

const TABS: Record<FleetTab, { label: string; icon: ComponentType<{ size?: number }> }> = {
  roster: { label: "Roster", icon: Users },
  queue: { label: "Queue", icon: KanbanSquare },
  swarm: { label: "Swarm", icon: Network },
};

function TabBody({ tab, blocksByPane }: { tab: FleetTab; blocksByPane: ReadonlyMap<string, CommandBlock[]> }) {
  switch (tab) {
    case "roster":
      return <AgentsLibrary />;
    case "queue":
      return <KanbanBoard />;
    case "swarm":
      return <ForgeSwarmView blocksByPane={blocksByPane} />;
  }
}

export function FleetView({ blocksByPane }: { blocksByPane: ReadonlyMap<string, CommandBlock[]> }) {
  const [tab, setTab] = useState<FleetTab>(fleetTab);
  useEffect(() => onFleetTab(setTab), []);
  const roster = useAgentsStore((state) => state.agents.length);
  const queued = useTasksStore((state) => queuedCount(state.tasks));
  const swarm = useSwarmStore((state) => state.agents.length);
  const goal = useSwarmStore((state) => state.goal);
  const counts: Record<FleetTab, number> = { roster, queue: queued, swarm };

  return (
    <div data-fleet-view className="flex h-full min-h-0 flex-col">
      <div
        role="tablist"
        aria-label="Fleet sections"
        className="flex items-center gap-1 border-b border-border px-3 py-2"
      >
        {FLEET_TABS.map((id) => {
          const { label, icon: Icon } = TABS[id];
          const selected = id === tab;
          return (
            <button
              key={id}
              type="button"
              role="tab"
              data-fleet-tab={id}
              aria-selected={selected}
              aria-label={label}
              title={label}
              onClick={() => setFleetTab(id)}
              className={`qx-press flex items-center gap-1.5 rounded-md px-3 py-1 text-xs ${
                selected ? "bg-raised text-text-primary" : "text-text-secondary hover:text-text-primary"
              }`}
            >
              <Icon size={13} />
              {label}
              {counts[id] > 0 ? (
                <span
                  data-fleet-count
                  className="rounded-full bg-base px-1.5 text-[10px] leading-4 text-text-secondary"
                >
                  {counts[id]}
                </span>
              ) : null}
            </button>
          );
        })}
        {goal ? (
          <span data-fleet-goal className="ml-3 min-w-0 flex-1 truncate text-xs text-text-secondary" title={goal}>
            {`Goal: ${goal}`}
          </span>
        ) : null}
      </div>
      <div role="tabpanel" aria-label={tab} className="relative min-h-0 flex-1">
        <ErrorBoundary key={tab} variant="panel" label={tab}>
          <TabBody tab={tab} blocksByPane={blocksByPane} />
        </ErrorBoundary>
      </div>
    </div>
  );
}
