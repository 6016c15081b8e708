// The swarm's records and the rules over them: the four roles and their prompts, the default
// pipeline, the stored record's reader, the mailbox's cut and an agent's displayed state.
import type { CommandBlock } from "../records/commandBlock";
import { isPaneWorking } from "../terminal/blocks/summarizeBlocks";

export type SwarmRole = "coordinator" | "scout" | "builder" | "reviewer";

export interface SwarmAgent {
  id: string;
  role: SwarmRole;
  name: string;
  cliCommand: string;
  systemPrompt: string;
  status: "pending" | "running";
  paneId?: string;
}

export interface PipelineItem {
  id: string;
  label: string;
  done: boolean;
}

export interface PipelineStage {
  id: string;
  label: string;
  items: PipelineItem[];
}

export interface SwarmPost {
  from: string;
  to: string;
  text: string;
  n: number;
  at: number;
}

export interface SwarmRecord {
  goal: string;
  agents: SwarmAgent[];
  pipeline: PipelineStage[];
  mailbox: SwarmPost[];
}

export const SWARM_MAILBOX_LIMIT = 200;

export const SWARM_COMMAND = "claude";

export const MAIL_INSTRUCTIONS =
  " Mail from the user or another agent arrives as a line in your terminal naming a file to read; act on it and reply by following the reply: line in that file's header. To start a message, write a file into .korvel/mail/outbox/ whose first line is 'to: <recipient>' ('to: you' reaches the user) and second line is 'from: <your name>'.";

const ROLE_SENTENCES: readonly [SwarmRole, string, string][] = [
  [
    "coordinator",
    "Coordinator",
    "You are the swarm coordinator. Break the goal into tasks, dispatch them to the builder and scout agents by mail, and advance the pipeline. Post concise status to the user by mail.",
  ],
  [
    "scout",
    "Scout",
    "You are a scout. Explore the codebase and external docs to gather the context the builders need, and mail your findings to the coordinator.",
  ],
  [
    "builder",
    "Builder",
    "You are a builder. Implement the assigned task end to end, then mail the reviewer what you changed and how to check it.",
  ],
  [
    "reviewer",
    "Reviewer",
    "You are a reviewer. Verify the builder's work, run the checks, and mail pass or fail with specifics to the builder and the coordinator.",
  ],
];

export const SWARM_ROLES: readonly { role: SwarmRole; name: string; systemPrompt: string }[] = ROLE_SENTENCES.map(
  ([role, name, sentence]) => ({ role, name, systemPrompt: sentence + MAIL_INSTRUCTIONS }),
);

/** One member of a launched swarm, as its teammates address it. */
export interface SwarmTeammate {
  paneId: string;
  name: string;
  handle: string;
}

/**
 * What a swarm agent is told of its team's mail: its own handle and each teammate's, which a
 * note's "to:" line names. Without them an agent writes "to: builder" and must rely on the
 * name being matched.
 */
export function teamMailLine(own: SwarmTeammate, team: readonly SwarmTeammate[]): string {
  const others = team.filter((member) => member.paneId !== own.paneId);
  const listed = others.map((member) => `${member.name} is '${member.handle}'`).join(", ");
  return (
    ` Your mail handle is '${own.handle}': sign your notes 'from: ${own.handle}'.` +
    (others.length > 0 ? ` Your teammates' handles, for the 'to:' line: ${listed}.` : "")
  );
}

export function defaultPipeline(): PipelineStage[] {
  return [
    { id: "analyze", label: "Analyze", items: [] },
    { id: "extract", label: "Extract", items: [] },
    { id: "verify", label: "Verify", items: [] },
    { id: "synthesize", label: "Synthesize", items: [] },
  ];
}

export function defaultSwarm(): SwarmRecord {
  return { goal: "", agents: [], pipeline: defaultPipeline(), mailbox: [] };
}

export function lastPosts(mailbox: readonly SwarmPost[]): SwarmPost[] {
  return mailbox.slice(-SWARM_MAILBOX_LIMIT);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const hasText = (value: Record<string, unknown>, ...keys: string[]) =>
  keys.every((key) => typeof value[key] === "string");

function listOf<T>(value: unknown, keep: (entry: unknown) => entry is T): T[] | null {
  return Array.isArray(value) ? value.filter(keep) : null;
}

const isAgent = (entry: unknown): entry is SwarmAgent =>
  isRecord(entry) && hasText(entry, "id", "role", "name", "cliCommand", "systemPrompt");

const isPost = (entry: unknown): entry is SwarmPost =>
  isRecord(entry) && hasText(entry, "from", "to", "text") && typeof entry.n === "number";

const isStage = (entry: unknown): entry is PipelineStage =>
  isRecord(entry) && hasText(entry, "id", "label") && Array.isArray(entry.items);

/**
 * The stored swarm: each key of the wrong type takes its default, so one damaged key loses
 * only itself; entries a view could not show are left out. Null for a value that is no object.
 */
export function readSwarmRecord(value: unknown): SwarmRecord | null {
  if (!isRecord(value)) return null;
  const fallback = defaultSwarm();
  const pipeline = listOf(value.pipeline, isStage)?.map((stage) => ({
    ...stage,
    items: stage.items.filter((item): item is PipelineItem => isRecord(item) && hasText(item, "id", "label")),
  }));
  return {
    ...value,
    goal: typeof value.goal === "string" ? value.goal : fallback.goal,
    agents: listOf(value.agents, isAgent) ?? fallback.agents,
    pipeline: pipeline ?? fallback.pipeline,
    mailbox: lastPosts(listOf(value.mailbox, isPost) ?? fallback.mailbox),
  };
}

export type DisplayedState = "pending" | "running" | "idle";

export function displayedState(
  agent: Pick<SwarmAgent, "paneId">,
  livePanes: ReadonlySet<string>,
  blocksByPane: ReadonlyMap<string, CommandBlock[]>,
): DisplayedState {
  if (agent.paneId === undefined || !livePanes.has(agent.paneId)) return "pending";
  return isPaneWorking(blocksByPane.get(agent.paneId) ?? []) ? "running" : "idle";
}

/** The header's badge: how many agents' panes are at work, of all agents. */
export function runningBadge(
  agents: readonly Pick<SwarmAgent, "paneId">[],
  livePanes: ReadonlySet<string>,
  blocksByPane: ReadonlyMap<string, CommandBlock[]>,
): string {
  const running = agents.filter((agent) => displayedState(agent, livePanes, blocksByPane) === "running").length;
  return `R:${running}/${agents.length} agents`;
}

export function noRoomText(name: string): string {
  return `Could not dispatch ${name}: every pane in this tab is busy. Close a pane or open a new tab, then dispatch again.`;
}

export function dispatchedText(role: string, name: string): string {
  return `Dispatched ${role}: ${name}`;
}

export function goalPrompt(goal: string): string | undefined {
  return goal === "" ? undefined : `Goal: ${goal}`;
}
