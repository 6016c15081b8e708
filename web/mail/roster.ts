// The mail roster: every terminal pane with an agent in it, in tab and pane order, with its mail
// handle. Handles are computed afresh every time, so they move when a pane before one with the
// same base comes or goes.

import { useMemo, useSyncExternalStore } from "react";
import { agentHandles } from "../agents/mailHandles";
import { TAB_COLOR_CSS } from "../records/tabColors";
import type { Tab } from "../records/workspace";
import { useWorkspaceStore } from "../workspace/store";
import { livenessVersion, onLivenessChange, paneLiveness, rosterHome } from "./liveness";
import type { MailAgent } from "./types";

function withoutTrailingSeparators(folder: string): string {
  return folder.replace(/(?<=.)[\\/]+$/, "");
}

export function rosterOf(tabs: readonly Tab[]): MailAgent[] {
  const home = rosterHome();
  const found: Omit<MailAgent, "handle">[] = [];
  for (const tab of tabs) {
    for (const pane of tab.panes) {
      if ((pane.kind ?? "terminal") !== "terminal") continue;
      const liveness = paneLiveness(pane.id);
      const name = pane.agentConfig?.name || liveness?.name;
      if (!name) continue;
      const folder = pane.cwd || home;
      found.push({
        paneId: pane.id,
        tabId: tab.id,
        name,
        ...(folder !== undefined ? { cwd: withoutTrailingSeparators(folder) } : {}),
        live: liveness?.live ?? false,
        color: TAB_COLOR_CSS[tab.color],
      });
    }
  }
  const handles = agentHandles(found.map((agent) => agent.name));
  return found.map((agent, index) => ({ ...agent, handle: handles[index]! }));
}

export function mailRoster(): MailAgent[] {
  return rosterOf(useWorkspaceStore.getState().tabs);
}

// What of the tabs the roster reads: a change elsewhere in a tab computes nothing anew.
function rosterKey(tabs: readonly Tab[]): string {
  return JSON.stringify(
    tabs.map((tab) => [
      tab.id,
      tab.color,
      tab.panes.map((pane) => [pane.id, pane.agentConfig?.name ?? "", pane.kind ?? "", pane.cwd ?? ""]),
    ]),
  );
}

export function useMailAgents(): MailAgent[] {
  const key = useWorkspaceStore((state) => rosterKey(state.tabs));
  const version = useSyncExternalStore(onLivenessChange, livenessVersion);
  // The key and version say when to read the store again; the roster itself comes from it.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => mailRoster(), [key, version]);
}
