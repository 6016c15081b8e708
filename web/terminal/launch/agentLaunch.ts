// How an agent is started in a pane: the command line typed into the shell (with the system
// prompt on the command line where the tool takes it), the first message, and the decision,
// step by step, of when to type.

import { blankControlsKeepingLineFeeds } from "../../agents/typedText";
import { HOLD_FALLBACK_MS } from "../integration/outputHold";
import { quoteForShell, quotingHoldsLongText, type ShellKind } from "../integration/shellProfile";

const LAUNCH_FAIL_OPEN_MS = 15_000;
/** The pane stops waiting for its hook when it shows the output it held back. */
const HOOK_WAIT_MS = HOLD_FALLBACK_MS;
export const LAUNCH_FIRST_STEP_MS = 500;
export const LAUNCH_STEP_MS = 250;
export const FIRST_MESSAGE_DELAY_MS = 2_500;
export const FIRST_MESSAGE_SUBMIT_MS = 3_100;
const SYSTEM_INSTRUCTIONS_HEADING = "[System instructions]";

export type LaunchMode = "none" | "native-flag" | "prompt-preamble";

export interface AgentLaunch {
  command: string;
  mode: LaunchMode;
  initialPrompt?: string;
}

const NATIVE_SYSTEM_PROMPT_FLAGS: Record<string, string> = {
  claude: "--append-system-prompt",
};

export function buildAgentLaunch(
  command: string,
  systemPrompt?: string,
  initialPrompt?: string,
  kind: ShellKind = "powershell",
): AgentLaunch {
  // The first message is typed into the agent's input as it stands, and the launch submits it
  // itself: a CR in it (a task's text from the service) would submit early and an escape
  // sequence would edit the input, while its line feeds are the intended line breaks.
  if (initialPrompt !== undefined) initialPrompt = blankControlsKeepingLineFeeds(initialPrompt);
  const system = systemPrompt?.trim() ?? "";
  if (!system) return { command, mode: "none", initialPrompt };
  const words = command.trim().split(/\s+/).filter(Boolean);
  const flag = words.length > 0 ? NATIVE_SYSTEM_PROMPT_FLAGS[words[0]!.toLowerCase()] : undefined;
  if (flag && quotingHoldsLongText(kind)) {
    const rest = words.slice(1);
    const parts = [words[0]!, flag, quoteForShell(system, kind), ...(rest.length ? [rest.join(" ")] : [])];
    return { command: parts.join(" "), mode: "native-flag", initialPrompt };
  }
  const preamble = `${SYSTEM_INSTRUCTIONS_HEADING}\n${blankControlsKeepingLineFeeds(system)}`;
  return {
    command,
    mode: "prompt-preamble",
    initialPrompt: initialPrompt ? `${preamble}\n\n${initialPrompt}` : preamble,
  };
}

export interface LaunchStepInput {
  hasCommand: boolean;
  oneShot: boolean;
  ledgerHasKey: boolean;
  bytesReceived: number;
  waitedMs: number;
  failOpenMs?: number;
  /** The shell's integration hook is being typed and its first marker has not come yet. */
  hookPending?: boolean;
  hookWaitMs?: number;
}

export interface LaunchStep {
  action: "skip" | "wait" | "type";
  markOneShot: boolean;
}

export function agentLaunchStep(input: LaunchStepInput): LaunchStep {
  if (!input.hasCommand) return { action: "skip", markOneShot: false };
  if (input.oneShot && input.ledgerHasKey) return { action: "skip", markOneShot: false };
  if (input.bytesReceived === 0 && input.waitedMs < (input.failOpenMs ?? LAUNCH_FAIL_OPEN_MS)) {
    return { action: "wait", markOneShot: false };
  }
  // Typed before the hook has taken, the command would be read after the hook's line, and the
  // hook's first prompt would end the command's block as it starts. Typed at a marked prompt,
  // the shell itself marks where the command starts and ends, with its exit status.
  if (input.hookPending && input.waitedMs < (input.hookWaitMs ?? HOOK_WAIT_MS)) {
    return { action: "wait", markOneShot: false };
  }
  return { action: "type", markOneShot: input.oneShot };
}

export interface FirstMessageInput {
  /** The shell has exited. */
  exited: boolean;
  /** The terminal's cursor line when the launch command was typed: the shell's prompt. */
  promptLine: string;
  /** The terminal's cursor line now. */
  cursorLine: string;
}

/**
 * The first message may only be typed while the agent holds the terminal. When the cursor sits
 * on the very prompt the command was typed at (the program is missing or has already ended),
 * the shell would run the message line by line, so nothing is typed.
 */
export function firstMessageVerdict(input: FirstMessageInput): "type" | "shell-prompt" | "exited" {
  if (input.exited) return "exited";
  const prompt = input.promptLine.trimEnd();
  if (prompt !== "" && input.cursorLine.trimEnd() === prompt) return "shell-prompt";
  return "type";
}

export const FIRST_MESSAGE_NOT_TYPED =
  "The agent's first message was not typed: the shell is back at its prompt, so the agent did not start or has already ended. Start the agent and paste the message yourself.";
export const FIRST_MESSAGE_AFTER_EXIT = "The agent's first message was not typed: the shell has exited.";
