// The launch of a pane's agent, run step by step: armed when the shell is set up, it waits
// until the shell has printed something and its integration hook has taken (or gives up),
// types the agent's command line, then types the first message once the agent shows its own
// prompt. What to do at each step is decided in `agentLaunch.ts`; this runs those decisions
// against the pane's session.

import type { AgentConfig } from "../../records/workspace";
import type { ShellKind } from "../integration/shellProfile";
import {
  FIRST_MESSAGE_AFTER_EXIT,
  FIRST_MESSAGE_DELAY_MS,
  FIRST_MESSAGE_NOT_TYPED,
  FIRST_MESSAGE_SUBMIT_MS,
  LAUNCH_FIRST_STEP_MS,
  LAUNCH_STEP_MS,
  agentLaunchStep,
  buildAgentLaunch,
  firstMessageVerdict,
  type AgentLaunch,
} from "./agentLaunch";
import type { LaunchRecords } from "./launchRecords";

/** What the launch needs of the pane's session. */
export interface LaunchPane {
  readonly paneId: string;
  readonly records: LaunchRecords;
  /** Bytes the shell has printed so far. */
  bytesReceived(): number;
  /** The shell's integration hook is being typed and its first marker has not come yet. */
  hookPending(): boolean;
  /** The shell has exited. */
  exited(): boolean;
  /** The shell has exited or never started. */
  ended(): boolean;
  /** Types into the shell. */
  write(text: string): void;
  /** The text of the line the terminal's cursor is on. */
  cursorLine(): string;
  /** Names (or opens) the block that the agent's session runs in. */
  beginSessionBlock(command: string): void;
  /** A note to the user on the terminal. */
  note(text: string): void;
  /** Runs `run` after `ms`, unless the session has gone by then. */
  after(ms: number, run: () => void): void;
}

/** The pane's agent launch will be armed at set-up. */
function launchWillArm(config: AgentConfig | undefined, records: LaunchRecords, bytesReceived: number): boolean {
  if (!config?.cliCommand) return false;
  const first = agentLaunchStep({
    hasCommand: true,
    oneShot: Boolean(config.oneShot),
    ledgerHasKey: records.oneShotTyped(),
    bytesReceived,
    waitedMs: 0,
  });
  return first.action !== "skip";
}

/** Arms the launch of the pane's agent; answers whether it was armed. */
export function armLaunch(config: AgentConfig | undefined, shell: ShellKind, pane: LaunchPane): boolean {
  if (!config?.cliCommand || !launchWillArm(config, pane.records, pane.bytesReceived())) return false;
  const oneShot = Boolean(config.oneShot);
  const { records } = pane;
  records.log("armed");
  const launch = buildAgentLaunch(config.cliCommand, config.systemPrompt, config.initialPrompt, shell);
  const step = (waited: number) => {
    if (pane.ended()) {
      records.log("skipped", { waited });
      return;
    }
    const next = agentLaunchStep({
      hasCommand: true,
      oneShot,
      ledgerHasKey: records.oneShotTyped(),
      bytesReceived: pane.bytesReceived(),
      waitedMs: waited,
      hookPending: pane.hookPending(),
    });
    if (next.action === "skip") {
      records.log("skipped", { waited });
    } else if (next.action === "wait") {
      records.log("waiting", { waited, bytes: pane.bytesReceived() });
      pane.after(LAUNCH_STEP_MS, () => step(waited + LAUNCH_STEP_MS));
    } else {
      typeLaunch(pane, launch, waited, next.markOneShot);
    }
  };
  pane.after(LAUNCH_FIRST_STEP_MS, () => step(LAUNCH_FIRST_STEP_MS));
  return true;
}

function typeLaunch(pane: LaunchPane, launch: AgentLaunch, waited: number, markOneShot: boolean): void {
  const bytes = pane.bytesReceived();
  console.info(`[agent-launch] pane ${pane.paneId} typed after ${waited} ms, ${bytes} bytes received`);
  pane.records.log("wrote", { waited, bytes, cmd: launch.command });
  if (markOneShot) pane.records.markOneShotTyped();
  pane.beginSessionBlock(launch.command);
  const promptLine = pane.cursorLine();
  pane.write(`${launch.command}\r`);
  const message = launch.initialPrompt;
  if (!message) return;
  let typed = false;
  pane.after(FIRST_MESSAGE_DELAY_MS, () => {
    const verdict = firstMessageVerdict({ exited: pane.exited(), promptLine, cursorLine: pane.cursorLine() });
    if (verdict === "type") {
      typed = true;
      pane.write(message);
    } else {
      pane.note(verdict === "exited" ? FIRST_MESSAGE_AFTER_EXIT : FIRST_MESSAGE_NOT_TYPED);
    }
  });
  pane.after(FIRST_MESSAGE_SUBMIT_MS, () => {
    if (typed && !pane.exited()) pane.write("\r");
  });
}
