// A fake of the cloud service on 127.0.0.1, for the front end's tests (Vitest) and the
// end-to-end tests. It answers every path the application calls: the REST resources under
// "/api/" (projects, tasks, agents, provider keys), the sign-in page "/login", the model proxy
// "/api/proxy" (JSON or a script of server-sent events), the transcription upload
// "/api/proxy/transcribe" (multipart) and the update feed "/api/updates/...".
//
// Every answer can be replaced per path with `respond` (status, body, delay, events), or only
// delayed (`pass`), the
// bearer tokens it accepts are a set the test controls, and it writes down what it was sent:
// the request log (with whether the bearer matched, never the token), the queries of "/login",
// the bodies sent to the proxy and the parts of each upload. See tests/e2e/README.md.

import { createServer } from "node:http";

// The page's own origin, the one the answers admit for cross-origin reads.
export const PAGE_ORIGIN = "korvelapp://localhost";

const WIRE_STATUSES = new Set(["TODO", "IN_PROGRESS", "IN_REVIEW", "COMPLETE", "CANCELLED"]);

function emptyState() {
  return { projects: [], tasks: [], agents: [], byok: new Map() };
}

function masked(key) {
  return key.length <= 8 ? "••••" : `${key.slice(0, 4)}••••${key.slice(-4)}`;
}

// The bearer of a request, judged against the valid tokens: "valid", "invalid" or "none".
function bearerOf(request, tokens) {
  const header = request.headers.authorization;
  if (!header) return "none";
  const match = /^Bearer (.+)$/.exec(header);
  return match && tokens.has(match[1]) ? "valid" : "invalid";
}

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks)));
    request.on("error", reject);
  });
}

function parseJson(buffer) {
  if (buffer.length === 0) return undefined;
  try {
    return JSON.parse(buffer.toString("utf8"));
  } catch {
    return undefined;
  }
}

// The parts of a multipart/form-data body: name, file name, content type, size, and the text
// of parts that are not files.
export function parseMultipart(buffer, contentType) {
  const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? "");
  if (!match) return [];
  const boundary = Buffer.from(`--${match[1] ?? match[2]}`);
  const parts = [];
  let start = buffer.indexOf(boundary);
  while (start !== -1) {
    const next = buffer.indexOf(boundary, start + boundary.length);
    if (next === -1) break;
    const raw = buffer.subarray(start + boundary.length + 2, next - 2); // past "\r\n", before "\r\n"
    const split = raw.indexOf("\r\n\r\n");
    if (split !== -1) {
      const head = raw.subarray(0, split).toString("utf8");
      const body = raw.subarray(split + 4);
      const disposition = /content-disposition:[^\r\n]*/i.exec(head)?.[0] ?? "";
      const name = /\bname="([^"]*)"/i.exec(disposition)?.[1] ?? "";
      const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1];
      const type = /content-type:\s*([^\r\n]+)/i.exec(head)?.[1];
      parts.push({
        name,
        filename,
        contentType: type,
        size: body.length,
        bytes: body,
        text: filename === undefined ? body.toString("utf8") : undefined,
      });
    }
    start = next;
  }
  return parts;
}

// A segment that does not decode is kept as it came, so it matches no record.
function decodeSegment(part) {
  try {
    return decodeURIComponent(part);
  } catch {
    return part;
  }
}

const CHUNK_PAUSE_MS = 15;

// The bytes of `text` (UTF-8) cut at the given byte offsets, for `respond(..., { chunks })`.
export function cutBytes(text, offsets) {
  const bytes = Buffer.from(text, "utf8");
  const cuts = [0, ...offsets, bytes.length];
  return cuts.slice(1).map((end, i) => bytes.subarray(cuts[i], end));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the fake on a free port of 127.0.0.1. Options: `tokens` (the bearer tokens it
// accepts), `pageOrigin` (the origin its CORS answers admit).
export async function startFakeCloud({ tokens = [], pageOrigin = PAGE_ORIGIN } = {}) {
  const valid = new Set(tokens);
  const log = [];
  const logins = [];
  const proxyBodies = [];
  const uploads = [];
  let overrides = [];
  let proxyScript = null;
  let transcript = "hello from the fake";
  let signInToken = null;
  let signInDelayMs = 0;
  const linkFor = (login, token) =>
    `${login.redirect}?token=${encodeURIComponent(token)}&state=${encodeURIComponent(login.state)}`;
  let counter = 0;
  const state = emptyState();
  const nextId = (prefix) => `${prefix}-${++counter}`;

  function cors(request, response) {
    if (request.headers.origin === pageOrigin) {
      response.setHeader("Access-Control-Allow-Origin", pageOrigin);
      response.setHeader("Vary", "Origin");
    }
  }

  function send(response, status, body, headers = {}) {
    // Bytes (an update package) go out as they are.
    if (Buffer.isBuffer(body)) {
      response.writeHead(status, { "Content-Type": "application/octet-stream", ...headers });
      return response.end(body);
    }
    const text = body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body);
    const type = typeof body === "string" ? "text/plain; charset=utf-8" : "application/json";
    response.writeHead(status, { "Content-Type": type, ...headers });
    response.end(text);
  }

  async function sendEvents(response, events) {
    response.writeHead(200, {
      "Content-Type": "text/event-stream",
      "Cache-Control": "no-cache",
      Connection: "keep-alive",
    });
    for (const event of events) {
      if (event.delayMs) await sleep(event.delayMs);
      const data = typeof event.data === "string" ? event.data : JSON.stringify(event.data);
      response.write(`${event.event ? `event: ${event.event}\n` : ""}${data
        .split("\n")
        .map((line) => `data: ${line}`)
        .join("\n")}\n\n`);
    }
    response.end();
  }

  // A stream sent as the given pieces of bytes, each written on its own after a pause, so a
  // reader sees them as separate chunks: cut inside a character, inside a line, or anywhere.
  async function sendChunks(response, chunks) {
    response.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
    response.flushHeaders();
    for (const chunk of chunks) {
      await sleep(CHUNK_PAUSE_MS);
      response.write(chunk);
    }
    response.end();
  }

  function overrideFor(method, path) {
    const index = overrides.findIndex(
      (o) =>
        (o.method === "*" || o.method === method) && (typeof o.path === "string" ? o.path === path : o.path.test(path)),
    );
    if (index === -1) return null;
    const found = overrides[index];
    if (found.times !== undefined && --found.times <= 0) overrides.splice(index, 1);
    return found;
  }

  const findIn = (list, id) => list.find((record) => record.id === id);
  const removeFrom = (list, id) => {
    const at = list.findIndex((record) => record.id === id);
    if (at !== -1) list.splice(at, 1);
    return at !== -1;
  };

  // The service's own answers, for requests that no override took. Returns [status, body].
  // Identifiers arrive percent-encoded, one path segment each.
  function rest(method, path, url, body) {
    let m;
    const match = (pattern) => {
      const found = pattern.exec(path);
      return found && found.map((part, i) => (i === 0 ? part : decodeSegment(part)));
    };
    if (path === "/api/projects") {
      if (method === "GET") return [200, state.projects];
      if (method === "POST") {
        if (typeof body?.name !== "string" || !body.name.trim()) return [400, { error: "A project needs a name" }];
        const project = { id: nextId("proj"), name: body.name, ...(body.description ? { description: body.description } : {}) };
        state.projects.push(project);
        return [201, project];
      }
    }
    if ((m = match(/^\/api\/projects\/([^/]+)$/)) && method === "DELETE") {
      if (!removeFrom(state.projects, m[1])) return [404, { error: "No such project" }];
      state.tasks = state.tasks.filter((t) => t.projectId !== m[1]);
      state.agents = state.agents.filter((a) => a.projectId !== m[1]);
      return [200, { ok: true }];
    }
    if ((m = match(/^\/api\/projects\/([^/]+)\/(tasks|agents)$/))) {
      const [, projectId, kind] = m;
      if (!findIn(state.projects, projectId)) return [404, { error: "No such project" }];
      const list = state[kind];
      if (method === "GET") return [200, list.filter((r) => r.projectId === projectId).map(({ projectId: _, ...r }) => r)];
      if (method === "POST") {
        const record =
          kind === "tasks"
            ? {
                id: nextId("task"),
                instructions: String(body?.instructions ?? ""),
                ...(body?.taskKnowledge !== undefined ? { taskKnowledge: String(body.taskKnowledge) } : {}),
                status: "TODO",
                createdAt: new Date().toISOString(),
              }
            : { id: nextId("agent"), name: String(body?.name ?? ""), systemPrompt: String(body?.systemPrompt ?? "") };
        list.push({ ...record, projectId });
        return [201, record];
      }
    }
    if ((m = match(/^\/api\/(tasks|agents)\/([^/]+)$/))) {
      const [, kind, id] = m;
      const list = state[kind];
      const record = findIn(list, id);
      if (!record) return [404, { error: `No such ${kind === "tasks" ? "task" : "agent"}` }];
      if (method === "PATCH") {
        const fields = kind === "tasks" ? ["instructions", "taskKnowledge", "status"] : ["name", "systemPrompt"];
        for (const field of fields) if (body && field in body) record[field] = body[field];
        if (kind === "tasks" && !WIRE_STATUSES.has(record.status)) record.status = "TODO";
        const { projectId: _, ...answer } = record;
        return [200, answer];
      }
      if (method === "DELETE") {
        removeFrom(list, id);
        return [200, { ok: true }];
      }
    }
    if (path === "/api/byok") {
      if (method === "GET")
        return [200, { keys: [...state.byok].map(([provider, key]) => ({ provider, masked: masked(key) })) }];
      if (method === "POST") {
        if (typeof body?.provider !== "string" || typeof body?.key !== "string")
          return [400, { error: "A provider and a key are needed" }];
        state.byok.set(body.provider, body.key);
        return [200, { masked: masked(body.key) }];
      }
      if (method === "DELETE") {
        state.byok.delete(url.searchParams.get("provider") ?? "");
        return [200, { ok: true }];
      }
    }
    return [404, { error: `No route ${method} ${path}` }];
  }

  async function handle(request, response) {
    const url = new URL(request.url, "http://127.0.0.1");
    const path = url.pathname;
    const method = request.method ?? "GET";
    const bearer = bearerOf(request, valid);
    // The address as it was asked for: a token that leaked into one would show here.
    log.push({ method, address: `${path}${url.search}`, bearer, at: Date.now() });
    cors(request, response);

    if (method === "OPTIONS") {
      response.writeHead(204, {
        "Access-Control-Allow-Methods": "GET, POST, PATCH, DELETE, OPTIONS",
        "Access-Control-Allow-Headers": "Authorization, Content-Type",
        "Access-Control-Max-Age": "600",
      });
      return response.end();
    }

    const raw = await readBody(request);
    const isUpload = path === "/api/proxy/transcribe" && method === "POST";
    const body = isUpload ? undefined : parseJson(raw);
    if (path === "/login") logins.push(Object.fromEntries(url.searchParams));
    if (path === "/api/proxy" && method === "POST") proxyBodies.push(body);
    if (isUpload) uploads.push(parseMultipart(raw, request.headers["content-type"]));

    const override = overrideFor(method, path);
    if (override?.delayMs) await sleep(override.delayMs);
    // A pass-through override only delays: the service's own answer follows.
    if (override && !override.pass) {
      if (override.events) return sendEvents(response, override.events);
      if (override.chunks) return sendChunks(response, override.chunks);
      return send(response, override.status ?? 200, override.body, override.headers);
    }

    if (path === "/login" && method === "GET") {
      // A user who signs in at once: the page goes on to the link the real service would open.
      const onward =
        signInToken === null
          ? ""
          : `<script>setTimeout(() => { location.href = ${JSON.stringify(linkFor(Object.fromEntries(url.searchParams), signInToken)).replace(/</g, "\\u003c")}; }, ${signInDelayMs});</script>`;
      return send(response, 200, `<!doctype html><title>Sign in</title><p>Sign in to Korvel</p>${onward}`, {
        "Content-Type": "text/html; charset=utf-8",
      });
    }
    if (path.startsWith("/api/updates/")) {
      response.writeHead(204);
      return response.end();
    }
    if (!path.startsWith("/api/")) return send(response, 404, { error: "Not found" });
    if (bearer !== "valid") return send(response, 401, { error: "Unauthorized" });

    if (path === "/api/proxy" && method === "POST") {
      if (proxyScript) return sendEvents(response, proxyScript);
      return send(response, 200, { content: [{ type: "text", text: "hello from the fake" }] });
    }
    if (isUpload) return send(response, 200, { text: transcript });
    const [status, answer] = rest(method, path, url, body);
    // The service has acted; a held answer reaches the client only later, or never when the
    // client has given up by then.
    if (override?.holdMs) await sleep(override.holdMs);
    return send(response, status, answer);
  }

  const server = createServer((request, response) => {
    handle(request, response).catch((error) => {
      if (!response.headersSent) send(response, 500, { error: String(error?.message ?? error) });
      else response.destroy();
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();
  const origin = `http://127.0.0.1:${port}`;

  return {
    origin,
    port,
    // The data behind the REST answers: seed or inspect `projects`, `tasks` (each with its
    // `projectId`), `agents` and `byok` (provider → key).
    state,
    addToken: (token) => valid.add(token),
    removeToken: (token) => valid.delete(token),
    // Replaces the answer to `method` (or "*") on `path` (the exact path without its query, or
    // a RegExp): { status, body, headers, delayMs, events: [{ data, event?, delayMs? }],
    // chunks: [bytes written as they are, see cutBytes], holdMs, times } — `holdMs` with `pass`
    // lets the service act at once and holds its answer that long; `times` answers that many
    // requests and then gives the path back; answers queued for one path are used in order.
    respond(method, path, answer) {
      overrides.push({ method, path, ...answer });
    },
    // The events "/api/proxy" streams from now on instead of its JSON answer (null: JSON again).
    setProxyScript: (events) => (proxyScript = events),
    setTranscript: (text) => (transcript = text),
    // Every request, in order: { method, address (path and query), bearer: "valid" |
    // "invalid" | "none", at }.
    requests: () => log.slice(),
    // The query of each "/login" request, as an object.
    logins: () => logins.slice(),
    proxyBodies: () => proxyBodies.slice(),
    // The parts of each upload to "/api/proxy/transcribe".
    uploads: () => uploads.slice(),
    // The deep link the real service would open once the user signed in on the page of the
    // latest "/login": its redirect address with the token and the state unchanged.
    signInLink(token) {
      const login = logins.at(-1);
      if (!login) throw new Error("nobody opened the sign-in page");
      return linkFor(login, token);
    },
    // From now on the sign-in page goes on by itself, `delayMs` after it loaded, to the link
    // that carries `token` (null: it only shows itself again).
    signInAs(token, delayMs = 0) {
      signInToken = token;
      signInDelayMs = delayMs;
    },
    reset() {
      overrides = [];
      proxyScript = null;
      signInToken = null;
      log.length = 0;
      logins.length = 0;
      proxyBodies.length = 0;
      uploads.length = 0;
      Object.assign(state, emptyState());
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
