// The Fleet view's selected tab: one value for the whole page, which every mounted Fleet view
// follows, so that the frame can open the view on a tab of its choice.
export type FleetTab = "roster" | "queue" | "swarm";

export const FLEET_TABS: readonly FleetTab[] = ["roster", "queue", "swarm"];

let current: FleetTab = "roster";
const listeners = new Set<(tab: FleetTab) => void>();

export const fleetTab = (): FleetTab => current;

export function setFleetTab(tab: string): void {
  if (!FLEET_TABS.includes(tab as FleetTab)) return;
  current = tab as FleetTab;
  for (const listener of [...listeners]) listener(current);
}

export function onFleetTab(listener: (tab: FleetTab) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
