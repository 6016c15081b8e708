// What a command-block card shows, worked out without React.

import { BLOCK_FOLD_LINES, type BlockTelemetry, type CommandBlock } from "../../records/commandBlock";
import { formatDuration } from "./formatDuration";

export type BlockStatus = "running" | "succeeded" | "unknown" | "failed";

export function blockStatus(block: CommandBlock): BlockStatus {
  if (block.state === "running") return "running";
  if (block.exitCode === null) return "unknown";
  return block.exitCode === 0 ? "succeeded" : "failed";
}

export function blockDuration(block: CommandBlock): string | null {
  return block.endedAt === null ? null : formatDuration(block.endedAt - block.startedAt);
}

export function copyTooltip(command: string): string {
  return command ? "Copy command" : "No command was captured for this block";
}

export function previewTooltip(url: string): string {
  return `Open ${url} in the embedded browser`;
}

/** What a card says about output it does not show: a full-screen program, a cut beginning. */
export function outputNotes(block: CommandBlock): string[] {
  const notes: string[] = [];
  if (block.fullScreen) notes.push("Ran full-screen: what it drew on the screen is not kept as output.");
  if (block.outputCut) {
    const kept = block.output.length.toLocaleString("en-US");
    notes.push(`The beginning of this output was dropped: only its last ${kept} characters are kept.`);
  }
  return notes;
}

function outputLineCount(output: string): number {
  const text = output.trimEnd();
  return text ? text.split("\n").length : 0;
}

/** The card has output to show: a command that printed only blank lines or spaces has none. */
export function hasShownOutput(output: string): boolean {
  return output.trim() !== "";
}

/** Long output starts folded; the user's own toggle overrides this for the card. */
export function startsFolded(output: string): boolean {
  return outputLineCount(output) > BLOCK_FOLD_LINES;
}

export function foldLabel(folded: boolean, output: string): string {
  return folded ? `Show output (${outputLineCount(output)} lines)` : "Hide output";
}

export interface TelemetryRow {
  label: string;
  toolUses?: string;
  tokens?: string;
}

export interface TelemetryView {
  shellCommands: string | null;
  working: boolean;
  steps: TelemetryRow[];
  autoMode: string | null;
  background: string | null;
}

export function telemetryView(telemetry: BlockTelemetry): TelemetryView {
  const n = telemetry.shellCommands;
  return {
    shellCommands: n === undefined ? null : `Ran ${n} shell command${n === 1 ? "" : "s"}`,
    working: telemetry.working,
    steps: telemetry.steps.map((step) => {
      const row: TelemetryRow = { label: step.label };
      if (step.toolUses !== undefined) row.toolUses = `· ${step.toolUses} tool uses`;
      if (step.tokens !== undefined) row.tokens = `· ${step.tokens} tokens`;
      return row;
    }),
    autoMode: telemetry.autoMode ? "auto mode on (shift+tab to cycle)" : null,
    background: telemetry.background === undefined ? null : `${telemetry.background} background`,
  };
}
