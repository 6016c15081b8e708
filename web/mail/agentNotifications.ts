// Desktop notifications of agents in terminal panes: a question waiting for the user, and a
// long run that ended. Fed with every change of a pane's blocks; the state of each pane lives
// as long as the page, and is forgotten when the pane goes.

import type { CommandBlock } from "../records/commandBlock";
import { useWorkspaceStore } from "../workspace/store";
import { agentNotice, paneNotifyState, type PaneNotifyState } from "./agentNotice";
import { notificationSound, notifyDesktop } from "./notifications";

const states = new Map<string, PaneNotifyState>();

function windowFocused(): boolean {
  return typeof document !== "undefined" && document.hasFocus();
}

function platformSound(): string {
  return notificationSound(typeof navigator !== "undefined" ? navigator.userAgent : "");
}

export function notifyAgentState(tabId: string, paneId: string, blocks: readonly CommandBlock[]): void {
  const before = states.get(paneId);
  const newest = blocks.at(-1);
  states.set(paneId, paneNotifyState(newest));
  if (!before || !newest) return;

  const workspace = useWorkspaceStore.getState();
  if (!workspace.notifications) return;
  // The user is looking at this very pane.
  if (windowFocused() && workspace.activeTabId === tabId && workspace.activePaneId() === paneId) return;

  const tab = workspace.tabs.find((candidate) => candidate.id === tabId);
  const pane = tab?.panes.find((candidate) => candidate.id === paneId);
  const notice = agentNotice(before, newest, pane?.agentConfig !== undefined);
  if (!notice) return;
  const name = pane?.agentConfig?.name || "A terminal";
  const title = notice === "needs-input" ? `${name} needs your input` : `${name} finished`;
  void notifyDesktop(title, tab?.title || "Korvel", workspace.notifySound ? platformSound() : undefined);
}

export function pruneNotifyState(paneIds: ReadonlySet<string>): void {
  for (const id of [...states.keys()]) if (!paneIds.has(id)) states.delete(id);
}
