// Plain rules of the pane grid, the layout picker and the pane chrome.
import { LAYOUTS, layoutById } from "../../workspace/layouts";
import type { Pane, Tab } from "../../records/workspace";
import type { CommandBlock } from "../../records/commandBlock";
import type { BlocksSummary } from "../../terminal/blocks/summarizeBlocks";
import { closingTabCommandsQuestion, closingTabQuestion } from "../confirmations";

const MOUNT_STEP_MS = 180;
const MOUNT_MAX_MS = 2600;

// Panes of the first render mount one after another, so a tab of sixteen terminals does not
// start all its shells at once; panes added later mount at once.
export function mountDelayMs(paneId: string, firstPaneIds: readonly string[] | null): number {
  const position = firstPaneIds ? firstPaneIds.indexOf(paneId) : -1;
  return position < 0 ? 0 : Math.min(position * MOUNT_STEP_MS, MOUNT_MAX_MS);
}

const MOST_PANES = Math.max(...LAYOUTS.map((layout) => layout.panes));

export function isLargestLayout(layoutId: string): boolean {
  return layoutById(layoutId).panes >= MOST_PANES;
}

// Agent panes at the positions that the new layout drops.
export function agentsDroppedBy(tab: Pick<Tab, "panes">, layoutId: string): number {
  return tab.panes.slice(layoutById(layoutId).panes).filter((pane) => pane.agentConfig !== undefined).length;
}

export function paneTitle(pane: Pane): string {
  if (pane.kind === "browser") return "Preview";
  if (pane.kind === "thread") return "Thread";
  return pane.agentConfig?.name || "Terminal";
}

export function statusText(summary: BlocksSummary): string {
  if (summary.needsInput) return "needs you";
  if (summary.working) return "working…";
  if (summary.autoMode) return "auto mode on";
  return "ready";
}

const ASSISTANT_CONTEXT_CHARS = 12_000;

// What an assistant is told of the active pane: each block as "$ command" and its output.
export function assistantContextOf(blocks: readonly CommandBlock[]): { terminalOutput: string } {
  const text = blocks.map((block) => `$ ${block.command}\n${block.output}`).join("\n\n");
  return { terminalOutput: text.slice(-ASSISTANT_CONTEXT_CHARS) };
}

export type TabDot = "red" | "orange" | "green";

// The tab chip's dot: red when an agent pane failed or waits for input, orange while one
// works, else green. Only agent panes count.
export function tabDot(
  tab: Pick<Tab, "panes">,
  blocksByPane: ReadonlyMap<string, CommandBlock[]>,
  working: (blocks: CommandBlock[]) => boolean,
): TabDot {
  let anyWorking = false;
  for (const pane of tab.panes) {
    if (!pane.agentConfig) continue;
    const blocks = blocksByPane.get(pane.id) ?? [];
    const last = blocks[blocks.length - 1];
    if (last && ((last.exitCode !== null && last.exitCode !== 0) || last.awaitingInput === true)) return "red";
    if (working(blocks)) anyWorking = true;
  }
  return anyWorking ? "orange" : "green";
}

export function workingAgentCount(
  panes: readonly Pane[],
  blocksByPane: ReadonlyMap<string, CommandBlock[]>,
  working: (blocks: CommandBlock[]) => boolean,
): number {
  return panes.filter((pane) => pane.agentConfig !== undefined && working(blocksByPane.get(pane.id) ?? [])).length;
}

/**
 * What to ask before a tab closes, or null to close it at once. Working agents are always asked
 * about. A close by Ctrl+W inside a terminal also asks about any other command still running:
 * there the key is also the shell's word erase, pressed by habit, and it would end the command
 * and its output without a word.
 */
export function closeTabQuestion(
  panes: readonly Pane[],
  blocksByPane: ReadonlyMap<string, CommandBlock[]>,
  working: (blocks: CommandBlock[]) => boolean,
  fromTerminal: boolean,
): string | null {
  const agents = workingAgentCount(panes, blocksByPane, working);
  if (agents > 0) return closingTabQuestion(agents);
  if (!fromTerminal) return null;
  const commands = panes.filter((pane) => working(blocksByPane.get(pane.id) ?? [])).length;
  return commands > 0 ? closingTabCommandsQuestion(commands) : null;
}
