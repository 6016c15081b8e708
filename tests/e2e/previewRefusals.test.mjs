// What a previewed page may not do, in the real window: a redirect of a framed page to a local
// file is a refused load of that frame alone (the application's page, its process and the panes'
// shells carry on), and nothing a previewed page answers is saved as a download, in a browser
// pane's frame or in a window of its own.

import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  filesHolding,
  invoke,
  launch,
  makeProfile,
  rowsText,
  setUpMs,
  terminalInput,
  workspaceState as state,
} from "./harness.mjs";
import { eventually, isAlive, shellPids, webProcessPids } from "./userRun.mjs";

// What the attachments hold: a file anywhere under the home folder holding it was written from one.
const MARK = "korvel-e2e-attachment-body";

const report = (where) =>
  `fetch("/report", { method: "POST", body: JSON.stringify({ where: ${JSON.stringify(where)} }) });`;

// The test's server on 127.0.0.1: redirects to a local file, pages that frame or follow them,
// attachments, and the reports the pages send back.
async function startServer() {
  const reports = [];
  const served = [];
  const held = [];
  const page = (body) => `<!doctype html><meta charset="utf-8"><body>${body}</body>`;
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    served.push(url.pathname + url.search);
    const code = url.searchParams.get("code") ?? "302";
    if (request.method === "POST" && url.pathname === "/report") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        reports.push(JSON.parse(body));
        response.end("ok");
      });
      return;
    }
    const html = (text) => {
      response.setHeader("Content-Type", "text/html");
      response.setHeader("Cache-Control", "no-store");
      response.end(page(text));
    };
    switch (url.pathname) {
      case "/to-file": {
        // Any GET: away to a file of the machine; with "hold", once the test lets it go.
        const answer = () => {
          response.writeHead(Number(code), { Location: "file:///etc/hostname", "Cache-Control": "no-store" });
          response.end();
        };
        if (url.searchParams.has("hold")) held.push(answer);
        else answer();
        return;
      }
      case "/framing.html":
        // A page that frames the redirect; it reports once the frame's load is over.
        return html(
          `framing <iframe src="/to-file?code=${code}"></iframe>
           <script>addEventListener("load", () => { ${report(`framing-${code}`)} });</script>`,
        );
      case "/leaving.html":
        // A page that, framed itself, sends its own frame to the redirect.
        return html(`leaving <script>setTimeout(() => { location.href = "/to-file?code=${code}"; }, 50);</script>`);
      case "/probe.html":
        return html(`probe <script>${report(url.searchParams.get("where") ?? "probe")}</script>`);
      case "/attachment": {
        const name = url.searchParams.get("name") ?? "file.txt";
        response.writeHead(200, {
          "Content-Type": name.endsWith(".html") ? "text/html" : "application/octet-stream",
          "Content-Disposition": `attachment; filename="${name}"`,
          "Cache-Control": "no-store",
        });
        response.end(`${MARK} ${name}\n`);
        return;
      }
      case "/attachment-frame.html":
        return html(`<iframe src="/attachment?name=${encodeURIComponent(url.searchParams.get("name"))}"></iframe>`);
      case "/attachment-navigation.html":
        return html(
          `<script>location.href = "/attachment?name=${encodeURIComponent(url.searchParams.get("name"))}";</script>`,
        );
      case "/download-link.html":
        // A link with the download attribute, followed by the page's own script, no click of anyone.
        return html(
          `<a id="get" download="${url.searchParams.get("name")}" href="/plain?name=${encodeURIComponent(url.searchParams.get("name"))}">get</a>
           <script>document.getElementById("get").click();</script>`,
        );
      case "/plain":
        response.writeHead(200, { "Content-Type": "text/plain", "Cache-Control": "no-store" });
        response.end(`${MARK} ${url.searchParams.get("name")}\n`);
        return;
      default:
        return html("other page");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    reports,
    served,
    held: () => held.length,
    release: () => held.splice(0).forEach((answer) => answer()),
    close: () => server.close(),
  };
}

const paneView = (paneId) => `[data-pane-chrome="${paneId}"] [data-browser-view]`;
const frameOf = (driver, view) => driver.findElement(By.css(`${view} iframe[title="Embedded browser"]`));

async function goTo(driver, view, text) {
  const field = await driver.findElement(By.css(`${view} input[aria-label="Address"]`));
  // The box's text is React's: it is replaced the way typing changes it, then Enter is pressed.
  await driver.executeScript(
    `const [field, text] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, text);
     field.dispatchEvent(new Event("input", { bubbles: true }));`,
    field,
    text,
  );
  await field.sendKeys(Key.ENTER);
  await driver.wait(
    async () =>
      (await frameOf(driver, view).then(
        (f) => f.getAttribute("src"),
        () => null,
      )) === text,
    setUpMs(15000),
    `the pane's frame did not go to ${text}`,
  );
}

describe("what a previewed page may not do", () => {
  const profile = makeProfile();
  let app;
  let server;
  let panes;
  let host;

  before(async () => {
    server = await startServer();
    app = await launch({ profile });
    const { driver } = app;
    await driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "split", folder: arguments[0], mode: "space" })`,
      profile.home,
    );
    panes = await state(driver, "s.activeTab().panes.map((p) => p.id)");
    assert.equal(panes.length, 2);
    for (const pane of panes) {
      await driver.wait(() => terminalInput(driver, pane), setUpMs(30000), "a pane's terminal did not start");
      await driver.wait(
        async () => /\S/.test(await rowsText(driver, pane)),
        setUpMs(30000),
        "a pane's shell did not prompt",
      );
    }
    // The second pane becomes a browser pane; its shell lives on behind it.
    await (await driver.findElement(By.css(`[data-pane-chrome="${panes[1]}"] button[aria-label="Preview"]`))).click();
    await driver.findElement(By.css(`${paneView(panes[1])} input[aria-label="Address"]`));
    host = app.hostPid();
    assert.ok(host, "the application's process was found");
  });

  after(async () => {
    await app?.stop();
    server?.close();
    profile.remove();
  });

  // The page is the application's; its process, its bridge and the shells are those of before.
  async function assertUntouched(driver, { pages, shells }, what) {
    for (const page of pages) {
      assert.ok(isAlive(page), `${what}: the page's process ${page} ended`);
      assert.ok(webProcessPids(host).includes(page), `${what}: the page's process is no longer the host's`);
    }
    assert.doesNotMatch(app.log(), /ended \(crashed\)|the page of window 'main' ended/, what);
    assert.deepEqual(shellPids(host), shells, `${what}: the shells were replaced`);
    assert.equal(await driver.executeScript("return !!window.__KORVEL_IPC__ && location.protocol"), "korvelapp:", what);
  }

  it("refuses a framed page's redirect to a local file in that frame alone, typed, framed or followed, 302 and 307", async () => {
    const { driver } = app;
    const view = paneView(panes[1]);
    // Before any window of its own opens, the host's page processes are the application's page's.
    const before = { pages: webProcessPids(host), shells: shellPids(host) };
    assert.ok(before.pages.length > 0, "the page's process was found");
    assert.equal(before.shells.length, 2, "both panes run a shell");

    const cases = ["302", "307"].flatMap((code) => [
      { code, what: `an address typed into the pane that answers ${code}`, address: `/to-file?code=${code}` },
      {
        code,
        what: `a page framing an address that answers ${code}`,
        address: `/framing.html?code=${code}`,
        reports: `framing-${code}`,
      },
      { code, what: `a framed page that goes to an address answering ${code}`, address: `/leaving.html?code=${code}` },
    ]);
    for (const [step, { code, what, address, reports }] of cases.entries()) {
      const redirects = () => server.served.filter((p) => p === `/to-file?code=${code}`).length;
      const asked = redirects();
      await goTo(driver, view, server.origin + address);
      assert.ok(
        await eventually(() => redirects() > asked, setUpMs(15000)),
        `${what}: the redirect was never asked for`,
      );
      if (reports)
        assert.ok(
          await eventually(() => server.reports.some((r) => r.where === reports), setUpMs(15000)),
          `${what}: the framing page did not finish loading`,
        );
      // The same frame then shows a page of its own: the pane still works after the refusal.
      await goTo(driver, view, `${server.origin}/probe.html?where=after-${step}`);
      assert.ok(
        await eventually(() => server.reports.some((r) => r.where === `after-${step}`), setUpMs(15000)),
        `${what}: the pane's frame showed no page afterwards\n${app.log()}`,
      );
      await assertUntouched(driver, before, what);
    }

    // A window of its own sent to the redirect: its load fails, and its page and the application's
    // carry on. The redirect waits until the window's page process is known.
    const answer = await invoke(driver, "plugin:webview|create_webview_window", {
      options: {
        label: `browser-1-${Date.now()}`,
        url: `${server.origin}/to-file?code=302&hold=1`,
        title: "redirect",
        width: 800,
        height: 600,
      },
    });
    assert.equal(answer.ok, true, answer.error);
    assert.ok(await eventually(() => server.held() > 0, setUpMs(15000)), "the window never asked for the redirect");
    const windowPages = webProcessPids(host).filter((pid) => !before.pages.includes(pid));
    assert.ok(windowPages.length > 0, "the window's page process was found");
    server.release();
    await goTo(driver, view, `${server.origin}/probe.html?where=after-window`);
    assert.ok(
      await eventually(() => server.reports.some((r) => r.where === "after-window"), setUpMs(15000)),
      "the pane's frame showed no page after the window's redirect",
    );
    await assertUntouched(driver, before, "a window of its own sent to the redirect");
    // The window's own page process lives on too.
    for (const pid of windowPages) assert.ok(isAlive(pid), `the window's page process ${pid} ended`);
  });

  it("saves nothing a framed page or a page in a window of its own answers as an attachment", async () => {
    const { driver } = app;
    const view = paneView(panes[1]);
    const topLevel = () => readdirSync(profile.home);
    const homeBefore = topLevel();
    const refusals = () => (app.log().match(/\[shell\] refused to save the download of /g) ?? []).length;
    const written = () => filesHolding(profile.home, MARK);

    // Each case is one download that the engine would otherwise save under the home folder. A
    // pane's frame is sandboxed without downloads, so the engine may stop one there before the
    // host hears of it: such a case is settled once the frame has shown the next page.
    const cases = [
      { what: "a window of its own shown an attachment", window: "/attachment?name=window.txt" },
      {
        what: "a page in a window of its own that frames an attachment",
        window: "/attachment-frame.html?name=.bash_profile",
      },
      {
        what: "a page in a window of its own that goes to an attachment",
        window: "/attachment-navigation.html?name=page.html",
      },
      {
        what: "a page in a window of its own that follows a download link",
        window: "/download-link.html?name=linked.txt",
      },
      { what: "a pane's frame shown an attachment", pane: "/attachment?name=pane.txt" },
      { what: "a page in a pane's frame that frames an attachment", pane: "/attachment-frame.html?name=.profile" },
      {
        what: "a page in a pane's frame that goes to an attachment",
        pane: "/attachment-navigation.html?name=framed.html",
      },
      // The frame's sandbox stops this one before any request.
      {
        what: "a page in a pane's frame that follows a download link",
        pane: "/download-link.html?name=framed-link.txt",
        stopped: true,
      },
    ];
    const bodies = () => server.served.filter((p) => /^\/(attachment|plain)\?/.test(p)).length;
    for (const [index, { what, pane, window, stopped }] of cases.entries()) {
      const seen = refusals();
      const sent = bodies();
      if (window) {
        const answer = await invoke(driver, "plugin:webview|create_webview_window", {
          options: {
            label: `browser-${index}-${Date.now()}`,
            url: server.origin + window,
            title: `download ${index}`,
            width: 800,
            height: 600,
          },
        });
        assert.equal(answer.ok, true, `${what}: ${answer.error}`);
        assert.ok(
          await eventually(() => refusals() > seen || written().length > 0, setUpMs(20000)),
          `${what}: neither refused nor written\n${app.log()}`,
        );
      } else {
        await goTo(driver, view, server.origin + pane);
        if (!stopped)
          assert.ok(
            await eventually(() => bodies() > sent, setUpMs(15000)),
            `${what}: the attachment was never asked for`,
          );
        await goTo(driver, view, `${server.origin}/probe.html?where=after-download-${index}`);
        assert.ok(
          await eventually(() => server.reports.some((r) => r.where === `after-download-${index}`), setUpMs(15000)),
          `${what}: the pane's frame showed no page afterwards`,
        );
      }
      assert.deepEqual(written(), [], `${what}: a download was written`);
    }
    assert.ok(refusals() >= cases.filter((c) => c.window).length, app.log());
    assert.deepEqual(
      topLevel().filter((name) => !homeBefore.includes(name)),
      [],
      "nothing new in the home folder",
    );
    // The application's own page carries on.
    assert.equal(await driver.executeScript("return !!window.__KORVEL_IPC__ && location.protocol"), "korvelapp:");
  });
});
