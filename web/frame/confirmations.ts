// The questions that guard unsaved editor tabs and running agents, and their wording.

export interface CloseRequest {
  preventDefault(): void;
}

export interface UnsavedOps {
  dirtyNames(): string[];
  confirm(message: string): Promise<boolean>;
}

export interface CloseOps extends UnsavedOps {
  // Asks the window to close again; the second request passes because the state is confirmed.
  closeWindow(): Promise<unknown> | void;
}

export interface CloseState {
  confirmed: boolean;
}

export async function confirmUnsavedBeforeClose(
  request: CloseRequest,
  ops: CloseOps,
  state: CloseState,
): Promise<void> {
  if (state.confirmed) return;
  const names = ops.dirtyNames();
  if (names.length === 0) return;
  request.preventDefault();
  const yes = await ops.confirm(`Unsaved changes in ${names.join(", ")}. Close without saving?`);
  if (!yes) return;
  state.confirmed = true;
  await ops.closeWindow();
}

export async function confirmUnsavedBeforeUpdate(ops: UnsavedOps): Promise<boolean> {
  const names = ops.dirtyNames();
  if (names.length === 0) return true;
  return ops.confirm(
    `Unsaved changes in ${names.join(", ")}. The app closes to install the update. Continue without saving?`,
  );
}

export interface EditorTabLike {
  path: string;
  content: string;
  savedContent: string;
}

// Each dirty tab by the last segment of its path (the whole path when that segment is empty).
export function dirtyTabNames(tabs: readonly EditorTabLike[]): string[] {
  return tabs.filter((tab) => tab.content !== tab.savedContent).map((tab) => tab.path.split(/[/\\]/).pop() || tab.path);
}

function agentsAre(count: number): string {
  return count > 1 ? `${count} agents are` : `${count} agent is`;
}

export function goingHomeQuestion(count: number): string {
  return `${agentsAre(count)} still running. Going home closes the workspace, stops ${count > 1 ? "them" : "it"} and discards the output. Close anyway?`;
}

export function closingTabQuestion(count: number): string {
  return `${agentsAre(count)} still running in this tab. Closing it stops ${count > 1 ? "them" : "it"} and discards the output. Close anyway?`;
}

export function closingTabCommandsQuestion(count: number): string {
  const are = count > 1 ? `${count} commands are` : `${count} command is`;
  return `${are} still running in this tab. Closing it stops ${count > 1 ? "them" : "it"} and discards the output. Close anyway?`;
}

export function layoutChangeQuestion(count: number): string {
  return `This layout has fewer panes. ${count} ${count > 1 ? "agents" : "agent"} would be closed and ${count > 1 ? "their" : "its"} output discarded. Continue?`;
}

export const CLOSING_WORKING_PANE_QUESTION =
  "This pane is still working. Closing it stops the command and discards its output. Close anyway?";

export function waitingMailTitle(count: number): string {
  return `${count} ${count > 1 ? "notes" : "note"} waiting to be delivered. See Mail.`;
}
