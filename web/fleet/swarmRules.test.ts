import { describe, expect, it } from "vitest";
import type { CommandBlock } from "../records/commandBlock";
import {
  MAIL_INSTRUCTIONS,
  SWARM_MAILBOX_LIMIT,
  SWARM_ROLES,
  defaultSwarm,
  displayedState,
  readSwarmRecord,
  runningBadge,
} from "./swarmRules";

const block = (state: CommandBlock["state"]): CommandBlock => ({ state, command: "make", output: "…" }) as CommandBlock;
const blocks = new Map<string, CommandBlock[]>([
  ["p-busy", [block("done"), block("running")]],
  ["p-quiet", [block("done")]],
]);
const live = new Set(["p-busy", "p-quiet", "p-empty"]);

describe("displayedState", () => {
  it.each([
    ["no pane", undefined, "pending"],
    ["a pane that was closed", "p-gone", "pending"],
    ["a pane at work", "p-busy", "running"],
    ["a pane that finished its commands", "p-quiet", "idle"],
    ["a pane without blocks", "p-empty", "idle"],
  ] as const)("%s shows %s", (_, paneId, expected) => {
    expect(displayedState(paneId === undefined ? {} : { paneId }, live, blocks)).toBe(expected);
  });
});

describe("runningBadge", () => {
  it.each([
    [[], "R:0/0 agents"],
    [[{}, { paneId: "p-quiet" }], "R:0/2 agents"],
    [[{ paneId: "p-busy" }, { paneId: "p-quiet" }, {}], "R:1/3 agents"],
    [[{ paneId: "p-busy" }, { paneId: "p-busy" }], "R:2/2 agents"],
  ])("%j reads %s", (agents, expected) => {
    expect(runningBadge(agents, live, blocks)).toBe(expected);
  });
});

describe("SWARM_ROLES", () => {
  it("holds the four roles in order, each prompt its sentence followed by the mail instructions", () => {
    expect(SWARM_ROLES.map((role) => [role.role, role.name])).toEqual([
      ["coordinator", "Coordinator"],
      ["scout", "Scout"],
      ["builder", "Builder"],
      ["reviewer", "Reviewer"],
    ]);
    for (const role of SWARM_ROLES) {
      expect(role.systemPrompt.endsWith(MAIL_INSTRUCTIONS)).toBe(true);
      expect(role.systemPrompt).toMatch(/^You are (the swarm|a) \w+\. [^]*\.$/);
    }
    expect(MAIL_INSTRUCTIONS.startsWith(" Mail from the user")).toBe(true);
  });
});

describe("readSwarmRecord", () => {
  const agent = {
    id: "swarm-1",
    role: "scout",
    name: "Scout",
    cliCommand: "claude",
    systemPrompt: "p",
    status: "pending",
  };
  const posts = (count: number) =>
    Array.from({ length: count }, (_, i) => ({ from: "Korvel", to: "Scout", text: `t${i + 1}`, n: i + 1, at: i }));
  const fallback = defaultSwarm();

  it.each([
    ["an empty object takes every default", {}, fallback],
    ["a goal that is no text", { goal: 5, agents: [agent] }, { ...fallback, agents: [agent] }],
    ["agents that are no list", { goal: "g", agents: "many" }, { ...fallback, goal: "g" }],
    ["a mailbox that is no list", { mailbox: { n: 1 } }, fallback],
    ["a pipeline that is no list", { pipeline: null }, fallback],
    [
      "list entries a view cannot show are left out",
      { agents: [agent, null, { id: 3 }] },
      { ...fallback, agents: [agent] },
    ],
  ])("%s", (_, stored, expected) => {
    expect(readSwarmRecord(stored)).toEqual(expected);
  });

  it("keeps the last posts of a long mailbox", () => {
    const read = readSwarmRecord({ mailbox: posts(SWARM_MAILBOX_LIMIT + 5) })!;
    expect(read.mailbox).toHaveLength(200);
    expect(read.mailbox[0]!.n).toBe(6);
    expect(read.mailbox.at(-1)!.n).toBe(205);
  });

  it.each([[null], [[]], ["text"], [7]])("rejects %j, which is no object", (stored) => {
    expect(readSwarmRecord(stored)).toBeNull();
  });
});
