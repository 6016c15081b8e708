import { describe, expect, it } from "vitest";
import type { CommandBlock } from "../../records/commandBlock";
import { commandBlock } from "../../testing/blocks";
import { isPaneWorking, summarizeBlocks } from "./summarizeBlocks";

const block = (over: Partial<CommandBlock>): CommandBlock =>
  commandBlock({ id: "b", state: "done", exitCode: 0, endedAt: 1, ...over });
const telemetry = (working: boolean, autoMode?: true) => ({ steps: [], working, ...(autoMode ? { autoMode } : {}) });

describe("summarizeBlocks", () => {
  it.each([
    ["no blocks", [], { working: false, autoMode: false, needsInput: false }],
    [
      "an empty running block",
      [block({ state: "running", command: " ", output: "\n" })],
      { working: false, autoMode: false, needsInput: false },
    ],
    [
      "a running command",
      [block({ state: "running", command: "npm test" })],
      { working: true, autoMode: false, needsInput: false },
    ],
    [
      "a running block with only output",
      [block({ state: "running", output: "x" })],
      { working: true, autoMode: false, needsInput: false },
    ],
    [
      "a done block whose telemetry says working",
      [block({ command: "a", telemetry: telemetry(true, true) })],
      { working: true, autoMode: true, needsInput: false },
    ],
    [
      "a done block",
      [block({ command: "a", telemetry: telemetry(false) })],
      { working: false, autoMode: false, needsInput: false },
    ],
    [
      "a question in the last block",
      [
        block({ command: "a", previewUrl: "http://localhost:1/" }),
        block({ state: "running", command: "b", awaitingInput: true }),
      ],
      { working: true, autoMode: false, needsInput: true, previewUrl: "http://localhost:1/" },
    ],
  ])("%s", (_name, blocks, summary) => {
    expect(summarizeBlocks({ blocks })).toEqual(summary);
    expect(isPaneWorking(blocks)).toBe(summary.working);
  });

  it("takes the preview address of the newest block that has one", () => {
    const blocks = [
      block({ previewUrl: "http://localhost:1/" }),
      block({ previewUrl: "http://localhost:2/" }),
      block({}),
    ];
    expect(summarizeBlocks({ blocks }).previewUrl).toBe("http://localhost:2/");
  });
});
