// The client of the cloud service's REST interface: one authorised JSON request routine and
// the operations on projects, their tasks and agent definitions, and the user's provider keys.
// It keeps no state between calls; the token is read through the token store for each request.

export class NotConnectedError extends Error {
  constructor() {
    super("Not connected to Korvel");
    this.name = "NotConnectedError";
  }
}

// The status each failure answer of the service came with, by which a caller tells a record
// that is gone (404) from a service that is unwell. The error itself stays a plain Error.
const answerStatuses = new WeakMap<object, number>();

function answerError(message: string, status: number): Error {
  const error = new Error(message);
  answerStatuses.set(error, status);
  return error;
}

/** The status of a failure answer of the service, or undefined for any other failure. */
export function answerStatus(error: unknown): number | undefined {
  return typeof error === "object" && error !== null ? answerStatuses.get(error) : undefined;
}

/** One request, its answer body included, must finish within this time. */
export const REQUEST_TIMEOUT_MS = 30_000;

export const TIMEOUT_MESSAGE = `The Korvel server did not respond within ${Math.round(REQUEST_TIMEOUT_MS / 1000)}s. Check your connection and try again.`;
export const SESSION_EXPIRED_MESSAGE = "Your Korvel session expired - reconnect in Settings → Platform Connection.";

/** The model providers whose keys the user can store with the service, in display order. */
export const BYOK_PROVIDERS = ["anthropic", "openai", "google", "groq", "openrouter"] as const;

export interface Project {
  id: string;
  name: string;
  description?: string;
}

export type TaskStatus = "todo" | "in-progress" | "in-review" | "complete" | "cancelled";

const WIRE_STATUS: Record<TaskStatus, string> = {
  todo: "TODO",
  "in-progress": "IN_PROGRESS",
  "in-review": "IN_REVIEW",
  complete: "COMPLETE",
  cancelled: "CANCELLED",
};

const LOCAL_STATUS = new Map(Object.entries(WIRE_STATUS).map(([local, wire]) => [wire, local as TaskStatus]));

export const toWireStatus = (status: string): string => WIRE_STATUS[status as TaskStatus] ?? "TODO";
export const fromWireStatus = (status: unknown): TaskStatus =>
  (typeof status === "string" && LOCAL_STATUS.get(status)) || "todo";

/** A task as the service keeps it, with its status made local. */
export interface RemoteTask {
  id: string;
  instructions: string;
  taskKnowledge?: string;
  status: TaskStatus;
  createdAt: string;
}

export interface TaskChanges {
  instructions?: string;
  taskKnowledge?: string;
  status?: TaskStatus;
}

export interface RemoteAgent {
  id: string;
  name: string;
  systemPrompt: string;
}

export interface AgentChanges {
  name?: string;
  systemPrompt?: string;
}

export interface ByokKey {
  provider: string;
  masked: string;
}

export interface RequestSettings {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

export interface PlatformClientParts {
  platformUrl: string;
  loadAuthToken(): Promise<void>;
  getAuthToken(): string | null;
  setAuthToken(token: string | null): void;
  fetch(address: string, init: RequestInit): Promise<Response>;
  /** The time limit of one request; the page uses REQUEST_TIMEOUT_MS, tests a shorter one. */
  timeoutMs?: number;
}

interface WireTask {
  id: string;
  instructions: string;
  taskKnowledge?: string;
  status: unknown;
  createdAt: string;
}

function localTask(wire: WireTask): RemoteTask {
  const task: RemoteTask = {
    id: wire.id,
    instructions: wire.instructions,
    status: fromWireStatus(wire.status),
    createdAt: wire.createdAt,
  };
  if (wire.taskKnowledge !== undefined && wire.taskKnowledge !== null) task.taskKnowledge = wire.taskKnowledge;
  return task;
}

// An identifier becomes exactly one path segment: encoded, so "/", "?" or "#" in it cannot
// reach another resource, and never "." or "..", which the address parser would resolve away.
function segment(id: string): string {
  if (id === "" || id === "." || id === "..") throw new Error(`Not a valid identifier: "${id}"`);
  return encodeURIComponent(id);
}

// The body of a request: its fields without those whose value is absent.
function jsonBody(fields: Record<string, unknown>): string {
  return JSON.stringify(Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined)));
}

function errorText(text: string): string | null {
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === "object" && "error" in parsed) {
      const { error } = parsed;
      if (typeof error === "string" && error !== "") return error;
    }
  } catch {
    // an error body that is not JSON carries no text of the service's
  }
  return null;
}

/** The host (and port) of the service's address, as messages name it. */
export function hostOf(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

export function createPlatformClient(parts: PlatformClientParts) {
  const host = hostOf(parts.platformUrl);

  /**
   * Sends one authorised request and answers the parsed JSON body, or undefined for a
   * success without a body. Without a token it fails with `NotConnectedError` and sends
   * nothing.
   */
  async function platformRequest<T = unknown>(
    path: string,
    settings: RequestSettings = {},
    explicitToken?: string,
  ): Promise<T | undefined> {
    await parts.loadAuthToken();
    const token = explicitToken ?? parts.getAuthToken();
    if (!token) throw new NotConnectedError();

    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, parts.timeoutMs ?? REQUEST_TIMEOUT_MS);
    // Reading the body fails too once the timer aborted the request.
    const readBody = async (response: Response) => {
      try {
        return await response.text();
      } catch (error) {
        throw timedOut ? new Error(TIMEOUT_MESSAGE) : error;
      }
    };

    try {
      const headers = new Headers({ "Content-Type": "application/json", Authorization: `Bearer ${token}` });
      for (const [name, value] of Object.entries(settings.headers ?? {})) headers.set(name, value);
      let response: Response;
      try {
        response = await parts.fetch(`${parts.platformUrl}${path}`, {
          method: settings.method ?? "GET",
          body: settings.body,
          headers,
          signal: controller.signal,
        });
      } catch (error) {
        throw timedOut ? new Error(TIMEOUT_MESSAGE) : error;
      }

      if (!response.ok) {
        const serviceError = errorText(await readBody(response).catch(() => ""));
        if (response.status === 401 && explicitToken === undefined) {
          // Only the token this request carried is refused: a sign-in that happened while it
          // was under way stays.
          if (parts.getAuthToken() === token) parts.setAuthToken(null);
          throw new Error(SESSION_EXPIRED_MESSAGE);
        }
        if (response.status === 401) throw new Error(`That key was rejected by ${host}.`);
        throw answerError(serviceError ?? `Platform API ${path} failed (${response.status})`, response.status);
      }

      const text = await readBody(response);
      // The service did the work: an empty answer is a success without a value, and so is a
      // deletion whose answer is no JSON.
      if (text.trim() === "") return undefined;
      try {
        return JSON.parse(text) as T;
      } catch (error) {
        if ((settings.method ?? "GET").toUpperCase() === "DELETE") return undefined;
        throw error;
      }
    } finally {
      clearTimeout(timer);
    }
  }

  // The operations that hand on what the service answered need an answer to hand on.
  async function answer<T>(path: string, settings?: RequestSettings, explicitToken?: string): Promise<T> {
    const value = await platformRequest<T>(path, settings, explicitToken);
    if (value === undefined || value === null) throw new Error(`Platform API ${path} answered without a body`);
    return value;
  }

  const post = (fields: Record<string, unknown>): RequestSettings => ({ method: "POST", body: jsonBody(fields) });
  const patch = (fields: Record<string, unknown>): RequestSettings => ({ method: "PATCH", body: jsonBody(fields) });
  const remove: RequestSettings = { method: "DELETE" };

  const platformApi = {
    listProjects: (token?: string) => answer<Project[]>("/api/projects", {}, token),
    createProject: (name: string, description?: string) =>
      answer<Project>("/api/projects", post({ name, description })),
    deleteProject: async (projectId: string) => platformRequest(`/api/projects/${segment(projectId)}`, remove),

    listTasks: async (projectId: string) =>
      (await answer<WireTask[]>(`/api/projects/${segment(projectId)}/tasks`)).map(localTask),
    createTask: async (projectId: string, instructions: string, taskKnowledge?: string) =>
      localTask(
        await answer<WireTask>(`/api/projects/${segment(projectId)}/tasks`, post({ instructions, taskKnowledge })),
      ),
    updateTask: async (remoteId: string, changes: TaskChanges) => {
      const { status, ...rest } = changes;
      const fields = status === undefined ? rest : { ...rest, status: toWireStatus(status) };
      return localTask(await answer<WireTask>(`/api/tasks/${segment(remoteId)}`, patch(fields)));
    },
    deleteTask: async (remoteId: string) => platformRequest(`/api/tasks/${segment(remoteId)}`, remove),

    listAgents: async (projectId: string) => answer<RemoteAgent[]>(`/api/projects/${segment(projectId)}/agents`),
    createAgent: async (projectId: string, name: string, systemPrompt: string) =>
      answer<RemoteAgent>(`/api/projects/${segment(projectId)}/agents`, post({ name, systemPrompt })),
    updateAgent: async (remoteId: string, changes: AgentChanges) =>
      answer<RemoteAgent>(`/api/agents/${segment(remoteId)}`, patch({ ...changes })),
    deleteAgent: async (remoteId: string) => platformRequest(`/api/agents/${segment(remoteId)}`, remove),

    setByokKey: (provider: string, key: string) => answer<{ masked: string }>("/api/byok", post({ provider, key })),
    listByokKeys: () => answer<{ keys: ByokKey[] }>("/api/byok"),
    deleteByokKey: (provider: string) => platformRequest(`/api/byok?provider=${encodeURIComponent(provider)}`, remove),
  };

  return { platformRequest, platformApi };
}

export type PlatformApi = ReturnType<typeof createPlatformClient>["platformApi"];
