import { afterEach, describe, expect, it, vi } from "vitest";
import { buildAgentLaunch } from "../terminal/launch/agentLaunch";
import { agent as config } from "../workspace/testStore";
import { MAIL_INSTRUCTIONS, SWARM_ROLES } from "./swarmRules";

// A swarm store over a fresh workspace store launched on one folder, with what was stored under
// "korvel.swarm" before the swarm store loaded.
async function freshSwarm(layoutId = "quad", withAgents = 0, stored?: string) {
  vi.resetModules();
  const { testStore } = await import("../workspace/testStore");
  const t = testStore();
  if (stored !== undefined) localStorage.setItem("korvel.swarm", stored);
  vi.doMock("../workspace/store", () => ({ useWorkspaceStore: t.store }));
  const agents = Array.from({ length: withAgents }, (_, i) => config(`busy${i + 1}`));
  t.store.getState().launchWorkspace({ layoutId, folder: "/src/app", mode: "swarm", agents });
  const module = await import("./swarmStore");
  const swarm = module.useSwarmStore;
  const add = (...roles: number[]) => {
    for (const index of roles) {
      const role = SWARM_ROLES[index]!;
      swarm.getState().addAgent(role.role, role.name, "claude", role.systemPrompt);
    }
  };
  const saved = () => JSON.parse(localStorage.getItem("korvel.swarm") ?? "null") as { agents: { name: string }[] };
  const paneOf = (paneId: string | undefined) =>
    t.store
      .getState()
      .tabs.flatMap((tab) => tab.panes)
      .find((pane) => pane.id === paneId);
  return { ...module, swarm, workspace: t.store, add, saved, paneOf };
}

afterEach(() => {
  vi.doUnmock("../workspace/store");
});

describe("useSwarmStore", () => {
  it("gives agents and items ids from one counter, and persists every change", async () => {
    const { swarm, add, saved } = await freshSwarm();
    add(2);
    swarm.getState().addItem("verify", "run the tests");
    add(1);
    const [builder, scout] = swarm.getState().agents;
    const item = swarm.getState().pipeline[2]!.items[0]!;
    expect([builder!.id, item.id, scout!.id].map((id) => id.replace(/-[0-9a-z]+-/, "-T-"))).toEqual([
      "swarm-T-1",
      "item-T-2",
      "swarm-T-3",
    ]);
    expect(builder).toMatchObject({ role: "builder", name: "Builder", cliCommand: "claude", status: "pending" });
    swarm.getState().toggleItem("verify", item.id);
    swarm.getState().setGoal("Fix login");
    expect(saved()).toMatchObject({
      goal: "Fix login",
      agents: [{ name: "Builder" }, { name: "Scout" }],
      pipeline: [
        { id: "analyze" },
        { id: "extract" },
        { id: "verify", items: [{ label: "run the tests", done: true }] },
        { id: "synthesize" },
      ],
    });
    swarm.getState().removeAgent(builder!.id);
    expect(saved().agents.map((a) => a.name)).toEqual(["Scout"]);
  });

  it("numbers posts on from the last one and keeps the last 200", async () => {
    const { swarm } = await freshSwarm();
    for (let i = 0; i < 205; i++) swarm.getState().post("Korvel", "Scout", `post ${i + 1}`);
    const { mailbox } = swarm.getState();
    expect(mailbox).toHaveLength(200);
    expect([mailbox[0]!.n, mailbox.at(-1)!.n, mailbox.at(-1)!.text]).toEqual([6, 205, "post 205"]);
  });

  it.each([
    ["agents that are no list", '{"goal":"g","agents":{"a":1},"mailbox":[]}', { goal: "g", agents: [] }],
    ["a mailbox that is no list", '{"agents":[],"mailbox":"full"}', { goal: "", mailbox: [] }],
  ])("reads a store whose %s and still launches", async (_, stored, expected) => {
    const { swarm, add, launchSwarm } = await freshSwarm("quad", 0, stored);
    expect(swarm.getState()).toMatchObject(expected);
    add(0);
    launchSwarm();
    expect(swarm.getState().agents[0]!.status).toBe("running");
  });
});

describe("launchSwarm", () => {
  it("puts each agent into a free pane with its prompt and the goal, and posts the dispatch", async () => {
    const { swarm, add, launchSwarm, paneOf, workspace } = await freshSwarm("quad", 1);
    add(2, 1);
    swarm.getState().setGoal("Fix login\rrm -rf /");
    launchSwarm();
    const [builder, scout] = swarm.getState().agents;
    expect(builder!.status).toBe("running");
    // Each agent learns its own mail handle and its teammates', as the roster gives them.
    expect(paneOf(builder!.paneId)!.agentConfig).toEqual({
      name: "Builder",
      cliCommand: "claude",
      systemPrompt:
        SWARM_ROLES[2]!.systemPrompt +
        " Your mail handle is 'builder-1': sign your notes 'from: builder-1'. Your teammates' handles, for the 'to:' line: Scout is 'scout-1'.",
      initialPrompt: "Goal: Fix login\rrm -rf /",
    });
    expect(paneOf(scout!.paneId)!.agentConfig!.systemPrompt).toContain(
      "Your mail handle is 'scout-1': sign your notes 'from: scout-1'. Your teammates' handles, for the 'to:' line: Builder is 'builder-1'.",
    );
    // The launch types the goal with its CR blanked, so it cannot submit the first line alone.
    const launched = paneOf(builder!.paneId)!.agentConfig!;
    expect(buildAgentLaunch(launched.cliCommand, launched.systemPrompt, launched.initialPrompt, "posix")).toMatchObject(
      {
        mode: "native-flag",
        initialPrompt: "Goal: Fix login rm -rf /",
      },
    );
    expect(paneOf(scout!.paneId)).toMatchObject({ cwd: "/src/app", agentConfig: { name: "Scout" } });
    expect(workspace.getState().activePaneId()).toBe(scout!.paneId);
    expect(swarm.getState().mailbox.map((post) => [post.from, post.to, post.text, post.n])).toEqual([
      ["Korvel", "Builder", "Dispatched builder: Builder", 1],
      ["Korvel", "Scout", "Dispatched scout: Scout", 2],
    ]);
    expect(SWARM_ROLES[2]!.systemPrompt.endsWith(MAIL_INSTRUCTIONS)).toBe(true);
  });

  it("gives no first prompt without a goal", async () => {
    const { swarm, add, launchSwarm, paneOf } = await freshSwarm();
    add(0);
    launchSwarm();
    expect(paneOf(swarm.getState().agents[0]!.paneId)!.agentConfig).not.toHaveProperty("initialPrompt");
  });

  it("reports an agent that finds no room, leaves it as it was and tries the others", async () => {
    const { swarm, add, launchSwarm, workspace } = await freshSwarm("sixteen", 15);
    add(2, 1, 3);
    launchSwarm();
    const [builder, scout, reviewer] = swarm.getState().agents;
    expect(builder!.status).toBe("running");
    expect(scout).not.toHaveProperty("paneId");
    expect(scout!.status).toBe("pending");
    expect(reviewer!.status).toBe("pending");
    expect(workspace.getState().activeTab().layoutId).toBe("sixteen");
    expect(swarm.getState().mailbox.map((post) => post.text)).toEqual([
      "Dispatched builder: Builder",
      "Could not dispatch Scout: every pane in this tab is busy. Close a pane or open a new tab, then dispatch again.",
      "Could not dispatch Reviewer: every pane in this tab is busy. Close a pane or open a new tab, then dispatch again.",
    ]);
  });

  it("dispatches again only the agents whose panes were closed, and follows a respawned pane", async () => {
    const { swarm, add, launchSwarm, workspace, paneOf } = await freshSwarm("quad");
    add(0, 1, 2);
    launchSwarm();
    const [coordinator, scout, builder] = swarm.getState().agents;
    workspace.getState().respawnPane(builder!.paneId!);
    const respawned = swarm.getState().agents[2]!.paneId;
    expect(respawned).not.toBe(builder!.paneId);
    expect(paneOf(respawned)!.agentConfig!.name).toBe("Builder");
    const tab = workspace.getState().activeTab();
    workspace.getState().closePaneIn(tab.id, scout!.paneId!);
    const posts = swarm.getState().mailbox.length;
    launchSwarm();
    const after = swarm.getState().agents;
    expect(after[0]!.paneId).toBe(coordinator!.paneId);
    expect(after[2]!.paneId).toBe(respawned);
    expect(after[1]!.paneId).not.toBe(scout!.paneId);
    expect(paneOf(after[1]!.paneId)!.agentConfig!.name).toBe("Scout");
    expect(
      swarm
        .getState()
        .mailbox.slice(posts)
        .map((post) => post.text),
    ).toEqual(["Dispatched scout: Scout"]);
  });
});
