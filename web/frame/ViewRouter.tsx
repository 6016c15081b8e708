import { GitFork, Mail, Network } from "lucide-react";
import type { CommandBlock } from "../records/commandBlock";
import { frameParts } from "../seams";
import { EmptyState } from "../art/EmptyState";
import { ErrorBoundary } from "../boundary/ErrorBoundary";

export type FullView = "fleet" | "mail" | "worktrees";

export const VIEW_LABELS: Readonly<Record<FullView, string>> = { fleet: "Fleet", mail: "Mail", worktrees: "Worktrees" };

function ViewContent({ view, blocksByPane }: { view: FullView; blocksByPane: ReadonlyMap<string, CommandBlock[]> }) {
  const { FleetView, MailView, WorktreesPanel } = frameParts();
  switch (view) {
    case "fleet":
      return FleetView ? (
        <FleetView blocksByPane={blocksByPane} />
      ) : (
        <EmptyState
          icon={Network}
          title="No agents in the fleet"
          hint="Agents you launch, their swarm and the task board show here."
        />
      );
    case "mail":
      return MailView ? (
        <MailView />
      ) : (
        <EmptyState icon={Mail} title="No mail yet" hint="Notes between agents and you show here." />
      );
    case "worktrees":
      return WorktreesPanel ? (
        <WorktreesPanel />
      ) : (
        <EmptyState
          icon={GitFork}
          title="No worktrees"
          hint="Agents working in their own git worktrees show here, with their changes."
        />
      );
  }
}

export function ViewRouter({
  view,
  blocksByPane,
}: {
  view: FullView;
  blocksByPane: ReadonlyMap<string, CommandBlock[]>;
}) {
  return (
    <div data-full-view={view} className="qx-fade-in absolute inset-0 z-10 bg-base/95">
      <ErrorBoundary key={view} variant="panel" label={VIEW_LABELS[view]}>
        <ViewContent view={view} blocksByPane={blocksByPane} />
      </ErrorBoundary>
    </div>
  );
}
