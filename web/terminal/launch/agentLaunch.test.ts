import { describe, expect, it } from "vitest";

import { agentLaunchStep, buildAgentLaunch, firstMessageVerdict } from "./agentLaunch";

describe("buildAgentLaunch", () => {
  it.each([
    {
      name: "claude in PowerShell: the flag and the double-quoted prompt go before the other words",
      args: ["claude --model x", "Be terse.", "Fix the bug", "powershell"] as const,
      want: {
        command: 'claude --append-system-prompt "Be terse." --model x',
        mode: "native-flag",
        initialPrompt: "Fix the bug",
      },
    },
    {
      name: "claude in a posix shell: single quotes, an inner quote closed, escaped and reopened",
      args: ["  Claude   --model   x ", "Don't guess.\nAsk.", undefined, "posix"] as const,
      want: { command: "Claude --append-system-prompt 'Don'\\''t guess. Ask.' --model x", mode: "native-flag" },
    },
    {
      name: "claude in cmd.exe: the command is unchanged and the prompt travels as the first message",
      args: ["claude --model x", "Be terse.", "Fix the bug", "cmd"] as const,
      want: {
        command: "claude --model x",
        mode: "prompt-preamble",
        initialPrompt: "[System instructions]\nBe terse.\n\nFix the bug",
      },
    },
    {
      name: "a tool without a flag gets the preamble alone when there is no first prompt",
      args: ["codex", "  Be terse.  ", undefined, "posix"] as const,
      want: { command: "codex", mode: "prompt-preamble", initialPrompt: "[System instructions]\nBe terse." },
    },
    {
      name: "no system prompt leaves everything as it was",
      args: ["claude", "   ", "hi", "posix"] as const,
      want: { command: "claude", mode: "none", initialPrompt: "hi" },
    },
    {
      name: "the shell kind defaults to PowerShell",
      args: ["claude", "cost $5"] as const,
      want: { command: 'claude --append-system-prompt "cost `$5"', mode: "native-flag" },
    },
    {
      name: "a first message keeps its line feeds; CR LF becomes LF, a lone CR, ESC and C1 blanks",
      args: ["claude", undefined, "Fix it\r\nthen\rtest\x1b[2K now\x9b1\nend", "posix"] as const,
      want: { command: "claude", mode: "none", initialPrompt: "Fix it\nthen test [2K now 1\nend" },
    },
    {
      name: "the preamble's system prompt and the first message are both blanked the same way",
      args: ["codex", "Be\r\nterse\x07", "go\x7f\r", "posix"] as const,
      want: { command: "codex", mode: "prompt-preamble", initialPrompt: "[System instructions]\nBe\nterse \n\ngo  " },
    },
  ])("$name", ({ args, want }) => {
    const [command, system, first, kind] = args;
    expect(buildAgentLaunch(command, system, first, kind)).toEqual({ initialPrompt: undefined, ...want });
  });
});

describe("agentLaunchStep", () => {
  const base = { hasCommand: true, oneShot: false, ledgerHasKey: false, bytesReceived: 0, waitedMs: 500 };
  it.each([
    [{ hasCommand: false }, { action: "skip", markOneShot: false }],
    [
      { oneShot: true, ledgerHasKey: true, bytesReceived: 10 },
      { action: "skip", markOneShot: false },
    ],
    [
      { oneShot: false, ledgerHasKey: true, bytesReceived: 10 },
      { action: "type", markOneShot: false },
    ],
    [{}, { action: "wait", markOneShot: false }],
    [{ waitedMs: 14_750 }, { action: "wait", markOneShot: false }],
    [{ waitedMs: 15_000 }, { action: "type", markOneShot: false }],
    [
      { waitedMs: 1_000, failOpenMs: 1_000, oneShot: true },
      { action: "type", markOneShot: true },
    ],
    [
      { bytesReceived: 1, oneShot: true },
      { action: "type", markOneShot: true },
    ],
    // The shell printed, but its hook's first marker has not come: the launch waits for it until
    // the pane gives the hook up (5,200 ms), then types anyway.
    [
      { bytesReceived: 1, hookPending: true },
      { action: "wait", markOneShot: false },
    ],
    [
      { bytesReceived: 1, hookPending: true, waitedMs: 5_000 },
      { action: "wait", markOneShot: false },
    ],
    [
      { bytesReceived: 1, hookPending: true, waitedMs: 5_250 },
      { action: "type", markOneShot: false },
    ],
    [
      { bytesReceived: 1, hookPending: true, hookWaitMs: 750, waitedMs: 750, oneShot: true },
      { action: "type", markOneShot: true },
    ],
    [
      { bytesReceived: 1, hookPending: false },
      { action: "type", markOneShot: false },
    ],
    [
      { hookPending: true, waitedMs: 15_000 },
      { action: "type", markOneShot: false },
    ],
    [
      { oneShot: true, ledgerHasKey: true, hookPending: true },
      { action: "skip", markOneShot: false },
    ],
  ])("%o gives %o", (change, want) => {
    expect(agentLaunchStep({ ...base, ...change })).toEqual(want);
  });
});

describe("firstMessageVerdict", () => {
  it.each([
    [{ exited: true, promptLine: "u@h:~$ ", cursorLine: "" }, "exited"],
    // The program was missing: the shell printed its error and the same prompt again.
    [{ exited: false, promptLine: "u@h:~$ ", cursorLine: "u@h:~$" }, "shell-prompt"],
    // The agent is starting or drawing its own screen.
    [{ exited: false, promptLine: "u@h:~$ ", cursorLine: "u@h:~$ claude" }, "type"],
    [{ exited: false, promptLine: "u@h:~$ ", cursorLine: "> " }, "type"],
    // Nothing was on the line when the command was typed: there is no prompt to compare with.
    [{ exited: false, promptLine: "", cursorLine: "" }, "type"],
  ] as const)("%o is %s", (input, want) => {
    expect(firstMessageVerdict(input)).toBe(want);
  });
});
