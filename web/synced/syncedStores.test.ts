// The synced task and agent stores against the fake cloud service on 127.0.0.1, over a page
// storage and a token store held in memory.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startFakeCloud, type FakeCloud } from "../../tests/fake-cloud/index.mjs";
import { createPlatformClient, type PlatformApi } from "../cloud/cloudClient";
import { memoryTokenStore } from "../testing/tokens";
import { AGENTS_KEY, createAgentsStore, type AgentsStore } from "./agentsStore";
import { NOT_CONNECTED_TEXT, TASKS_KEY, createTasksStore, goneNotice, type Task, type TasksStore } from "./tasksStore";

const TOKEN = "tok-synced-5d2a81";

class MemoryStorage {
  map = new Map<string, string>();
  getItem(key: string) {
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.map.set(key, value);
  }
}

let cloud: FakeCloud;
let storage: MemoryStorage;
beforeAll(async () => {
  cloud = await startFakeCloud({ tokens: [TOKEN] });
});
afterAll(() => cloud.close());
beforeEach(() => {
  cloud.reset();
  cloud.state.projects.push({ id: "proj-a", name: "Alpha" }, { id: "proj-b", name: "Beta" });
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
});

function api(token: string | null = TOKEN, timeoutMs?: number): PlatformApi {
  const tokens = memoryTokenStore(token);
  return createPlatformClient({
    platformUrl: cloud.origin,
    ...tokens,
    fetch: (a, i) => globalThis.fetch(a, i),
    ...(timeoutMs === undefined ? {} : { timeoutMs }),
  }).platformApi;
}

// A client that gives up long before the service answers a held request (`holdMs`).
const IMPATIENT_MS = 300;
const HELD = { pass: true, holdMs: 3_000, times: 1 } as const;

interface Page {
  tasks: TasksStore;
  agents: AgentsStore;
  warn: ReturnType<typeof vi.fn>;
}

// One page load over the current storage.
function page(client: PlatformApi = api()): Page {
  const warn = vi.fn();
  return {
    tasks: createTasksStore({ loadApi: async () => client, warn }),
    agents: createAgentsStore({ loadApi: async () => client, warn }),
    warn,
  };
}

const taskRequests = () =>
  cloud
    .requests()
    .filter((request) => /^\/api\/(tasks|projects\/[^/]+\/tasks)/.test(request.address))
    .map((request) => `${request.method} ${request.address}`);

const remoteTask = (id: string, projectId: string, instructions: string, status = "TODO") => ({
  id,
  projectId,
  instructions,
  status,
  createdAt: "2026-03-01T10:00:00.000Z",
});

const syncedTask = (id: string, remoteId: string, projectId: string, createdAt: number): Task => ({
  id,
  remoteId,
  projectId,
  instructions: id,
  status: "todo",
  createdAt,
});

async function settle(store: { getState(): { settled(): Promise<void> } }) {
  await store.getState().settled();
}

describe("the tasks store against the service", () => {
  it.each<[string, (p: Page) => Promise<void>]>([
    [
      "a blank task is not sent; saved as in review it is created, then updated, and ends clean",
      async ({ tasks }) => {
        tasks.getState().setProject("proj-a");
        const task = tasks.getState().addTask("");
        await settle(tasks);
        expect(taskRequests()).toEqual([]);
        tasks.getState().updateTask(task.id, { instructions: "do x", status: "in-review" });
        await settle(tasks);
        expect(taskRequests().map((line) => line.split(" ")[0])).toEqual(["POST", "PATCH"]);
        expect(cloud.state.tasks).toMatchObject([{ instructions: "do x", status: "IN_REVIEW", projectId: "proj-a" }]);
        expect(tasks.getState().tasks).toMatchObject([{ id: task.id, remoteId: cloud.state.tasks[0]?.id }]);
        expect(tasks.getState().syncSets()).toEqual({ dirty: [], tombstoned: [] });
      },
    ],
    [
      "a task deleted while its creation is under way is deleted on the service and leaves no tombstone",
      async ({ tasks }) => {
        tasks.getState().setProject("proj-a");
        cloud.respond("POST", "/api/projects/proj-a/tasks", { pass: true, delayMs: 200, times: 1 });
        const task = tasks.getState().addTask("do x");
        tasks.getState().deleteTask(task.id);
        expect(tasks.getState().syncSets().tombstoned).toEqual([task.id]);
        await settle(tasks);
        expect(taskRequests().map((line) => line.split(" ")[0])).toEqual(["POST", "DELETE"]);
        expect(cloud.state.tasks).toEqual([]);
        expect(tasks.getState().syncSets().tombstoned).toEqual([]);
        expect(JSON.parse(storage.getItem(TASKS_KEY) ?? "")).toMatchObject({ tasks: [], tombstoned: [] });
      },
    ],
    [
      "a task deleted while the service fails stays tombstoned; the next pull deletes it again and never shows it",
      async ({ tasks }) => {
        cloud.state.tasks.push(remoteTask("rt-1", "proj-a", "old work"));
        tasks.getState().setProject("proj-a");
        await tasks.getState().pullFromPlatform();
        const [local] = tasks.getState().tasks;
        cloud.respond("DELETE", "/api/tasks/rt-1", { status: 503, body: { error: "down" }, times: 1 });
        tasks.getState().deleteTask(local!.id);
        await settle(tasks);
        expect(tasks.getState().syncSets().tombstoned).toEqual(["rt-1"]);
        expect(cloud.state.tasks).toHaveLength(1);
        await tasks.getState().pullFromPlatform();
        expect(tasks.getState().tasks).toEqual([]);
        await settle(tasks);
        expect(cloud.state.tasks).toEqual([]);
        expect(tasks.getState().syncSets().tombstoned).toEqual([]);
      },
    ],
    [
      "an edit whose update failed outlives a pull of older values, which sends it again",
      async ({ tasks }) => {
        cloud.state.tasks.push(remoteTask("rt-1", "proj-a", "old work"));
        tasks.getState().setProject("proj-a");
        await tasks.getState().pullFromPlatform();
        const id = tasks.getState().tasks[0]!.id;
        cloud.respond("PATCH", "/api/tasks/rt-1", { status: 500, body: { error: "busy" }, times: 1 });
        tasks.getState().updateTask(id, { instructions: "new work" });
        await settle(tasks);
        expect(tasks.getState().syncSets().dirty).toEqual([id]);
        await tasks.getState().pullFromPlatform();
        expect(tasks.getState().tasks).toMatchObject([{ id, instructions: "new work" }]);
        await settle(tasks);
        expect(cloud.state.tasks[0]?.instructions).toBe("new work");
        expect(tasks.getState().syncSets().dirty).toEqual([]);
      },
    ],
    [
      "a pull pushes a creation that failed before",
      async ({ tasks }) => {
        tasks.getState().setProject("proj-a");
        cloud.respond("POST", "/api/projects/proj-a/tasks", { status: 503, body: { error: "down" }, times: 1 });
        const task = tasks.getState().addTask("do x");
        await settle(tasks);
        expect(tasks.getState().tasks[0]?.remoteId).toBeUndefined();
        await tasks.getState().pullFromPlatform();
        await settle(tasks);
        expect(cloud.state.tasks).toMatchObject([{ instructions: "do x" }]);
        expect(tasks.getState().tasks).toMatchObject([{ id: task.id, remoteId: cloud.state.tasks[0]?.id }]);
      },
    ],
  ])("%s", async (_name, run) => {
    await run(page());
  });

  it("drops a synced task of the bound project that the service lost, keeps one of another project, and orders by time", async () => {
    cloud.state.tasks.push(remoteTask("rt-new", "proj-a", "listed"));
    storage.setItem(
      TASKS_KEY,
      JSON.stringify({
        tasks: [syncedTask("gone", "rt-gone", "proj-a", 1), syncedTask("other", "rt-other", "proj-b", 3)],
        projectId: "proj-a",
        dirty: [],
        tombstoned: [],
      }),
    );
    const { tasks } = page();
    await tasks.getState().pullFromPlatform();
    expect(tasks.getState().tasks.map((task) => task.id)).toEqual(["other", "rt-new"]);
    expect(tasks.getState().tasks[1]).toMatchObject({
      remoteId: "rt-new",
      createdAt: Date.parse("2026-03-01T10:00:00.000Z"),
    });
  });

  // A client whose listings, once answered, wait for `release`: what the service lists is what
  // it had when asked.
  function heldListings() {
    const real = api();
    let listed!: () => void;
    const listingArrived = new Promise<void>((resolve) => (listed = resolve));
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const held =
      <T>(list: (projectId: string) => Promise<T>) =>
      async (projectId: string) => {
        const answer = await list(projectId);
        listed();
        await gate;
        return answer;
      };
    return {
      client: { ...real, listTasks: held(real.listTasks), listAgents: held(real.listAgents) },
      listingArrived,
      release,
    };
  }

  it.each<[string, (p: Page) => { pull: Promise<void>; make(): { id: string } }, (p: Page) => unknown[]]>([
    [
      "a task",
      ({ tasks }) => {
        tasks.getState().setProject("proj-a");
        return { pull: tasks.getState().pullFromPlatform(), make: () => tasks.getState().addTask("made meanwhile") };
      },
      ({ tasks }) => tasks.getState().tasks,
    ],
    [
      "an agent definition, with its command",
      ({ agents }) => ({
        pull: agents.getState().pullFromPlatform("proj-a"),
        make: () =>
          agents.getState().addAgent({ name: "Reviewer", cliCommand: "codex --quiet", systemPrompt: "Review" }),
      }),
      ({ agents }) => agents.getState().agents,
    ],
  ])("keeps %s when its creation was answered while a pull waited for its listing", async (_name, start, list) => {
    const { client, listingArrived, release } = heldListings();
    const current = page(client);
    const { pull, make } = start(current);
    await listingArrived;
    const made = make();
    await settle(current.tasks);
    await settle(current.agents);
    const remoteId = [...cloud.state.tasks, ...cloud.state.agents][0]?.id;
    expect(remoteId).toBeDefined();
    release();
    await pull;
    expect(list(current)).toEqual([expect.objectContaining({ ...made, remoteId, projectId: "proj-a" })]);
  });

  it.each([
    ["signed out", null, undefined, NOT_CONNECTED_TEXT, false],
    [
      "the listing failing",
      TOKEN,
      { status: 500, body: { error: "database away" } },
      "Sync failed: database away",
      true,
    ],
  ])("a pull with %s leaves the list as it was and says why", async (_name, token, answer, text, warned) => {
    const kept = syncedTask("kept", "rt-kept", "proj-a", 1);
    storage.setItem(TASKS_KEY, JSON.stringify({ tasks: [kept], projectId: "proj-a", dirty: [], tombstoned: [] }));
    if (answer) cloud.respond("GET", "/api/projects/proj-a/tasks", answer);
    const { tasks, warn } = page(api(token));
    await tasks.getState().pullFromPlatform();
    expect(tasks.getState()).toMatchObject({ tasks: [kept], syncing: false, syncError: text });
    expect(warn.mock.calls.map(([message]) => message as string)).toEqual(warned ? ["Task pull failed:"] : []);
  });

  it("stays syncing until the last of two overlapping pulls ends", async () => {
    const real = api();
    const gates: (() => void)[] = [];
    const { tasks } = page({
      ...real,
      listTasks: async (projectId) => {
        const answer = await real.listTasks(projectId);
        await new Promise<void>((resolve) => gates.push(resolve));
        return answer;
      },
    });
    tasks.getState().setProject("proj-a");
    const first = tasks.getState().pullFromPlatform();
    const second = tasks.getState().pullFromPlatform();
    await vi.waitFor(() => expect(gates).toHaveLength(2));
    gates[1]!();
    await second;
    expect(tasks.getState().syncing).toBe(true);
    gates[0]!();
    await first;
    expect(tasks.getState().syncing).toBe(false);
  });

  it("sends one request at a time per task and ends with the last edit, clean", async () => {
    cloud.state.tasks.push(remoteTask("rt-1", "proj-a", "v0"));
    const real = api();
    let open = 0;
    let most = 0;
    const counted: PlatformApi = {
      ...real,
      updateTask: async (...args) => {
        most = Math.max(most, ++open);
        try {
          return await real.updateTask(...args);
        } finally {
          open--;
        }
      },
    };
    const { tasks } = page(counted);
    tasks.getState().setProject("proj-a");
    await tasks.getState().pullFromPlatform();
    const id = tasks.getState().tasks[0]!.id;
    cloud.respond("PATCH", "/api/tasks/rt-1", { pass: true, delayMs: 100, times: 1 });
    tasks.getState().updateTask(id, { instructions: "v1" });
    tasks.getState().moveTask(id, "complete");
    tasks.getState().updateTask(id, { instructions: "v2" });
    await settle(tasks);
    expect(most).toBe(1);
    expect(cloud.state.tasks[0]).toMatchObject({ instructions: "v2", status: "COMPLETE" });
    expect(tasks.getState().syncSets().dirty).toEqual([]);
  });

  it("clears the tombstone of a task deleted while a creation that then failed was under way", async () => {
    const { tasks } = page();
    tasks.getState().setProject("proj-a");
    cloud.respond("POST", "/api/projects/proj-a/tasks", { status: 503, delayMs: 100, times: 1 });
    const task = tasks.getState().addTask("do x");
    tasks.getState().deleteTask(task.id);
    await settle(tasks);
    expect(tasks.getState().syncSets().tombstoned).toEqual([]);
    expect(cloud.state.tasks).toEqual([]);
  });
});

describe("answers that never came and records gone elsewhere", () => {
  const posts = () => taskRequests().filter((line) => line.startsWith("POST "));

  it.each<[string, (p: Page, task: Task) => Page, Partial<Task>]>([
    ["pulled by the same page", (current) => current, { status: "todo" }],
    ["pulled after a restart", () => page(), { status: "todo" }],
    [
      "moved on the board before the pull",
      (current, task) => {
        current.tasks.getState().moveTask(task.id, "in-progress");
        return current;
      },
      { status: "in-progress" },
    ],
  ])(
    "a creation the service made but answered after the time limit is adopted, not posted again, when %s",
    async (_name, before, expected) => {
      const first = page(api(TOKEN, IMPATIENT_MS));
      first.tasks.getState().setProject("proj-a");
      cloud.respond("POST", "/api/projects/proj-a/tasks", HELD);
      const task = first.tasks.getState().addTask("do x");
      await settle(first.tasks);
      expect(first.tasks.getState().tasks).toEqual([expect.not.objectContaining({ remoteId: expect.anything() })]);
      expect(cloud.state.tasks).toHaveLength(1);

      const current = before(first, task);
      await current.tasks.getState().pullFromPlatform();
      await settle(current.tasks);
      expect(posts()).toHaveLength(1);
      expect(cloud.state.tasks).toHaveLength(1);
      expect(current.tasks.getState().tasks).toEqual([
        expect.objectContaining({ id: task.id, remoteId: cloud.state.tasks[0]!.id, projectId: "proj-a", ...expected }),
      ]);
      expect(cloud.state.tasks[0]).toMatchObject({ status: expected.status === "todo" ? "TODO" : "IN_PROGRESS" });
      expect(current.tasks.getState().syncSets()).toEqual({ dirty: [], tombstoned: [] });
    },
  );

  it("still creates a task whose creation was refused, and adopts no listed task of other fields", async () => {
    cloud.state.tasks.push(remoteTask("rt-other", "proj-a", "do y"));
    const { tasks } = page();
    tasks.getState().setProject("proj-a");
    cloud.respond("POST", "/api/projects/proj-a/tasks", { status: 503, body: { error: "down" }, times: 1 });
    tasks.getState().addTask("do x");
    await settle(tasks);
    await tasks.getState().pullFromPlatform();
    await settle(tasks);
    expect(cloud.state.tasks.map((task) => task.instructions)).toEqual(["do y", "do x"]);
    expect(
      tasks
        .getState()
        .tasks.map((task) => task.instructions)
        .sort(),
    ).toEqual(["do x", "do y"]);
  });

  it("a task edited here and deleted elsewhere leaves the board, the sets end empty, and the user is told", async () => {
    cloud.state.tasks.push(remoteTask("rt-1", "proj-a", "old work"));
    const { tasks } = page();
    tasks.getState().setProject("proj-a");
    await tasks.getState().pullFromPlatform();
    const id = tasks.getState().tasks[0]!.id;
    cloud.state.tasks.length = 0;
    tasks.getState().updateTask(id, { instructions: "new work", status: "in-review" });
    await settle(tasks);
    expect(tasks.getState().tasks).toEqual([]);
    expect(tasks.getState().syncSets()).toEqual({ dirty: [], tombstoned: [] });
    expect(JSON.parse(storage.getItem(TASKS_KEY) ?? "")).toMatchObject({ tasks: [], dirty: [], tombstoned: [] });
    expect(tasks.getState().goneTask).toMatchObject({ id, instructions: "new work", status: "in-review" });
    expect(goneNotice(tasks.getState().goneTask!)).toBe(
      "A task you changed here was deleted on the service, so it left the board: “new work”. Your change was not saved there.",
    );
    expect(taskRequests().filter((line) => line.startsWith("PATCH "))).toHaveLength(1);

    // The user keeps the change as a task of its own.
    tasks.getState().restoreGoneTask();
    await settle(tasks);
    expect(tasks.getState().goneTask).toBeNull();
    expect(cloud.state.tasks).toMatchObject([{ instructions: "new work", status: "IN_REVIEW", projectId: "proj-a" }]);
    expect(tasks.getState().tasks).toEqual([
      expect.objectContaining({ instructions: "new work", status: "in-review", remoteId: cloud.state.tasks[0]!.id }),
    ]);
    expect(tasks.getState().syncSets()).toEqual({ dirty: [], tombstoned: [] });
  });

  it("an agent definition edited here and deleted elsewhere leaves the library with a warning", async () => {
    cloud.state.agents.push({ id: "ra-1", projectId: "proj-a", name: "Reviewer", systemPrompt: "Review" });
    const { agents, warn } = page();
    await agents.getState().pullFromPlatform("proj-a");
    cloud.state.agents.length = 0;
    agents.getState().updateAgent("ra-1", { systemPrompt: "Review twice" });
    await settle(agents);
    expect(agents.getState().agents).toEqual([]);
    expect(agents.getState().syncSets()).toEqual({ dirty: [], tombstoned: [] });
    expect(warn.mock.calls).toEqual([["An agent definition changed here was deleted on the service:", "Reviewer"]]);
  });

  it.each<[string, (tasks: TasksStore) => Promise<void>]>([
    ["a deletion answered 404", async () => {}],
    [
      "a deletion whose answer was lost, at the next pull",
      async (tasks) => {
        expect(tasks.getState().syncSets().tombstoned).toEqual(["rt-1"]);
        await tasks.getState().pullFromPlatform();
        await settle(tasks);
      },
    ],
  ])("%s clears its tombstone", async (name, after) => {
    cloud.state.tasks.push(remoteTask("rt-1", "proj-a", "old work"));
    const { tasks } = page(api(TOKEN, IMPATIENT_MS));
    tasks.getState().setProject("proj-a");
    await tasks.getState().pullFromPlatform();
    if (name.includes("404")) cloud.state.tasks.length = 0;
    else cloud.respond("DELETE", "/api/tasks/rt-1", HELD);
    tasks.getState().deleteTask(tasks.getState().tasks[0]!.id);
    await settle(tasks);
    await after(tasks);
    expect(cloud.state.tasks).toEqual([]);
    expect(tasks.getState().tasks).toEqual([]);
    expect(tasks.getState().syncSets()).toEqual({ dirty: [], tombstoned: [] });
    expect(JSON.parse(storage.getItem(TASKS_KEY) ?? "")).toMatchObject({ tombstoned: [] });
  });
});

describe("the agents store against the service", () => {
  it("sends a definition made before any pull at the first pull, which adopts it", async () => {
    const { agents } = page();
    const agent = agents.getState().addAgent({ name: "Planner", cliCommand: "codex", systemPrompt: "Plan" });
    await settle(agents);
    expect(cloud.state.agents).toEqual([]);
    await agents.getState().pullFromPlatform("proj-b");
    await settle(agents);
    expect(cloud.state.agents).toMatchObject([{ name: "Planner", systemPrompt: "Plan", projectId: "proj-b" }]);
    expect(agents.getState().agents).toEqual([{ ...agent, remoteId: cloud.state.agents[0]?.id, projectId: "proj-b" }]);
  });

  it("keeps the library's order and a definition's command, gives new ones \"claude\", and is silent signed out", async () => {
    cloud.state.agents.push(
      { id: "ra-2", projectId: "proj-a", name: "Second", systemPrompt: "2" },
      { id: "ra-1", projectId: "proj-a", name: "First", systemPrompt: "1" },
      { id: "ra-3", projectId: "proj-a", name: "Third", systemPrompt: "3" },
    );
    storage.setItem(
      AGENTS_KEY,
      JSON.stringify([
        { id: "a1", remoteId: "ra-1", name: "First", cliCommand: "codex", systemPrompt: "1", projectId: "proj-a" },
        { id: "a2", remoteId: "ra-2", name: "Second", cliCommand: "agy", systemPrompt: "2", projectId: "proj-a" },
      ]),
    );
    const { agents } = page();
    await agents.getState().pullFromPlatform("proj-a");
    expect(agents.getState().agents.map((agent) => [agent.id, agent.cliCommand])).toEqual([
      ["a1", "codex"],
      ["a2", "agy"],
      ["ra-3", "claude"],
    ]);

    const signedOut = page(api(null));
    await signedOut.agents.getState().pullFromPlatform("proj-a");
    expect(signedOut.warn).not.toHaveBeenCalled();
  });
});

describe("reading the stored values", () => {
  it.each([
    [
      "a bare list of agents, with the sets empty",
      AGENTS_KEY,
      [{ id: "a1", name: "A", cliCommand: "claude", systemPrompt: "" }],
      { agents: [{ id: "a1", name: "A", cliCommand: "claude", systemPrompt: "" }] },
      { dirty: [], tombstoned: [] },
    ],
    [
      "agents whose elements lack a text id, which are dropped",
      AGENTS_KEY,
      { agents: [{ id: 7 }, null, "x", { id: "a1", name: "A" }], dirty: ["a1"], tombstoned: "no list" },
      { agents: [{ id: "a1", name: "A" }] },
      { dirty: ["a1"], tombstoned: [] },
    ],
    [
      "tasks whose elements lack a text id, which are dropped, and a project that is no text",
      TASKS_KEY,
      { tasks: [[], { instructions: "no id" }, { id: "t1", instructions: "" }], projectId: 4, dirty: ["t1"] },
      { tasks: [{ id: "t1", instructions: "" }], projectId: null },
      { dirty: ["t1"], tombstoned: [] },
    ],
    [
      "tombstones: a remote id stays, a local id of a creation from an earlier run goes",
      TASKS_KEY,
      { tasks: [], projectId: "proj-a", dirty: [], tombstoned: ["rt-9", "task-m3x2k1-4"] },
      { tasks: [], projectId: "proj-a" },
      { dirty: [], tombstoned: ["rt-9"] },
    ],
  ])("reads %s", (_name, key, stored, state, sets) => {
    storage.setItem(key, JSON.stringify(stored));
    const store = key === TASKS_KEY ? page().tasks : page().agents;
    expect(store.getState()).toMatchObject(state);
    expect(store.getState().syncSets()).toEqual(sets);
  });

  it("backs up tasks without a task list and starts from the default", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    storage.setItem(TASKS_KEY, '{"projectId":"proj-a"}');
    const { tasks } = page();
    expect(tasks.getState()).toMatchObject({ tasks: [], projectId: null });
    expect(storage.getItem(`${TASKS_KEY}.corrupt`)).toBe('{"projectId":"proj-a"}');
    warn.mockRestore();
  });
});
