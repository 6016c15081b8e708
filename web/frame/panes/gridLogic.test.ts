import { describe, expect, it } from "vitest";
import type { CommandBlock } from "../../records/commandBlock";
import { isPaneWorking } from "../../terminal/blocks/summarizeBlocks";
import type { Pane } from "../../records/workspace";
import {
  agentsDroppedBy,
  assistantContextOf,
  isLargestLayout,
  mountDelayMs,
  paneTitle,
  statusText,
  tabDot,
  workingAgentCount,
  closeTabQuestion,
} from "./gridLogic";
import { closingTabCommandsQuestion, closingTabQuestion } from "../confirmations";
import { followOpen, useRailStore } from "./railStore";

const block = (extra: Partial<CommandBlock> = {}): CommandBlock => ({
  id: "b",
  command: "make",
  output: "ok",
  rawOutput: "ok",
  state: "done",
  exitCode: 0,
  startedAt: 0,
  endedAt: 1,
  telemetry: null,
  ...extra,
});
const agent = { name: "Coder", cliCommand: "coder" };

describe("mount delay", () => {
  const first = ["p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11", "p12", "p13", "p14", "p15"];
  it("spreads the first panes 180 ms apart, at most 2.6 s; later panes mount at once", () => {
    expect(first.slice(0, 8).map((id) => mountDelayMs(id, first))).toEqual([0, 180, 360, 540, 720, 900, 1080, 1260]);
    expect(mountDelayMs("p15", first)).toBe(2600);
    expect(mountDelayMs("split-later", first)).toBe(0);
    expect(mountDelayMs("p3", null)).toBe(0);
  });
});

describe("layouts", () => {
  it("knows the largest layout, which disables splitting", () => {
    expect(isLargestLayout("sixteen")).toBe(true);
    expect(isLargestLayout("fourteen")).toBe(false);
    expect(isLargestLayout("nonsense")).toBe(false);
  });

  it("counts the agents a smaller layout would drop", () => {
    const panes: Pane[] = ["a", "b", "c", "d", "e", "f"].map((id, i) => ({
      id,
      ...(i === 4 ? { agentConfig: agent } : {}),
    }));
    expect(agentsDroppedBy({ panes }, "quad")).toBe(1);
    expect(agentsDroppedBy({ panes }, "eight")).toBe(0);
    expect(agentsDroppedBy({ panes }, "six")).toBe(0);
  });
});

describe("pane chrome", () => {
  it.each([
    [{ id: "1", kind: "browser" }, "Preview"],
    [{ id: "1", kind: "thread", agentConfig: agent }, "Thread"],
    [{ id: "1", agentConfig: agent }, "Coder"],
    [{ id: "1" }, "Terminal"],
  ] as const)("titles %o as %s", (pane, title) => {
    expect(paneTitle(pane)).toBe(title);
  });

  it("words the status by priority", () => {
    expect(statusText({ working: true, autoMode: true, needsInput: true })).toBe("needs you");
    expect(statusText({ working: true, autoMode: true, needsInput: false })).toBe("working…");
    expect(statusText({ working: false, autoMode: true, needsInput: false })).toBe("auto mode on");
    expect(statusText({ working: false, autoMode: false, needsInput: false })).toBe("ready");
  });

  it("gives assistants the newest 12,000 characters of the blocks", () => {
    expect(
      assistantContextOf([block({ command: "ls", output: "a" }), block({ command: "pwd", output: "/w" })]),
    ).toEqual({
      terminalOutput: "$ ls\na\n\n$ pwd\n/w",
    });
    const long = assistantContextOf([block({ output: "x".repeat(20_000) + "END" })]).terminalOutput;
    expect(long).toHaveLength(12_000);
    expect(long.endsWith("END")).toBe(true);
  });
});

describe("tab chip", () => {
  const panes: Pane[] = [{ id: "a", agentConfig: agent }, { id: "b", agentConfig: agent }, { id: "plain" }];
  const running = block({ state: "running", exitCode: null, endedAt: null, command: "coder", output: "thinking" });
  it.each([
    ["idle agents", { a: [block()], b: [] }, "green"],
    ["a working agent", { a: [running] }, "orange"],
    ["a failed agent wins over a working one", { a: [running], b: [block({ exitCode: 2 })] }, "red"],
    ["an agent awaiting input", { a: [{ ...running, awaitingInput: true }] }, "red"],
    ["a failed plain pane does not count", { plain: [block({ exitCode: 1 })] }, "green"],
  ] as const)("%s: %s", (_name, blocks, dot) => {
    const map = new Map(Object.entries(blocks) as unknown as [string, CommandBlock[]][]);
    expect(tabDot({ panes }, map, isPaneWorking)).toBe(dot);
  });

  it("counts only working agent panes", () => {
    const map = new Map<string, CommandBlock[]>([
      ["a", [running]],
      ["plain", [running]],
    ]);
    expect(workingAgentCount(panes, map, isPaneWorking)).toBe(1);
  });

  const plainPanes: Pane[] = [...panes, { id: "plain2" }];
  it.each([
    ["nothing running, the close button", {}, false, null],
    ["nothing running, Ctrl+W in a terminal", { a: [block()], plain: [block()] }, true, null],
    ["a working agent, the close button", { a: [running] }, false, closingTabQuestion(1)],
    ["a working agent, Ctrl+W in a terminal", { a: [running], plain: [running] }, true, closingTabQuestion(1)],
    ["a command in a plain pane, the close button", { plain: [running] }, false, null],
    ["a command in a plain pane, Ctrl+W in a terminal", { plain: [running] }, true, closingTabCommandsQuestion(1)],
    [
      "two commands, Ctrl+W in a terminal",
      { plain: [running], plain2: [running] },
      true,
      closingTabCommandsQuestion(2),
    ],
    // A prompt shown by a shell that waits for its first command is not a command.
    [
      "an empty running block, Ctrl+W in a terminal",
      { plain: [block({ state: "running", command: "", output: "", exitCode: null, endedAt: null })] },
      true,
      null,
    ],
  ] as const)("closing a tab with %s asks %j", (_name, blocks, fromTerminal, question) => {
    const map = new Map(Object.entries(blocks) as unknown as [string, CommandBlock[]][]);
    expect(closeTabQuestion(plainPanes, map, isPaneWorking, fromTerminal)).toBe(question);
  });
});

describe("rail opens", () => {
  it("acts on each open counter once, for every rail of the page", () => {
    useRailStore.setState({ panel: "blocks", editorTickSeen: 0, previewTickSeen: 0 });
    expect(followOpen("editor", 0)).toBeNull();
    expect(followOpen("editor", 1)).toBe("editor");
    expect(followOpen("editor", 1)).toBeNull();
    expect(followOpen("preview", 3)).toBe("browser");
    expect(followOpen("editor", 2)).toBe("editor");
  });
});
