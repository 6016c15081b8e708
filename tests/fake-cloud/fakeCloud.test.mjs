// The fake itself: what the application's tests rely on it for.
//   node --test tests/fake-cloud/
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { PAGE_ORIGIN, startFakeCloud } from "./index.mjs";

let cloud;
before(async () => {
  cloud = await startFakeCloud({ tokens: ["good-token-1234"] });
});
after(() => cloud.close());

const call = (path, { token, ...init } = {}) =>
  fetch(`${cloud.origin}${path}`, {
    ...init,
    headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...(init.headers ?? {}) },
  });

test("listens on the loopback address only", () => {
  assert.match(cloud.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
});

test("the REST resources need a valid bearer, and the log says whether it matched, never the token", async () => {
  cloud.reset();
  assert.equal((await call("/api/projects")).status, 401);
  assert.equal((await call("/api/projects", { token: "wrong-token" })).status, 401);
  const created = await call("/api/projects", {
    token: "good-token-1234",
    method: "POST",
    body: JSON.stringify({ name: "Alpha" }),
  });
  assert.equal(created.status, 201);
  const listed = await (await call("/api/projects", { token: "good-token-1234" })).json();
  assert.deepEqual(listed.map((p) => p.name), ["Alpha"]);
  assert.deepEqual(
    cloud.requests().map((r) => r.bearer),
    ["none", "invalid", "valid", "valid"],
  );
  assert.ok(!JSON.stringify(cloud.requests()).includes("good-token-1234"));
  assert.ok(!JSON.stringify(cloud.requests()).includes("wrong-token"));
});

test("tasks keep their wire status and belong to their project", async () => {
  cloud.reset();
  const auth = { token: "good-token-1234" };
  const project = await (await call("/api/projects", { ...auth, method: "POST", body: '{"name":"P"}' })).json();
  const task = await (
    await call(`/api/projects/${project.id}/tasks`, { ...auth, method: "POST", body: '{"instructions":"do it"}' })
  ).json();
  assert.equal(task.status, "TODO");
  const patched = await (
    await call(`/api/tasks/${task.id}`, { ...auth, method: "PATCH", body: '{"status":"IN_REVIEW"}' })
  ).json();
  assert.equal(patched.status, "IN_REVIEW");
  assert.equal((await call("/api/projects/nope/tasks", auth)).status, 404);
  assert.equal((await call(`/api/tasks/${task.id}`, { ...auth, method: "DELETE" })).status, 200);
  assert.deepEqual(await (await call(`/api/projects/${project.id}/tasks`, auth)).json(), []);
});

test("an injected answer takes its path for the given number of requests, after its delay", async () => {
  cloud.reset();
  cloud.respond("GET", "/api/projects", { status: 503, body: { error: "warming up" }, delayMs: 50, times: 1 });
  const started = Date.now();
  const first = await call("/api/projects", { token: "good-token-1234" });
  assert.equal(first.status, 503);
  assert.deepEqual(await first.json(), { error: "warming up" });
  assert.ok(Date.now() - started >= 40);
  assert.equal((await call("/api/projects", { token: "good-token-1234" })).status, 200);
});

test("a pass-through answer delays the service's own answer", async () => {
  cloud.reset();
  cloud.respond("POST", "/api/projects", { pass: true, delayMs: 50, times: 1 });
  const created = await call("/api/projects", { token: "good-token-1234", method: "POST", body: '{"name":"Late"}' });
  assert.equal(created.status, 201);
  assert.deepEqual(cloud.state.projects.map((p) => p.name), ["Late"]);
});

test("the proxy streams its script of server-sent events", async () => {
  cloud.reset();
  cloud.setProxyScript([{ data: { delta: "Hel" } }, { data: { delta: "lo" } }, { data: "[DONE]" }]);
  const answer = await call("/api/proxy", {
    token: "good-token-1234",
    method: "POST",
    body: JSON.stringify({ provider: "house", model: "m", payload: {} }),
  });
  assert.equal(answer.headers.get("content-type"), "text/event-stream");
  assert.equal(await answer.text(), 'data: {"delta":"Hel"}\n\ndata: {"delta":"lo"}\n\ndata: [DONE]\n\n');
  assert.deepEqual(cloud.proxyBodies(), [{ provider: "house", model: "m", payload: {} }]);
});

test("an upload's parts are recorded", async () => {
  cloud.reset();
  const form = new FormData();
  form.append("language", "en");
  form.append("file", new Blob([new Uint8Array(44)], { type: "audio/wav" }), "speech.wav");
  const answer = await call("/api/proxy/transcribe", { token: "good-token-1234", method: "POST", body: form });
  assert.deepEqual(await answer.json(), { text: "hello from the fake" });
  const [parts] = cloud.uploads();
  assert.deepEqual(
    parts.map(({ name, filename, contentType, size, text }) => ({ name, filename, contentType, size, text })),
    [
      { name: "language", filename: undefined, contentType: undefined, size: 2, text: "en" },
      { name: "file", filename: "speech.wav", contentType: "audio/wav", size: 44, text: undefined },
    ],
  );
});

test("the sign-in page records its query and gives the link the service would open", async () => {
  cloud.reset();
  const state = "0123456789abcdef0123456789abcdef";
  const page = await call(`/login?redirect=${encodeURIComponent("korvelspace://auth")}&state=${state}`);
  assert.equal(page.status, 200);
  assert.deepEqual(cloud.logins(), [{ redirect: "korvelspace://auth", state }]);
  assert.equal(cloud.signInLink("T 1"), `korvelspace://auth?token=T%201&state=${state}`);
});

test("answers admit the page's origin and no other, preflights included", async () => {
  cloud.reset();
  const preflight = await call("/api/projects", {
    method: "OPTIONS",
    headers: { Origin: PAGE_ORIGIN, "Access-Control-Request-Method": "GET" },
  });
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers.get("access-control-allow-origin"), PAGE_ORIGIN);
  assert.match(preflight.headers.get("access-control-allow-headers"), /Authorization/);
  const other = await call("/api/projects", { headers: { Origin: "https://elsewhere.example" } });
  assert.equal(other.headers.get("access-control-allow-origin"), null);
});

test("the update feed answers no update by default", async () => {
  cloud.reset();
  assert.equal((await call("/api/updates/linux/x86_64/0.3.3")).status, 204);
});
