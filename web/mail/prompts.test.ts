import { describe, expect, it } from "vitest";
import { classifyPromptLine, detectAgentCli, isAgentPrompt, isConfirmationPrompt } from "./prompts";

describe("detectAgentCli", () => {
  it.each([
    ["claude", "Claude Code"],
    ["claude --resume", "Claude Code"],
    ["npx claude", "Claude Code"],
    ["NPX codex --full-auto", "Codex"],
    ["pnpm gemini", "Gemini CLI"],
    ["bunx aider", "Aider"],
    ['"claude"', "Claude Code"],
    ["'codex'", "Codex"],
    ["/usr/local/bin/claude", "Claude Code"],
    ["C:\\Tools\\Claude.EXE -p x", "Claude Code"],
    ['"C:\\Program Files\\nodejs\\codex.cmd"', null], // the quote is split off with the blank
    ["codex.cmd", "Codex"],
    ["gemini.ps1", "Gemini CLI"],
    ["cursor-agent", "Cursor Agent"],
    ["npx", null],
    ["npx @anthropic-ai/claude-code", null],
    ["ls -la", null],
    ["claudette", null],
    ["", null],
  ])("%j is %j", (line, label) => {
    expect(detectAgentCli(line)).toBe(label);
  });
});

describe("isAgentPrompt", () => {
  it.each([
    ["a box with the prompt mark", "╭────╮\n│ ❯ \n╰────╯", true],
    ["the mark right after a box line", "────────\n❯ ", true],
    ["the mark after a box character", "│❯ type here", true],
    ["the mark at the very end", "ready\n❯", true],
    [">", "> ", true],
    ["›", "thinking done\n› ", true],
    ["a heavy box", "┃> ", true],
    ["inside a word", "a->b", false],
    ["not followed by a blank", "❯x", false],
    ["after a letter", "foo>", false],
    ["colour codes around it", "\x1b[2m│\x1b[0m\x1b[1m❯\x1b[0m ", true],
    ["only older than the last 400 characters", "❯ \n" + "x".repeat(400), false],
  ])("%s", (_, output, expected) => {
    expect(isAgentPrompt(output)).toBe(expected);
  });
});

describe("isConfirmationPrompt", () => {
  it.each([
    ["Do you trust this folder?", true],
    ["do you TRUST the files", true],
    ["❯ 1. Yes, I trust this folder", true],
    ["Enter to confirm · Esc to exit", true],
    ["Press Enter to continue…", true],
    ["Hooks need review", true],
    ["Esc to cancel", true],
    ["Overwrite? (y/n)", true],
    ["Proceed [Y/n]", true],
    ["Proceed [y/N]", true],
    ["\x1b[1mDo you trust\x1b[0m", true],
    ["all done\n❯ ", false],
    ["Do you trust this folder?" + "\n".repeat(5) + "x".repeat(220), false],
  ])("%j is %j", (output, expected) => {
    expect(isConfirmationPrompt(output)).toBe(expected);
  });
});

describe("classifyPromptLine", () => {
  it.each([
    ["a bare bash prompt", "user@host:~/proj$ ", { kind: "shell" }],
    ["a bash prompt with a command still at the prompt", "user@host:~/proj$ claude", { kind: "shell" }],
    [
      "an agent started at a bash prompt",
      "user@host:~/proj$ claude\nWelcome\n❯ ",
      { kind: "agent", label: "Claude Code" },
    ],
    ["a zsh prompt with a blank", "user@host ~ % codex\nCodex ready\n› ", { kind: "agent", label: "Codex" }],
    ["an agent whose screen shows only marks", "user@host ~ % codex\n› ", { kind: "shell" }],
    ["root's prompt", "root@box:/srv# ls\nfile\nroot@box:/srv# ", { kind: "shell" }],
    ["another command ran", "me@pc:~$ ls -la\ntotal 0\n", { kind: "shell" }],
    ["PowerShell", "PS C:\\work> npx claude\nTips\n❯ ", { kind: "agent", label: "Claude Code" }],
    ["PowerShell, bare", "output\nPS C:\\work>", { kind: "shell" }],
    ["cmd.exe", "C:\\work>gemini.cmd\nGemini ready\n> ", { kind: "agent", label: "Gemini CLI" }],
    ["cmd.exe with a blank", "C:\\work> gemini.cmd\nGemini ready\n> ", { kind: "agent", label: "Gemini CLI" }],
    ["cmd.exe, bare", "C:\\work>", { kind: "shell" }],
    [
      "a path ending in # is no prompt",
      "me@pc:~$ claude\nEdited /src/a.ts#L10",
      { kind: "agent", label: "Claude Code" },
    ],
    ["a bare path prompt", "(venv) ~/src $ aider\nAider v1\n> ", { kind: "agent", label: "Aider" }],
    ["an absolute path prompt", "/tmp $ ", { kind: "shell" }],
    ["no prompt at all", "╭───╮\n│ ❯ │\n╰───╯", { kind: "agent" }],
    [
      "blank and symbol-only lines are skipped",
      "me@pc:~$ claude\nhello\n────\n   \n",
      { kind: "agent", label: "Claude Code" },
    ],
    [
      "escapes are removed first",
      "\x1b[32mme@pc\x1b[0m:~$ \x1b[1mclaude\x1b[0m\nok",
      { kind: "agent", label: "Claude Code" },
    ],
    ["the newest prompt decides", "me@pc:~$ claude\nbye\nme@pc:~$ ", { kind: "shell" }],
  ])("%s", (_, output, expected) => {
    expect(classifyPromptLine(output)).toEqual(expected);
  });

  it("looks only at the newest 200 lines with a letter or digit", () => {
    const agentLines = Array.from({ length: 200 }, (_, i) => `line ${i}`).join("\n");
    expect(classifyPromptLine(`me@pc:~$ claude\n${agentLines}`)).toEqual({ kind: "agent" });
    expect(classifyPromptLine(`me@pc:~$ claude\n${agentLines.split("\n").slice(1).join("\n")}`)).toEqual({
      kind: "agent",
      label: "Claude Code",
    });
  });
});
