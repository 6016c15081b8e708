// A pane's blocks condensed into what the chrome, notifications and confirmations act on.

import type { BlockSnapshot, CommandBlock } from "../../records/commandBlock";

export interface BlocksSummary {
  working: boolean;
  autoMode: boolean;
  needsInput: boolean;
  previewUrl?: string;
}

function isEmptyRunningBlock(block: CommandBlock): boolean {
  return block.state === "running" && !block.command.trim() && !block.output.trim();
}

export function summarizeBlocks(snapshot: BlockSnapshot): BlocksSummary {
  const { blocks } = snapshot;
  const last = blocks[blocks.length - 1];
  const summary: BlocksSummary = {
    working:
      last !== undefined &&
      !isEmptyRunningBlock(last) &&
      (last.state === "running" || last.telemetry?.working === true),
    autoMode: last?.telemetry?.autoMode === true,
    needsInput: last?.awaitingInput === true,
  };
  for (let i = blocks.length - 1; i >= 0; i--) {
    const url = blocks[i]?.previewUrl;
    if (url) {
      summary.previewUrl = url;
      break;
    }
  }
  return summary;
}

export function isPaneWorking(blocks: CommandBlock[]): boolean {
  return summarizeBlocks({ blocks }).working;
}
