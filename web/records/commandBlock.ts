// The records a pane's command blocks are made of. Plain data: the tracker keeps updating the
// record of the open block in place, and every snapshot shares these records.

export interface TelemetryStep {
  label: string;
  toolUses?: number;
  /** The amount with its blanks removed, such as "12.3k". */
  tokens?: string;
}

export interface BlockTelemetry {
  shellCommands?: number;
  steps: TelemetryStep[];
  autoMode?: true;
  background?: number;
  working: boolean;
}

export type BlockState = "running" | "done";

export interface CommandBlock {
  id: string;
  command: string;
  /** Output with escape sequences and carriage returns removed; only the newest part is kept. */
  output: string;
  /** Output as received, escape sequences kept; only the newest part is kept. */
  rawOutput: string;
  state: BlockState;
  exitCode: number | null;
  startedAt: number;
  endedAt: number | null;
  telemetry: BlockTelemetry | null;
  /** Newest local web address seen in the output; kept after the output holding it is trimmed. */
  previewUrl?: string;
  /** The running block's output ends in a question to the user. */
  awaitingInput?: boolean;
  /** The command switched to the alternate screen; what it drew there is not in the output. */
  fullScreen?: boolean;
  /** The output outgrew its limit: its beginning was dropped and only the newest part is kept. */
  outputCut?: boolean;
}

export interface BlockSnapshot {
  blocks: CommandBlock[];
}

export const MAX_BLOCKS_PER_PANE = 500;
export const MAX_BLOCK_OUTPUT_CHARS = 200_000;
/**
 * What the ended blocks of a pane keep of their output and raw output together, in characters.
 * Beyond it the oldest ended blocks keep only their last `CUT_BLOCK_OUTPUT_CHARS` of each (their
 * `outputCut` says so): a pane's 500 blocks of 200,000 characters twice could hold hundreds of
 * megabytes for the life of the pane.
 */
export const MAX_PANE_OUTPUT_CHARS = 2_000_000;
export const CUT_BLOCK_OUTPUT_CHARS = 1_000;
export const BLOCK_FOLD_LINES = 20;
