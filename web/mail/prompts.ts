// Reading a pane's terminal output for what is on screen: which agent tool a command line
// starts, whether an agent waits at its own input prompt, whether a question holds it, and
// whether the newest prompt is a shell's or an agent's.

import { AGENT_CLIS } from "../agents/agentClis";

const CSI_SEQUENCE = /\x1b\[[0-?]*[ -/]*[@-~]/g;
const RUNNERS: ReadonlySet<string> = new Set(["npx", "pnpm", "bunx"]);
const AGENT_PROMPT_TAIL_CHARS = 400;
const CONFIRMATION_TAIL_CHARS = 220;
const PROMPT_LINES_LOOKED_AT = 200;

/** A prompt mark at the start, after a blank or after a box-drawing line, then a blank or the end. */
const AGENT_PROMPT = /(?:^|[\s─━│┃╭╮╰╯├┤┬┴┼])[>❯›](?=\s|$)/u;

const CONFIRMATIONS = [
  "enter to confirm",
  "press enter to continue",
  "do you trust",
  "yes, i trust this folder",
  "hooks need review",
  "esc to cancel",
  "(y/n)",
  "[y/n]",
];

// Shell prompts, in the order they are tried; each may be followed by one blank and a command.
// cmd.exe writes its command right after the ">", so the blank is optional where ">" ends the
// prompt; after "$", "#" or "%" it is not, as paths such as "/src/a.ts#L10" fill agents' output.
const SHELL_PROMPTS: readonly RegExp[] = [
  /^PS [A-Za-z]:\\[^>]*> ?(.*)$/,
  /^[A-Za-z]:\\[^>]*> ?(.*)$/,
  /^[^\s:@]+@[^\s:]+[:\s]\S*?\s*[$#%](?: (.*))?$/,
  /^(?:.*\s)?[~/]\S*?\s*[$#%](?: (.*))?$/,
];

export type PromptKind = { kind: "shell" } | { kind: "agent"; label?: string };

export function stripCsi(text: string): string {
  return text.replace(CSI_SEQUENCE, "");
}

/** The catalogue label of the agent tool a command line starts, or null. */
export function detectAgentCli(commandLine: string): string | null {
  const words = commandLine.trim().split(/\s+/);
  let word = words[0] ?? "";
  if (RUNNERS.has(word.toLowerCase())) word = words[1] ?? "";
  word = word.replace(/^["']/, "").replace(/["']$/, "");
  word = word.slice(Math.max(word.lastIndexOf("/"), word.lastIndexOf("\\")) + 1);
  const program = word.replace(/\.(exe|cmd|bat|ps1)$/i, "").toLowerCase();
  if (!program) return null;
  return AGENT_CLIS.find((cli) => cli.command === program)?.label ?? null;
}

/**
 * The last `count` characters of `text` without its CSI sequences, stripping only as much of its
 * end as that takes: the text is a running block's output, up to 200,000 characters read again at
 * every change of the pane's blocks. A CSI sequence holds no line feed, so stripping from the
 * start of a line gives the same end as stripping the whole text.
 */
function strippedTail(text: string, count: number): string {
  for (let reach = count * 4; ; reach *= 4) {
    const lineStart = reach >= text.length ? -1 : text.lastIndexOf("\n", text.length - reach);
    if (lineStart < 0) return stripCsi(text).slice(-count);
    const stripped = stripCsi(text.slice(lineStart));
    if (stripped.length >= count) return stripped.slice(-count);
  }
}

export function isAgentPrompt(output: string): boolean {
  return AGENT_PROMPT.test(strippedTail(output, AGENT_PROMPT_TAIL_CHARS));
}

export function isConfirmationPrompt(output: string): boolean {
  const tail = strippedTail(output, CONFIRMATION_TAIL_CHARS).toLowerCase();
  return CONFIRMATIONS.some((question) => tail.includes(question));
}

function shellPromptCommand(line: string): string | null {
  for (const form of SHELL_PROMPTS) {
    const match = form.exec(line);
    if (match) return match[1]?.trim() ?? "";
  }
  return null;
}

/**
 * Whether the newest prompt on screen is a shell's or an agent's. A shell prompt with an agent
 * command after it, but with lines below it, is an agent that runs there; when that prompt is
 * the newest line the command has not started anything yet.
 */
/**
 * The last `PROMPT_LINES_LOOKED_AT` lines of the output that hold a letter or a digit, trimmed and
 * without CSI sequences, oldest first; read from the end, line by line, not by splitting all of it.
 */
function lastWordedLines(output: string): string[] {
  const lines: string[] = [];
  for (let end = output.length; ;) {
    const start = end > 0 ? output.lastIndexOf("\n", end - 1) : -1;
    const line = stripCsi(output.slice(start + 1, end)).trim();
    if (/[\p{L}\p{N}]/u.test(line)) lines.push(line);
    if (start < 0 || lines.length >= PROMPT_LINES_LOOKED_AT) break;
    end = start;
  }
  return lines.reverse();
}

export function classifyPromptLine(output: string): PromptKind {
  const lines = lastWordedLines(output);
  for (let index = lines.length - 1; index >= 0; index--) {
    const command = shellPromptCommand(lines[index]!);
    if (command === null) continue;
    if (command === "") return { kind: "shell" };
    const label = detectAgentCli(command);
    if (label === null || index === lines.length - 1) return { kind: "shell" };
    return { kind: "agent", label };
  }
  return { kind: "agent" };
}
