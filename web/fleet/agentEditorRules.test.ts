import { describe, expect, it } from "vitest";
import { editorVerdict, savedAgentFields } from "./agentEditorRules";

describe("editorVerdict", () => {
  it.each([
    ["", "", false, "A name and a system prompt are required", "Add a name and a system prompt to save"],
    [
      "Tester",
      "   ",
      false,
      "A system prompt is required",
      "Add a system prompt to save — the platform rejects an empty one",
    ],
    [" ", "Check it", false, "A name is required", "Add a name to save"],
    ["Tester", "Check it", true, undefined, "Save this agent"],
  ])("name %j, prompt %j", (name, prompt, canSave, hint, saveTooltip) => {
    expect(editorVerdict(name, prompt)).toEqual({ canSave, saveTooltip, ...(hint ? { hint } : {}) });
  });
});

describe("savedAgentFields", () => {
  it.each([
    [" Tester ", "  ", "claude"],
    ["Tester", " codex --fast ", "codex --fast"],
  ])("name %j and command %j", (name, cli, expected) => {
    expect(savedAgentFields(name, cli, "  keep my spaces \n")).toEqual({
      name: "Tester",
      cliCommand: expected,
      systemPrompt: "  keep my spaces \n",
    });
  });
});
