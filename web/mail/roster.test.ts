import { describe, expect, it } from "vitest";
import { commandBlock } from "../testing/blocks";
import type { Pane, Tab } from "../records/workspace";
import { onLivenessChange, paneLiveness, pruneAgentLiveness, setRosterHome, updateAgentLiveness } from "./liveness";
import { agentHandles } from "../agents/mailHandles";
import { rosterOf } from "./roster";

const block = commandBlock;

const AT_PROMPT = "Claude Code v2\n╭──────╮\n│ ❯ \n╰──────╯";

describe("agentHandles", () => {
  it.each([
    [
      ["Claude Code", "Claude Code"],
      ["claude-1", "claude-2"],
    ],
    [
      ["Claude Code", "Codex", "claude"],
      ["claude-1", "codex-1", "claude-2"],
    ],
    [
      ["Gemini CLI", "  GEMINI  "],
      ["gemini-1", "gemini-2"],
    ],
    [
      ["Cursor-Agent", "Señor Bot", "???", "7 up"],
      ["cursoragent-1", "seor-1", "agent-1", "7-1"],
    ],
  ])("%j get %j", (names, handles) => {
    expect(agentHandles(names)).toEqual(handles);
  });
});

describe("liveness", () => {
  it.each([
    [
      "an agent at its prompt",
      [block({ command: "claude", output: `me@pc:~$ claude\n${AT_PROMPT}` })],
      true,
      "Claude Code",
    ],
    ["its command alone names it", [block({ command: "claude", output: AT_PROMPT })], true, "Claude Code"],
    [
      "an agent asking a question",
      [block({ command: "claude", output: `${AT_PROMPT}\nDo you trust this folder?\n❯ 1. Yes` })],
      false,
      null,
    ],
    ["an agent awaiting input", [block({ command: "claude", output: AT_PROMPT, awaitingInput: true })], false, null],
    ["an agent at work", [block({ command: "claude", output: "Claude Code v2\n✻ Thinking…" })], false, null],
    ["a finished block", [block({ command: "claude", output: AT_PROMPT, state: "done" })], false, null],
    [
      "an empty block beside the session",
      [block({}), block({ id: "blk-2", command: "claude", output: AT_PROMPT })],
      true,
      "Claude Code",
    ],
    [
      "commands ran before the agent",
      [
        block({ command: "ls", output: "a b", state: "done" }),
        block({ id: "blk-2", command: "claude", output: AT_PROMPT }),
      ],
      false,
      null,
    ],
    ["a shell prompt is newest", [block({ command: "", output: "me@pc:~$ " })], false, null],
  ])("%s", (_, blocks, live, name) => {
    updateAgentLiveness("pane-x", blocks);
    expect(paneLiveness("pane-x")).toEqual({ live, name });
  });

  it("tells its listeners only of changes, and prunes vanished panes in one step", () => {
    let calls = 0;
    const stop = onLivenessChange(() => calls++);
    const live = [block({ command: "claude", output: AT_PROMPT })];
    updateAgentLiveness("pane-a", live);
    updateAgentLiveness("pane-a", live);
    updateAgentLiveness("pane-b", live);
    expect(calls).toBe(2);
    pruneAgentLiveness(new Set(["pane-x"]));
    expect(calls).toBe(3);
    expect(paneLiveness("pane-a")).toBeUndefined();
    pruneAgentLiveness(new Set(["pane-x"]));
    expect(calls).toBe(3);
    stop();
  });
});

describe("rosterOf", () => {
  const pane = (id: string, extra: Partial<Pane> = {}): Pane => ({ id, ...extra });
  const tab = (id: string, panes: Pane[], color: Tab["color"] = "orange"): Tab => ({
    id,
    title: id,
    color,
    mode: "space",
    layoutId: "single",
    panes,
    activePaneId: null,
  });
  const claude = { name: "Claude Code", cliCommand: "claude" };

  it("names terminal panes in tab and pane order; closing the first renames the second", () => {
    setRosterHome("/home/u/");
    updateAgentLiveness("p-detected", [block({ command: "codex", output: "Codex\n› " + "\n>" })]);
    const tabs = [
      tab("t1", [
        pane("p1", { agentConfig: claude, cwd: "/w/a/" }),
        pane("p-browser", { kind: "browser", agentConfig: claude }),
      ]),
      tab("t2", [pane("p-plain"), pane("p2", { agentConfig: claude }), pane("p-detected")], "blue"),
    ];
    const roster = rosterOf(tabs);
    expect(roster.map((a) => [a.paneId, a.handle, a.cwd, a.tabId, a.color])).toEqual([
      ["p1", "claude-1", "/w/a", "t1", "var(--qx-accent-orange)"],
      ["p2", "claude-2", "/home/u", "t2", "#58a6ff"],
      ["p-detected", "codex-1", "/home/u", "t2", "#58a6ff"],
    ]);
    expect(roster.map((a) => a.live)).toEqual([false, false, true]);
    expect(rosterOf([tabs[1]!]).map((a) => [a.paneId, a.handle])).toEqual([
      ["p2", "claude-1"],
      ["p-detected", "codex-1"],
    ]);
  });
});
