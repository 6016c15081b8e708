// The steps of handing a pane to a fresh agent once a tool is picked. The pane is touched only
// after the brief is saved and the line pointing to it passed the typed-line check; a failure
// before that leaves the pane, its terminal and its agent as they were.
import { errorMessage } from "../bridge/errorMessage";
import { isSafeTypedLine } from "../agents/typedText";
import type { Pane } from "../records/workspace";
import type { CliLaunch } from "../workspace/launching";
import { handoffFileName, handoffPointerLine } from "./brief";

export const HANDOFF_DELAY_MS = 1200;
const ESC = "\x1b";

export interface HandOffSteps {
  activeTabId(): string;
  save(name: string, content: string, folder?: string): Promise<{ path: string }>;
  copy(text: string): void;
  type(paneId: string, text: string): void;
  wait(ms: number): Promise<void>;
  launch(launch: CliLaunch): void;
  now(): number;
}

export interface HandOff {
  tabId: string;
  pane: Pane;
  brief: string;
  tool: { command: string; label: string };
}

/** Answers the sentence to show when the handoff stopped, or null when the pane was replaced. */
export async function handOff(steps: HandOffSteps, { tabId, pane, brief, tool }: HandOff): Promise<string | null> {
  if (steps.activeTabId() !== tabId) {
    return "This workspace is no longer in front. Nothing was changed - reopen the handoff from the pane you want to replace.";
  }
  let path: string;
  try {
    ({ path } = await steps.save(handoffFileName(steps.now(), pane.cwd), brief, pane.cwd));
  } catch (error) {
    return `The brief could not be saved (${errorMessage(error)}). Nothing was changed - copy the brief and paste it into an agent yourself.`;
  }
  const pointer = handoffPointerLine(path);
  if (!isSafeTypedLine(pointer)) {
    return `The brief was saved to ${path}, but the prompt could not be built safely. Open it in an agent yourself.`;
  }
  steps.copy(brief);
  // Escape stops the running agent's turn before its pane goes.
  steps.type(pane.id, ESC);
  await steps.wait(HANDOFF_DELAY_MS);
  steps.launch({
    cliCommand: tool.command,
    label: tool.label,
    oneShot: false,
    initialPrompt: pointer,
    ...(pane.cwd !== undefined ? { cwd: pane.cwd } : {}),
    ...(pane.worktree !== undefined ? { worktree: pane.worktree } : {}),
    replacePaneId: pane.id,
  });
  return null;
}
