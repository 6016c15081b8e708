import { describe, expect, it } from "vitest";
import { AGENT_CLIS } from "./agentClis";
import { isSafeTypedLine } from "./typedText";

describe("isSafeTypedLine", () => {
  it.each([
    ["", false],
    ["a", true],
    ["x".repeat(300), true],
    ["x".repeat(301), false],
    ["a/b", true],
    ["Read .korvel/handoff-1.md and continue", true],
    ["line\nbreak", false],
    ["carriage\rreturn", false],
    ["user@example.com", false],
    ["/help", false],
    ["  /help", false],
    ["!rm", false],
    ["\u00a0#tag", false],
    ["#tag", false],
    ["a!b#c/d", true],
    ["tab\there", false],
    ["bell\x07", false],
    ["escape\x1b[A", false],
    ["delete\x7f", false],
    ["nul\x00", false],
    ["   ", true],
  ])("%j is %s", (text, safe) => {
    expect(isSafeTypedLine(text)).toBe(safe);
  });
});

describe("AGENT_CLIS", () => {
  it("holds the thirteen tools in their fixed order", () => {
    expect(AGENT_CLIS.map((c) => c.command)).toEqual([
      "korvel",
      "claude",
      "codex",
      "grok",
      "gemini",
      "agy",
      "copilot",
      "droid",
      "opencode",
      "dsh",
      "amp",
      "aider",
      "cursor-agent",
    ]);
    expect(AGENT_CLIS.find((c) => c.command === "cursor-agent")?.note).toBe(
      "native Windows unsupported by Cursor; WSL only",
    );
    expect(Object.isFrozen(AGENT_CLIS) && Object.isFrozen(AGENT_CLIS[0])).toBe(true);
  });
});
