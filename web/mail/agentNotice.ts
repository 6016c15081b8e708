// Which desktop notification a change of an agent pane's command blocks calls for: its newest
// block has started waiting for the user, or a long run of an agent has ended. Pure: the pane's
// state before the change is kept by the caller, as plain values, because the tracker updates
// the record of the open block in place.

import type { CommandBlock } from "../records/commandBlock";

export const FINISHED_NOTIFY_MIN_MS = 30_000;

export interface PaneNotifyState {
  /** The pane's newest block, or null while it has none. */
  blockId: string | null;
  awaiting: boolean;
  running: boolean;
}

export type AgentNotice = "needs-input" | "finished";

export function paneNotifyState(newest: CommandBlock | undefined): PaneNotifyState {
  return {
    blockId: newest?.id ?? null,
    awaiting: newest?.awaitingInput === true,
    running: newest?.state === "running",
  };
}

/**
 * The notice that the pane's newest block calls for, given the pane's state before the change;
 * `agentPane` says whether the pane was launched for an agent.
 */
export function agentNotice(before: PaneNotifyState, newest: CommandBlock, agentPane: boolean): AgentNotice | null {
  if (newest.awaitingInput === true && !before.awaiting) return "needs-input";
  const ranOut = newest.id === before.blockId && before.running && newest.state !== "running";
  if (!ranOut || !agentPane || newest.endedAt === null) return null;
  return newest.endedAt - newest.startedAt >= FINISHED_NOTIFY_MIN_MS ? "finished" : null;
}
