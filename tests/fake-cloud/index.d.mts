// The fake's shape, for the TypeScript tests of web/ that import it.

export const PAGE_ORIGIN: string;

export interface FakeRequest {
  method: string;
  // The path with its query, as asked for.
  address: string;
  bearer: "valid" | "invalid" | "none";
  at: number;
}

export interface FakeAnswer {
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  delayMs?: number;
  events?: { data: unknown; event?: string; delayMs?: number }[];
  times?: number;
  // Only delay: the service's own answer follows.
  pass?: boolean;
  // With pass: the service acts at once and its answer is held this long (an answer that
  // arrives after the client's time limit, or never reaches it).
  holdMs?: number;
  // Pieces of bytes streamed one write each (see cutBytes).
  chunks?: Uint8Array[];
}

export interface FakeCloudState {
  projects: { id: string; name: string; description?: string }[];
  tasks: { id: string; projectId: string; instructions: string; taskKnowledge?: string; status: string; createdAt: string }[];
  agents: { id: string; projectId: string; name: string; systemPrompt: string }[];
  byok: Map<string, string>;
}

export interface FakeCloud {
  origin: string;
  port: number;
  state: FakeCloudState;
  addToken(token: string): void;
  removeToken(token: string): void;
  respond(method: string, path: string | RegExp, answer: FakeAnswer): void;
  setProxyScript(events: FakeAnswer["events"] | null): void;
  setTranscript(text: string): void;
  requests(): FakeRequest[];
  logins(): Record<string, string>[];
  proxyBodies(): unknown[];
  uploads(): unknown[][];
  signInLink(token: string): string;
  signInAs(token: string | null, delayMs?: number): void;
  reset(): void;
  close(): Promise<void>;
}

export function startFakeCloud(options?: { tokens?: string[]; pageOrigin?: string }): Promise<FakeCloud>;

// The UTF-8 bytes of a text cut at the given byte offsets.
export function cutBytes(text: string, offsets: number[]): Uint8Array[];
