import { describe, expect, it } from "vitest";
import type { CommandBlock } from "../records/commandBlock";
import { commandBlock } from "../testing/blocks";
import { checkpointLabel, pendingCheckpointBlock } from "./checkpointBlocks";

const block = (id: string, command: string, state: CommandBlock["state"] = "done"): CommandBlock =>
  commandBlock({ id, command, state, exitCode: state === "done" ? 0 : null });

describe("checkpointLabel", () => {
  const hundred = "x".repeat(100);
  it.each([
    ["  echo   hi \t there ", 0, "echo hi there"],
    ["false", 1, "false (exit 1)"],
    ["make", 0, "make"],
    ["sleep 9", null, "sleep 9"],
    ["kill", 130, "kill (exit 130)"],
    ["y".repeat(60), 0, "y".repeat(60)],
    [hundred, 0, `${"x".repeat(57)}…`],
    [hundred, 2, `${"x".repeat(57)}… (exit 2)`],
  ])("%j with exit code %j is %j", (command, exitCode, label) => {
    expect(checkpointLabel({ command, exitCode })).toBe(label);
  });
});

describe("pendingCheckpointBlock", () => {
  const taken = new Set(["a"]);
  it.each([
    ["the newest finished command", [block("a", "ls"), block("b", "make")], "b"],
    ["nothing once the newest is taken", [block("b", "make"), block("a", "ls")], null],
    ["the older one when Enter was pressed after it", [block("b", "make"), block("c", "  ")], "b"],
    ["nothing when Enter was pressed after a taken one", [block("a", "ls"), block("c", "")], null],
    [
      "nothing while the newest runs and the finished one is taken",
      [block("a", "ls"), block("b", "make", "running")],
      null,
    ],
    ["the finished one behind a running one", [block("b", "make"), block("c", "vim", "running")], "b"],
    ["only the newer of two that finished together", [block("a", "ls"), block("b", "one"), block("c", "two")], "c"],
    ["nothing in an empty pane", [], null],
  ])("%s", (_label, blocks, id) => {
    expect(pendingCheckpointBlock(blocks, taken)?.id ?? null).toBe(id);
  });
});
