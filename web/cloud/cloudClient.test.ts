// The cloud client against the fake cloud service on 127.0.0.1, over a token store whose
// places are in memory.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { startFakeCloud, type FakeCloud } from "../../tests/fake-cloud/index.mjs";
import {
  answerStatus,
  NotConnectedError,
  REQUEST_TIMEOUT_MS,
  createPlatformClient,
  type PlatformApi,
  type PlatformClientParts,
} from "./cloudClient";
import { memoryTokenStore } from "../testing/tokens";
import type { TokenStore } from "./tokenStore";

const TOKEN = "tok-client-7c1e93a0";
const SESSION_EXPIRED = "Your Korvel session expired - reconnect in Settings → Platform Connection.";
const TIMED_OUT = "The Korvel server did not respond within 30s. Check your connection and try again.";

let cloud: FakeCloud;
beforeAll(async () => {
  cloud = await startFakeCloud({ tokens: [TOKEN] });
});
afterAll(() => cloud.close());
afterEach(() => vi.useRealTimers());

interface Sent {
  address: string;
  method: string;
  body: unknown;
  headers: Record<string, string>;
}

// A client whose token store starts with `stored` in the credential store, and what it handed
// to fetch. `beforeSend` runs as each request leaves.
function client(
  stored: string | null = TOKEN,
  options: Partial<PlatformClientParts> & { beforeSend?(tokens: TokenStore): void } = {},
) {
  const tokens = memoryTokenStore(stored);
  const sent: Sent[] = [];
  const { platformApi, platformRequest } = createPlatformClient({
    platformUrl: cloud.origin,
    ...tokens,
    fetch: (address, init) => {
      const body = typeof init.body === "string" ? (JSON.parse(init.body) as unknown) : undefined;
      sent.push({
        address,
        method: init.method ?? "GET",
        body,
        headers: Object.fromEntries(new Headers(init.headers).entries()),
      });
      options.beforeSend?.(tokens);
      return globalThis.fetch(address, init);
    },
    ...options,
  });
  return { api: platformApi, platformRequest, tokens, sent };
}

// One project with one task and one agent definition, under fixed ids.
function seed() {
  cloud.reset();
  cloud.state.projects.push({ id: "proj-a", name: "Alpha" });
  cloud.state.tasks.push({
    id: "task-a",
    projectId: "proj-a",
    instructions: "Write the parser",
    status: "IN_PROGRESS",
    createdAt: "2026-01-02T03:04:05.000Z",
  });
  cloud.state.agents.push({ id: "agent-a", projectId: "proj-a", name: "Reviewer", systemPrompt: "Be terse" });
  cloud.state.byok.set("openai", "sk-openai-0123456789");
}

type Row = [string, (api: PlatformApi) => Promise<unknown>, string, string, unknown, unknown];

describe("every operation", () => {
  const rows: Row[] = [
    ["listProjects", (api) => api.listProjects(), "GET", "/api/projects", undefined, [{ id: "proj-a", name: "Alpha" }]],
    [
      "createProject without a description",
      (api) => api.createProject("Beta"),
      "POST",
      "/api/projects",
      { name: "Beta" },
      { id: expect.any(String) as unknown, name: "Beta" },
    ],
    [
      "createProject with a description",
      (api) => api.createProject("Beta", "the second"),
      "POST",
      "/api/projects",
      { name: "Beta", description: "the second" },
      { id: expect.any(String) as unknown, name: "Beta", description: "the second" },
    ],
    ["deleteProject", (api) => api.deleteProject("proj-a"), "DELETE", "/api/projects/proj-a", undefined, { ok: true }],
    [
      "listTasks",
      (api) => api.listTasks("proj-a"),
      "GET",
      "/api/projects/proj-a/tasks",
      undefined,
      [
        {
          id: "task-a",
          instructions: "Write the parser",
          status: "in-progress",
          createdAt: "2026-01-02T03:04:05.000Z",
        },
      ],
    ],
    [
      "createTask without knowledge",
      (api) => api.createTask("proj-a", "Fix the build"),
      "POST",
      "/api/projects/proj-a/tasks",
      { instructions: "Fix the build" },
      {
        id: expect.any(String) as unknown,
        instructions: "Fix the build",
        status: "todo",
        createdAt: expect.any(String) as unknown,
      },
    ],
    [
      "createTask with knowledge",
      (api) => api.createTask("proj-a", "Fix the build", "CI log"),
      "POST",
      "/api/projects/proj-a/tasks",
      { instructions: "Fix the build", taskKnowledge: "CI log" },
      expect.objectContaining({ taskKnowledge: "CI log", status: "todo" }),
    ],
    [
      "updateTask without a status",
      (api) => api.updateTask("task-a", { instructions: "Write the lexer" }),
      "PATCH",
      "/api/tasks/task-a",
      { instructions: "Write the lexer" },
      expect.objectContaining({ instructions: "Write the lexer", status: "in-progress" }),
    ],
    [
      "updateTask to in-review",
      (api) => api.updateTask("task-a", { status: "in-review" }),
      "PATCH",
      "/api/tasks/task-a",
      { status: "IN_REVIEW" },
      expect.objectContaining({ id: "task-a", status: "in-review" }),
    ],
    ["deleteTask", (api) => api.deleteTask("task-a"), "DELETE", "/api/tasks/task-a", undefined, { ok: true }],
    [
      "listAgents",
      (api) => api.listAgents("proj-a"),
      "GET",
      "/api/projects/proj-a/agents",
      undefined,
      [{ id: "agent-a", name: "Reviewer", systemPrompt: "Be terse" }],
    ],
    [
      "createAgent",
      (api) => api.createAgent("proj-a", "Tester", "Write tests"),
      "POST",
      "/api/projects/proj-a/agents",
      { name: "Tester", systemPrompt: "Write tests" },
      { id: expect.any(String) as unknown, name: "Tester", systemPrompt: "Write tests" },
    ],
    [
      "updateAgent",
      (api) => api.updateAgent("agent-a", { name: "Critic" }),
      "PATCH",
      "/api/agents/agent-a",
      { name: "Critic" },
      { id: "agent-a", name: "Critic", systemPrompt: "Be terse" },
    ],
    ["deleteAgent", (api) => api.deleteAgent("agent-a"), "DELETE", "/api/agents/agent-a", undefined, { ok: true }],
    [
      "setByokKey",
      (api) => api.setByokKey("anthropic", "sk-ant-abcdefgh1234"),
      "POST",
      "/api/byok",
      { provider: "anthropic", key: "sk-ant-abcdefgh1234" },
      { masked: "sk-a••••1234" },
    ],
    [
      "listByokKeys",
      (api) => api.listByokKeys(),
      "GET",
      "/api/byok",
      undefined,
      { keys: [{ provider: "openai", masked: "sk-o••••6789" }] },
    ],
    [
      "deleteByokKey, the provider encoded",
      (api) => api.deleteByokKey("open ai/&x"),
      "DELETE",
      "/api/byok?provider=open%20ai%2F%26x",
      undefined,
      { ok: true },
    ],
  ];

  it.each(rows)("%s", async (_name, call, method, address, body, answer) => {
    seed();
    const { api, sent } = client();
    await expect(call(api)).resolves.toEqual(answer);
    expect(sent).toEqual([
      {
        address: `${cloud.origin}${address}`,
        method,
        body,
        headers: expect.objectContaining({
          "content-type": "application/json",
          authorization: `Bearer ${TOKEN}`,
        }) as unknown,
      },
    ]);
    expect(cloud.requests().map(({ method, address, bearer }) => ({ method, address, bearer }))).toEqual([
      { method, address, bearer: "valid" },
    ]);
  });

  it("fails with NotConnectedError without a token, and sends nothing", async () => {
    seed();
    const { api } = client(null);
    for (const [, call] of rows) {
      const failure = await call(api).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(NotConnectedError);
      expect(failure).toMatchObject({ name: "NotConnectedError", message: "Not connected to Korvel" });
    }
    expect(cloud.requests()).toEqual([]);
  });

  it("reads a wire status it does not know as todo", async () => {
    seed();
    cloud.state.tasks[0]!.status = "BLOCKED";
    const [task] = await client().api.listTasks("proj-a");
    expect(task?.status).toBe("todo");
  });

  it("leaves the service's log free of the token", async () => {
    seed();
    const { api } = client();
    await api.listProjects();
    await api.listProjects("tok-pasted-55aa").catch(() => {});
    expect(JSON.stringify(cloud.requests())).not.toMatch(/tok-client|tok-pasted/);
  });
});

describe("a failed answer", () => {
  it.each([
    ["with the service's error text", { status: 500, body: { error: "x" } }, "x"],
    ["without a body", { status: 500 }, "Platform API /api/projects failed (500)"],
    [
      "with an error body that is no JSON",
      { status: 502, body: "Bad gateway" },
      "Platform API /api/projects failed (502)",
    ],
    ["with an empty error text", { status: 404, body: { error: "" } }, "Platform API /api/projects failed (404)"],
  ])("%s", async (_name, answer, message) => {
    seed();
    cloud.respond("GET", "/api/projects", { ...answer, times: 1 });
    const failure: unknown = await client()
      .api.listProjects()
      .catch((error: unknown) => error);
    expect(failure).toEqual(new Error(message));
    expect(answerStatus(failure)).toBe(answer.status);
  });

  it("401 to the stored token signs the user out everywhere", async () => {
    seed();
    const { api, tokens } = client("tok-expired-01");
    const told: (string | null)[] = [];
    tokens.onAuthTokenChange((token) => told.push(token));
    await expect(api.listProjects()).rejects.toThrow(new Error(SESSION_EXPIRED));
    expect(tokens.getAuthToken()).toBeNull();
    expect(tokens.isSignedIn()).toBe(false);
    expect(told).toEqual(["tok-expired-01", null]);
  });

  it("401 to an explicit token keeps the stored one", async () => {
    seed();
    const { api, tokens } = client();
    await expect(api.listProjects("tok-refused-99")).rejects.toThrow(
      new Error(`That key was rejected by 127.0.0.1:${cloud.port}.`),
    );
    expect(tokens.getAuthToken()).toBe(TOKEN);
  });

  it("401 to a token replaced while the request was under way keeps the new sign-in", async () => {
    seed();
    const { api, tokens } = client("tok-old-session", { beforeSend: (store) => store.setAuthToken(TOKEN) });
    await expect(api.listProjects()).rejects.toThrow(new Error(SESSION_EXPIRED));
    expect(cloud.requests().map((request) => request.bearer)).toEqual(["invalid"]);
    expect(tokens.getAuthToken()).toBe(TOKEN);
  });

  it("passes a network failure on unchanged", async () => {
    const failure = new TypeError("fetch failed");
    const { api } = client(TOKEN, { fetch: () => Promise.reject(failure) });
    await expect(api.listProjects()).rejects.toBe(failure);
  });
});

describe("a success answer", () => {
  it.each([
    ["204", "DELETE", "/api/tasks/task-a", { status: 204 }, (api: PlatformApi) => api.deleteTask("task-a")],
    [
      "200 with no body",
      "DELETE",
      "/api/projects/proj-a",
      { status: 200 },
      (api: PlatformApi) => api.deleteProject("proj-a"),
    ],
    [
      "200 with text",
      "DELETE",
      "/api/byok",
      { status: 200, body: "deleted" },
      (api: PlatformApi) => api.deleteByokKey("groq"),
    ],
  ])("to a deletion, %s, is a success without a value", async (_name, method, path, answer, call) => {
    seed();
    cloud.respond(method, path, { ...answer, times: 1 });
    await expect(call(client().api)).resolves.toBeUndefined();
  });

  it("without a body fails where a value is handed on", async () => {
    seed();
    cloud.respond("GET", "/api/projects", { status: 200, times: 1 });
    await expect(client().api.listProjects()).rejects.toThrow("Platform API /api/projects answered without a body");
  });

  it("that is no JSON fails with the parser's error", async () => {
    seed();
    cloud.respond("GET", "/api/projects", { status: 200, body: "<html>", times: 1 });
    await expect(client().api.listProjects()).rejects.toThrow(SyntaxError);
  });
});

describe("identifiers in paths", () => {
  it.each([
    ["x?y", "/api/projects/x%3Fy/tasks"],
    ["../projects/proj-a", "/api/projects/..%2Fprojects%2Fproj-a/tasks"],
    ["a#b", "/api/projects/a%23b/tasks"],
  ])("%s stays one segment of its own resource", async (id, address) => {
    seed();
    cloud.state.projects.push({ id: "x?y", name: "Odd" });
    const { api } = client();
    const listed = api.listTasks(id);
    if (id === "x?y") await expect(listed).resolves.toEqual([]);
    else await expect(listed).rejects.toThrow("No such project");
    expect(cloud.requests().map((request) => request.address)).toEqual([address]);
  });

  it.each(["", ".", ".."])("%j is refused before anything is sent", async (id) => {
    seed();
    await expect(client().api.deleteTask(id)).rejects.toThrow(`Not a valid identifier: "${id}"`);
    expect(cloud.requests()).toEqual([]);
  });
});

describe("the time limit", () => {
  // A fetch that never answers, and whose answer body never ends; both give up when aborted,
  // as the web view's fetch does.
  const hangingFetch =
    (answerHeaders: boolean): PlatformClientParts["fetch"] =>
    (_address, init) =>
      new Promise((resolve, reject) => {
        const aborted = () => new DOMException("The operation was aborted.", "AbortError");
        if (!answerHeaders) {
          init.signal?.addEventListener("abort", () => reject(aborted()));
          return;
        }
        const body = new ReadableStream<Uint8Array>({
          start(controller) {
            controller.enqueue(new TextEncoder().encode("[{"));
            init.signal?.addEventListener("abort", () => controller.error(aborted()));
          },
        });
        resolve(new Response(body, { status: 200 }));
      });

  it.each([
    ["a request that never answers", false],
    ["an answer whose body never ends", true],
  ])("ends %s after 30 s", async (_name, answerHeaders) => {
    vi.useFakeTimers();
    const { api } = client(TOKEN, { fetch: hangingFetch(answerHeaders) });
    let outcome: unknown = "pending";
    const listed = api.listProjects().catch((error: unknown) => (outcome = error));
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
    expect(outcome).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    await listed;
    expect(outcome).toEqual(new Error(TIMED_OUT));
  });
});
