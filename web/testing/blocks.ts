import type { CommandBlock } from "../records/commandBlock";

/** A command block for tests: a running block with nothing in it yet, `fields` laid over it. */
export function commandBlock(fields: Partial<CommandBlock> = {}): CommandBlock {
  return {
    id: "blk-1",
    command: "",
    output: "",
    rawOutput: "",
    state: "running",
    exitCode: null,
    startedAt: 0,
    endedAt: null,
    telemetry: null,
    ...fields,
  };
}
