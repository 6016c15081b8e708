// The window's own frame never leaves the application's page: no way the page has of going
// elsewhere sends a request, and web addresses go to the system's handler instead.

import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { installStubBrowser, invoke, launch, makeProfile, sleep } from "./harness.mjs";

describe("navigation away from the application's page", () => {
  const profile = makeProfile();
  const openedAddresses = installStubBrowser(profile);
  const requests = [];
  let server;
  let base;
  let app;

  before(async () => {
    server = createServer((req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        requests.push({ method: req.method, url: req.url, body });
        res.setHeader("Content-Type", "text/html");
        res.end("<!doctype html><p>foreign page</p>");
      });
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    base = `http://127.0.0.1:${server.address().port}`;
    app = await launch({ profile });
    // Gone if the page is ever replaced or reloaded.
    await app.driver.executeScript("window.__e2eStillHere = 'yes'");
  });

  after(async () => {
    await app?.stop();
    server?.close();
    profile.remove();
  });

  const ways = [
    ["location", (url) => `location = ${JSON.stringify(url)}`],
    ["location.replace", (url) => `location.replace(${JSON.stringify(url)})`],
    [
      "a form POST",
      (url) => `const f = document.createElement("form"); f.method = "post"; f.action = ${JSON.stringify(url)};
        const i = document.createElement("input"); i.name = "secret"; i.value = "form body"; f.appendChild(i);
        document.body.appendChild(f); f.submit();`,
    ],
    [
      "a meta refresh",
      (url) => `const m = document.createElement("meta"); m.httpEquiv = "refresh"; m.content = "0;url=" + ${JSON.stringify(url)};
        document.head.appendChild(m);`,
    ],
    [
      "a link click",
      (url) => `const a = document.createElement("a"); a.href = ${JSON.stringify(url)}; a.textContent = "away";
        document.body.appendChild(a); a.click();`,
    ],
  ];

  async function assertStillOnThePage(what, before) {
    assert.equal(await app.driver.getCurrentUrl(), before, what);
    assert.equal(await app.driver.executeScript("return window.__e2eStillHere"), "yes", what);
    assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" }, what);
  }

  it("sends no request for any way the page has of going to a web address", async () => {
    const before = await app.driver.getCurrentUrl();
    for (const [what, script] of ways) {
      await app.driver.executeScript(script(`${base}/${what.replace(/\W+/g, "-")}`));
      await sleep(1000);
      await assertStillOnThePage(what, before);
    }
    assert.deepEqual(requests, []);
    // A web address the page goes to is the user's browser's business.
    const opened = openedAddresses();
    assert.ok(opened.includes(`${base}/location`), JSON.stringify(opened));
  });

  it("stays on the page for addresses that are not on the web", async () => {
    const before = await app.driver.getCurrentUrl();
    const addresses = [
      "about:blank",
      "about:srcdoc",
      "korvelapp://localhost.evil/",
      "korvelapp://other/index.html",
      "file:///etc/hostname",
      "no-such-scheme:anything",
    ];
    for (const address of addresses) {
      await app.driver.executeScript(`location = ${JSON.stringify(address)}`);
      await sleep(500);
      await assertStillOnThePage(address, before);
    }
    // A page of the application's own origin made from a blob is not the application's page.
    await app.driver.executeScript(
      `location = URL.createObjectURL(new Blob(["<p>not the app</p>"], { type: "text/html" }))`,
    );
    await sleep(500);
    await assertStillOnThePage("a blob page", before);
  });

  it("still lets a frame inside the page load a web page", async () => {
    await app.driver.executeScript(
      `const f = document.createElement("iframe"); f.src = arguments[0]; document.body.appendChild(f);`,
      `${base}/framed`,
    );
    const deadline = Date.now() + 15000;
    while (!requests.some((r) => r.url === "/framed") && Date.now() < deadline) await sleep(50);
    assert.deepEqual(requests.map((r) => r.url), ["/framed"]);
  });
});
