// Which finished command earns a checkpoint, and what the checkpoint is called.
import type { CommandBlock } from "../records/commandBlock";

const LABEL_MAX = 60;
const LABEL_KEPT = 57;

/**
 * The newest finished block when it has a command and has not been taken yet. Finished blocks
 * without a command (Enter at the prompt) are passed over; older commands that finished in the
 * same stretch are never taken, only the newest.
 */
export function pendingCheckpointBlock(
  blocks: readonly CommandBlock[],
  done: ReadonlySet<string>,
): CommandBlock | null {
  for (let i = blocks.length - 1; i >= 0; i--) {
    const block = blocks[i] as CommandBlock;
    if (block.state !== "done") continue;
    if (done.has(block.id)) return null;
    if (block.command.trim() !== "") return block;
  }
  return null;
}

export function checkpointLabel(block: Pick<CommandBlock, "command" | "exitCode">): string {
  const command = block.command.trim().replace(/\s+/g, " ");
  const label = command.length > LABEL_MAX ? `${command.slice(0, LABEL_KEPT)}…` : command;
  return block.exitCode !== null && block.exitCode !== 0 ? `${label} (exit ${block.exitCode})` : label;
}
