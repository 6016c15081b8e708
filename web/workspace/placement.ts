// Pure changes of one tab: placing a pane, growing, shrinking and refitting the grid.
// Each answers the changed tab, or null when the tab is left as it was.
import { newPaneId } from "./ids";
import { nextLargerLayout, smallestLayoutFor } from "./layouts";
import { firstFreePaneIndex, fitPanes, newPane } from "./tabs";
import type { Layout, Pane, Tab } from "../records/workspace";

export const NO_FREE_PANE = "No free pane to launch the agent in. Close a pane or open a new tab, then try again.";

export interface Placement {
  // The pane that takes the place of a free pane (which it may copy).
  intoFree: (free: Pane) => Pane;
  // The pane that goes into the last cell when the tab grows.
  whenGrown: () => Pane;
  // The folder of the empty panes added by growing.
  folder?: string;
}

// Takes the first free pane; without one, grows to the next larger layout and fills its last
// cell. The placed pane becomes active. Null when the tab is full and nothing is free.
export function placePane(tab: Tab, placement: Placement): Tab | null {
  const free = firstFreePaneIndex(tab);
  if (free >= 0) {
    const panes = [...tab.panes];
    const placed = placement.intoFree(panes[free] as Pane);
    panes[free] = placed;
    return { ...tab, panes, activePaneId: placed.id };
  }
  const next = nextLargerLayout(tab.layoutId);
  if (!next) return null;
  const panes = fitPanes(tab.panes, next.panes, placement.folder);
  const placed = placement.whenGrown();
  panes[panes.length - 1] = placed;
  return { ...tab, layoutId: next.id, panes, activePaneId: placed.id };
}

export function replacePane(tab: Tab, paneId: string, pane: Pane): Tab | null {
  const at = tab.panes.findIndex((candidate) => candidate.id === paneId);
  if (at < 0) return null;
  const panes = [...tab.panes];
  panes[at] = pane;
  return { ...tab, panes, activePaneId: pane.id };
}

// Refits the panes to a layout: panes past its count are dropped, missing ones added at the end.
export function refitTab(tab: Tab, layout: Layout, folder?: string): Tab {
  const panes = fitPanes(tab.panes, layout.panes, folder);
  const activeStays = panes.some((pane) => pane.id === tab.activePaneId);
  return { ...tab, layoutId: layout.id, panes, activePaneId: activeStays ? tab.activePaneId : (panes[0]?.id ?? null) };
}

export function splitTab(tab: Tab, folder?: string): Tab | null {
  const next = nextLargerLayout(tab.layoutId);
  if (!next) return null;
  const panes = fitPanes(tab.panes, next.panes, folder);
  return { ...tab, layoutId: next.id, panes, activePaneId: panes[panes.length - 1]?.id ?? null };
}

// Removes a pane and shrinks to the smallest layout that holds the rest, without padding.
export function closePane(tab: Tab, paneId: string): Tab | null {
  if (!tab.panes.some((pane) => pane.id === paneId)) return null;
  const panes = tab.panes.filter((pane) => pane.id !== paneId);
  if (panes.length === 0) {
    const fresh = newPane();
    return { ...tab, layoutId: "single", panes: [fresh], activePaneId: fresh.id };
  }
  const activePaneId = tab.activePaneId === paneId ? (panes[0] as Pane).id : tab.activePaneId;
  return { ...tab, layoutId: smallestLayoutFor(panes.length).id, panes, activePaneId };
}

// A new id restarts the pane's terminal; the count says how often that happened.
export function respawnInTab(tab: Tab, paneId: string): { tab: Tab; newId: string } | null {
  const at = tab.panes.findIndex((pane) => pane.id === paneId);
  if (at < 0) return null;
  const old = tab.panes[at] as Pane;
  const respawned: Pane = { ...old, id: newPaneId(), respawns: (old.respawns ?? 0) + 1 };
  const panes = [...tab.panes];
  panes[at] = respawned;
  const activePaneId = tab.activePaneId === paneId ? respawned.id : tab.activePaneId;
  return { tab: { ...tab, panes, activePaneId }, newId: respawned.id };
}
