// A request to a model through the cloud service's relay ("/api/proxy"): the payload of each
// provider, the one wake retry of the house model, and the answer read as JSON or as a stream
// of server-sent events. Exactly one of onDone and onError follows a request unless it is
// cancelled; a cancelled request reports nothing at all.
import { contextText, type AssistantContext } from "./context";
import type { ChatMessage } from "./history";
import type { Provider } from "./models";

export interface RelayRequest {
  provider: Provider;
  model: string;
  messages: readonly ChatMessage[];
  context: AssistantContext;
}

export interface RelayHandlers {
  onToken(text: string): void;
  onDone(): void;
  onError(message: string): void;
  onThinking?(chars: number): void;
}

export interface RelayParts {
  platformUrl: string;
  fetch: typeof globalThis.fetch;
  loadAuthToken(): Promise<unknown>;
  getAuthToken(): string | null;
  // Runs `run` after `ms`; returns what stops it.
  schedule(run: () => void, ms: number): () => void;
  logError(message: string, error: unknown): void;
}

export const WAKE_RETRY_MS = 5_000;

export const NOT_CONNECTED =
  "Not connected to Korvel. Open Settings → Platform Connection to sign in before using the Assistant.";
export const NO_ANSWER = "He did not answer this time. Give it a moment and try again.";
export const ORLUND_WAKING = "Orlund is still waking. Give him a few seconds and ask again.";
export const MODEL_WAKING = "The model is still waking. Give it a few seconds and ask again.";
export const requestFailed = (status: number) => `Assistant request failed (${status}).`;

const WAKING_STATUSES = new Set([502, 503, 504]);

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null;
const asList = (value: unknown): unknown[] => (Array.isArray(value) ? (value as unknown[]) : []);
const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

export function relayPayload(request: RelayRequest): Json {
  const system = contextText(request.context);
  const messages = request.messages.map(({ role, content }) => ({ role, content }));
  if (request.provider === "anthropic") return { model: request.model, max_tokens: 16000, system, messages };
  const withSystem = system !== "" ? [{ role: "system", content: system }, ...messages] : messages;
  if (request.provider === "orlund")
    return { model: request.model, stream: true, korvel_tools: true, messages: withSystem };
  return { model: request.model, max_tokens: 2048, messages: withSystem };
}

/** The text of a whole (not streamed) answer, in the shape of the provider that gave it. */
export function answerText(provider: Provider, body: unknown): string {
  if (!isObject(body)) return "";
  const joined = (parts: unknown[]) =>
    parts.map((part) => (isObject(part) && typeof part.text === "string" ? part.text : "")).join("");
  if (provider === "anthropic" && Array.isArray(body.content))
    return joined(asList(body.content).filter((block) => isObject(block) && block.type === "text"));
  const choice = asList(body.choices)[0];
  if (isObject(choice) && isObject(choice.message) && typeof choice.message.content === "string")
    return choice.message.content;
  const candidate = asList(body.candidates)[0];
  if (isObject(candidate) && isObject(candidate.content)) return joined(asList(candidate.content.parts));
  return "";
}

/** The message of an answer that is not a success. */
export function failureText(provider: Provider, status: number, body: unknown): string {
  if (isObject(body) && typeof body.error === "string" && body.error.trim() !== "") return body.error.trim();
  if (WAKING_STATUSES.has(status)) return provider === "orlund" ? ORLUND_WAKING : MODEL_WAKING;
  return requestFailed(status);
}

type StreamEnd = { error: string } | null;

// One line of the stream: true when it ends the stream ("[DONE]" or an error).
function readLine(line: string, handlers: RelayHandlers, end: (how: StreamEnd) => void): boolean {
  const trimmed = line.trim();
  if (!trimmed.startsWith("data:")) return false;
  const data = trimmed.slice("data:".length).trim();
  if (data === "") return false;
  if (data === "[DONE]") {
    end(null);
    return true;
  }
  let event: unknown;
  try {
    event = JSON.parse(data);
  } catch {
    return false;
  }
  if (!isObject(event)) return false;
  if (event.error !== undefined && event.error !== null) {
    const message = isObject(event.error) ? event.error.message : undefined;
    end({ error: nonEmptyText(message) ? message : NO_ANSWER });
    return true;
  }
  if (isObject(event.korvel) && typeof event.korvel.thinking_chars === "number")
    handlers.onThinking?.(event.korvel.thinking_chars);
  for (const choice of asList(event.choices)) {
    const content = isObject(choice) && isObject(choice.delta) ? choice.delta.content : undefined;
    if (nonEmptyText(content)) handlers.onToken(content);
  }
  return false;
}

/**
 * Reads a stream of server-sent events: one decoder across every chunk (a character cut
 * between chunks comes out whole), lines carried over chunks, and nothing read after "[DONE]".
 * Resolves with the error the stream reported, or null.
 */
export async function readEventStream(body: ReadableStream<Uint8Array>, handlers: RelayHandlers): Promise<StreamEnd> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let carried = "";
  let ended: StreamEnd | undefined;
  const end = (how: StreamEnd) => (ended = how);
  try {
    for (;;) {
      const { done, value } = await reader.read();
      carried += done ? decoder.decode() : decoder.decode(value, { stream: true });
      let at: number;
      while ((at = carried.indexOf("\n")) !== -1) {
        const line = carried.slice(0, at);
        carried = carried.slice(at + 1);
        if (readLine(line, handlers, end)) return ended ?? null;
      }
      if (done) break;
    }
    if (carried.trim() !== "") readLine(carried, handlers, end);
    return ended ?? null;
  } finally {
    // An early end drops the rest of the answer; either way the body is let go.
    if (ended !== undefined) await reader.cancel().catch(() => {});
    reader.releaseLock();
  }
}

const isAbort = (error: unknown) => isObject(error) && (error as { name?: unknown }).name === "AbortError";

export function createRelay(parts: RelayParts) {
  /** Starts the request and returns at once the function that cancels it. */
  return function requestAssistant(request: RelayRequest, handlers: RelayHandlers): () => void {
    const abort = new AbortController();
    let cancelled = false;
    let stopWait: (() => void) | null = null;
    // Every report goes through these, so nothing reaches a cancelled request's handlers.
    const live: RelayHandlers = {
      onToken: (text) => !cancelled && handlers.onToken(text),
      onThinking: (chars) => !cancelled && handlers.onThinking?.(chars),
      onDone: () => !cancelled && handlers.onDone(),
      onError: (message) => !cancelled && handlers.onError(message),
    };

    const wait = (ms: number) =>
      new Promise<void>((resolve) => {
        stopWait = parts.schedule(() => {
          stopWait = null;
          resolve();
        }, ms);
      });

    const post = (token: string) =>
      parts.fetch(`${parts.platformUrl}/api/proxy`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: JSON.stringify({ provider: request.provider, model: request.model, payload: relayPayload(request) }),
        signal: abort.signal,
      });

    async function run(): Promise<void> {
      await parts.loadAuthToken();
      if (cancelled) return;
      const token = parts.getAuthToken();
      if (!token) return live.onError(NOT_CONNECTED);
      let response = await post(token);
      if (request.provider === "orlund" && WAKING_STATUSES.has(response.status)) {
        await response.body?.cancel().catch(() => {});
        await wait(WAKE_RETRY_MS);
        if (cancelled) return;
        response = await post(token);
      }
      if (!response.ok) {
        const text = await response.text().catch(() => "");
        let body: unknown;
        try {
          body = JSON.parse(text);
        } catch {
          body = undefined;
        }
        return live.onError(failureText(request.provider, response.status, body));
      }
      if ((response.headers.get("content-type") ?? "").includes("text/event-stream") && response.body) {
        const ended = await readEventStream(response.body, live);
        return ended ? live.onError(ended.error) : live.onDone();
      }
      const text = answerText(request.provider, await response.json());
      if (text !== "") live.onToken(text);
      live.onDone();
    }

    run().catch((error: unknown) => {
      if (cancelled || isAbort(error)) return;
      parts.logError("[assistant] request failed", error);
      live.onError(NO_ANSWER);
    });

    return () => {
      if (cancelled) return;
      cancelled = true;
      stopWait?.();
      abort.abort();
    };
  };
}

export type RequestAssistant = ReturnType<typeof createRelay>;
