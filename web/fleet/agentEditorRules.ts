// What the agent editor says about its fields and what it hands over on saving.
export const SYSTEM_PROMPT_MAX = 100_000;
export const QUICK_COMMANDS = ["claude", "codex", "agy"] as const;
const DEFAULT_COMMAND = "claude";

export interface EditorVerdict {
  canSave: boolean;
  /** The footer's hint; none once both fields are filled. */
  hint?: string;
  saveTooltip: string;
}

export function editorVerdict(name: string, systemPrompt: string): EditorVerdict {
  const noName = name.trim() === "";
  const noPrompt = systemPrompt.trim() === "";
  if (noName && noPrompt)
    return {
      canSave: false,
      hint: "A name and a system prompt are required",
      saveTooltip: "Add a name and a system prompt to save",
    };
  if (noPrompt)
    return {
      canSave: false,
      hint: "A system prompt is required",
      saveTooltip: "Add a system prompt to save — the platform rejects an empty one",
    };
  if (noName) return { canSave: false, hint: "A name is required", saveTooltip: "Add a name to save" };
  return { canSave: true, saveTooltip: "Save this agent" };
}

/** The fields saved: the name and command line trimmed, a blank command line "claude", the prompt as typed. */
export function savedAgentFields(name: string, cliCommand: string, systemPrompt: string) {
  return { name: name.trim(), cliCommand: cliCommand.trim() || DEFAULT_COMMAND, systemPrompt };
}
