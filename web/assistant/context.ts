// The system text sent with an assistant request: the sections of the context that are present,
// each fenced so that backticks inside the fenced text cannot close the fence early.

export interface AssistantContext {
  fileTree?: readonly string[];
  files?: readonly { path: string; content: string }[];
  terminalOutput?: string;
  agentRecord?: string;
}

export const CONTEXT_FILE_CHARS = 6_000;
export const CONTEXT_TREE_ENTRIES = 200;
export const CONTEXT_TERMINAL_CHARS = 8_000;

/** A run of backticks one longer than the longest run of three or more inside, at least three. */
export function fenceFor(text: string): string {
  let longest = 0;
  for (const run of text.match(/`{3,}/g) ?? []) longest = Math.max(longest, run.length);
  return "`".repeat(Math.max(3, longest + 1));
}

function fenced(text: string): string {
  const fence = fenceFor(text);
  return `${fence}\n${text}\n${fence}`;
}

export function contextText(context: AssistantContext): string {
  const sections: string[] = [];
  if (context.fileTree && context.fileTree.length > 0)
    sections.push(`# Project files\n${context.fileTree.slice(0, CONTEXT_TREE_ENTRIES).join("\n")}`);
  for (const file of context.files ?? [])
    sections.push(`# File: ${file.path}\n${fenced(file.content.slice(0, CONTEXT_FILE_CHARS))}`);
  if (context.terminalOutput)
    sections.push(
      `# Focused terminal output (most recent)\n${fenced(context.terminalOutput.slice(-CONTEXT_TERMINAL_CHARS))}`,
    );
  if (context.agentRecord)
    sections.push(
      `# Graph agent under inspection (its recorded charter, activity and verdict)\n${fenced(context.agentRecord)}`,
    );
  return sections.join("\n\n");
}
