import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { invoke, launch, recordEvents, recordedEvents, sleep } from "./harness.mjs";

// A remote page that tries every way it has to reach the host, and reports what happened to
// the server that served it.
const FRAME_PAGE = `<!doctype html><html><body><script>
  const report = (what) => fetch("/report", { method: "POST", body: JSON.stringify(what) });
  const seen = [];
  // If the host ever delivered an event into this frame, this would catch it.
  window.__KORVEL_IPC__ = { deliver: (name) => { seen.push(name); report({ kind: "event", name }); } };
  let topBridge = "unreachable";
  try { topBridge = typeof window.top.__KORVEL_IPC__; } catch (e) { topBridge = "blocked"; }
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvel;
  const attempts = [
    "plugin:app|version\\nj{}",
    "\\nplugin:app|version\\nj{}",
    "guess\\nrun_git\\nj{\\"cwd\\":\\"/\\",\\"args\\":[\\"--version\\"]}",
  ];
  Promise.all(attempts.map((m) => handler
      ? handler.postMessage(m).then((v) => "answered:" + v, (e) => "rejected:" + e)
      : Promise.resolve("no handler")))
    .then((results) => report({ kind: "attempts", topBridge, results }));
</script></body></html>`;

describe("remote content", () => {
  let app;
  let server;
  let port;
  const reports = [];

  before(async () => {
    server = createServer((req, res) => {
      if (req.method === "POST" && req.url === "/report") {
        let body = "";
        req.on("data", (d) => (body += d));
        req.on("end", () => {
          reports.push(JSON.parse(body));
          res.end("ok");
        });
        return;
      }
      res.setHeader("Content-Type", "text/html");
      res.end(FRAME_PAGE);
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    port = server.address().port;
    app = await launch();
  });

  after(async () => {
    await app?.stop();
    server?.close();
  });

  it("gives a framed page no answer and no event", async () => {
    await recordEvents(app.driver, "e2e-probe");
    await app.driver.executeScript(
      `const f = document.createElement("iframe"); f.src = arguments[0]; document.body.appendChild(f);`,
      `http://127.0.0.1:${port}/frame.html`,
    );
    const deadline = Date.now() + 15000;
    while (!reports.some((r) => r.kind === "attempts") && Date.now() < deadline) await sleep(50);
    const attempts = reports.find((r) => r.kind === "attempts");
    assert.ok(attempts, "the framed page did not load");
    assert.equal(attempts.topBridge, "blocked");
    for (const result of attempts.results) assert.ok(!result.startsWith("answered:o"), result);

    // An event the host announces reaches the application's page only.
    assert.equal((await invoke(app.driver, "plugin:event|emit", { event: "e2e-probe", payload: 7 })).ok, true);
    await sleep(300);
    assert.deepEqual(await recordedEvents(app.driver, "e2e-probe"), [7]);
    assert.deepEqual(reports.filter((r) => r.kind === "event"), []);
  });

  it("keeps the window on the application's own page", async () => {
    const before = await app.driver.getCurrentUrl();
    await app.driver.executeScript("window.location.href = arguments[0]", `http://127.0.0.1:${port}/away.html`);
    await sleep(1000);
    assert.equal(await app.driver.getCurrentUrl(), before);
    assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" });
  });
});
