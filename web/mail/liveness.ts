// Which agent panes wait at their own input prompt ("live") and can take a note now, read from
// each pane's command blocks; and the user's home folder, where panes without a folder work.
// Module state for the page's life, not persisted; listeners hear every change.

import type { CommandBlock } from "../records/commandBlock";
import { classifyPromptLine, detectAgentCli, isAgentPrompt, isConfirmationPrompt } from "./prompts";

interface PaneLiveness {
  live: boolean;
  /** The agent detected in the pane, kept only while it is live. */
  name: string | null;
}

const panes = new Map<string, PaneLiveness>();
const listeners = new Set<() => void>();
let home: string | undefined;
let version = 0;

function changed(): void {
  version += 1;
  for (const listener of [...listeners]) listener();
}

function hasContent(block: CommandBlock): boolean {
  return block.command.trim() !== "" || block.output.trim() !== "";
}

// A pane is an agent session only while its one block with content is the running one: a pane
// where other commands ran before is a shell whose prompt an agent's cannot be told from.
function readPane(blocks: readonly CommandBlock[]): PaneLiveness {
  const withContent = blocks.filter(hasContent);
  const session = withContent.length === 1 && withContent[0]!.state === "running" ? withContent[0]! : null;
  if (!session) return { live: false, name: null };
  const kind = classifyPromptLine(session.output);
  const live =
    kind.kind === "agent" &&
    session.awaitingInput !== true &&
    isAgentPrompt(session.output) &&
    !isConfirmationPrompt(session.output);
  if (!live) return { live, name: null };
  return { live, name: (kind.kind === "agent" ? kind.label : undefined) ?? detectAgentCli(session.command) };
}

export function updateAgentLiveness(paneId: string, blocks: readonly CommandBlock[]): void {
  const next = readPane(blocks);
  const stored = panes.get(paneId);
  if (stored && stored.live === next.live && stored.name === next.name) return;
  panes.set(paneId, next);
  changed();
}

export function pruneAgentLiveness(paneIds: ReadonlySet<string>): void {
  const gone = [...panes.keys()].filter((id) => !paneIds.has(id));
  if (gone.length === 0) return;
  for (const id of gone) panes.delete(id);
  changed();
}

export function setRosterHome(folder: string): void {
  if (folder === home) return;
  home = folder;
  changed();
}

export function onLivenessChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function paneLiveness(paneId: string): Readonly<PaneLiveness> | undefined {
  return panes.get(paneId);
}

export function rosterHome(): string | undefined {
  return home;
}

export function livenessVersion(): number {
  return version;
}
