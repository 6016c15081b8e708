// What an agent's output says about its progress, and whether it is asking the user something.
// The patterns match the status lines that common coding-agent tools print.

import type { BlockTelemetry, TelemetryStep } from "../../records/commandBlock";

const TELEMETRY_TAIL_CHARS = 16_000;
const TELEMETRY_STEP_LIMIT = 40;
/** How much of the output's end is examined for the working state and for a question. */
const STATUS_TAIL_CHARS = 600;
/** The end of the output `isAskingUser` reads; more may be passed, and is ignored. */
export const QUESTION_TAIL_CHARS = STATUS_TAIL_CHARS;

const SHELL_COMMANDS = /Ran\s+(\d+)\s+shell\s+commands?/i;
const TOOL_USES = /(\d{1,12})\s+tool\s+uses?/i;
const TOKENS = /(\d{1,12}(?:\.\d{1,3})?\s?[kKmM]?)\s+tokens/i;
const AUTO_MODE = /auto\s+mode\s+on/i;
const BACKGROUND = /(\d+)\s+background/i;
// Braille spinner characters, the working texts (each ellipsis is U+2026) and elapsed-time counters.
const WORKING = /[\u2800-\u28ff]|Thinking\u2026|Working\u2026|esc to interrupt|\(\d+s\b/i;
const STEP_LABEL_TAIL = /[\u00b7|,\-\s]+$/;

/** Questions to the user, tested against the end of the output. */
export const QUESTION_PATTERNS: readonly RegExp[] = [
  /\b(?:do you want|would you like) to (?:proceed|continue|allow|run|make this edit)\b[\s\S]{0,200}$/i,
  /do you trust the files in this folder/i,
  /\[?\(?y\/n\)?\]?\s*[:>]?\s*$/i,
  /\[y\/N\]\s*[:>]?\s*$/i,
  /\[Y\/n\]\s*[:>]?\s*$/i,
  /press enter to continue/i,
  /waiting for your (?:input|approval|confirmation)/i,
  /\u276f\s*1\.\s*yes/i,
  /approve .+?\?\s*\[y\]es\s*\u00b7\s*\[n\]o(?:\s*\u00b7\s*\[a\]lways this session)?\s*\u203a?\s*$/i,
];

export function isAskingUser(output: string): boolean {
  const tail = output.slice(-STATUS_TAIL_CHARS);
  return QUESTION_PATTERNS.some((pattern) => pattern.test(tail));
}

function looksWorking(output: string): boolean {
  return WORKING.test(output.slice(-STATUS_TAIL_CHARS));
}

function stepOf(line: string, tools: RegExpExecArray | null, tokens: RegExpExecArray | null): TelemetryStep {
  const cut = Math.min(tools?.index ?? Infinity, tokens?.index ?? Infinity);
  const label = line.slice(0, cut).trim().replace(STEP_LABEL_TAIL, "").trim() || "step";
  const step: TelemetryStep = { label };
  if (tools) step.toolUses = Number(tools[1]);
  if (tokens) step.tokens = (tokens[1] ?? "").replace(/\s+/g, "");
  return step;
}

export function parseTelemetry(output: string): BlockTelemetry | null {
  if (!output) return null;
  let shellCommands: number | undefined;
  let autoMode = false;
  let background: number | undefined;
  const steps: TelemetryStep[] = [];
  for (const rawLine of output.slice(-TELEMETRY_TAIL_CHARS).split("\n")) {
    const line = rawLine.trim();
    if (!line) continue;
    const ran = SHELL_COMMANDS.exec(line);
    if (ran) {
      shellCommands = Number(ran[1]);
      continue;
    }
    if (AUTO_MODE.test(line)) autoMode = true;
    const tasks = BACKGROUND.exec(line);
    if (tasks) background = Number(tasks[1]);
    const tools = TOOL_USES.exec(line);
    const tokens = TOKENS.exec(line);
    if (tools || tokens) steps.push(stepOf(line, tools, tokens));
  }
  if (shellCommands === undefined && steps.length === 0 && !autoMode && background === undefined) {
    return null;
  }
  const telemetry: BlockTelemetry = {
    steps: steps.slice(-TELEMETRY_STEP_LIMIT),
    working: looksWorking(output),
  };
  if (shellCommands !== undefined) telemetry.shellCommands = shellCommands;
  if (autoMode) telemetry.autoMode = true;
  if (background !== undefined) telemetry.background = background;
  return telemetry;
}
