// The browser preview in the real window: a local server started in a pane, its footer link
// shown in the rail and in a browser pane, the view's history, the window of its own for a page,
// and the links of the application's page that go to the (stub) system browser, each once.
// A probe page served by the test reports to the test whether it could reach the host's bridge.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  freePort,
  installStubBrowser,
  invoke,
  launch,
  makeProfile,
  rowsText,
  terminalInput,
  workspaceState as state,
  waitFor as waitForCondition,
} from "./harness.mjs";
import { eventually } from "./userRun.mjs";

const run = promisify(execFile);

const PROBE_PAGE = `<!doctype html><title>probe</title><body>probe
<a id="popup" target="_blank" href="/from-frame">popup</a>
<a id="file-popup" target="_blank" href="file:///etc/hostname">file popup</a>
<script>
  const where = new URLSearchParams(location.search).get("where");
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.korvel;
  // A call made up without the bridge's secret, as a page that finds the host's port would try.
  const forged = port
    ? port.postMessage("guess\\nplugin:opener|open_url\\nj" + JSON.stringify({ url: location.origin + "/forged" }))
        .then(() => "answered", (error) => String(error && error.message !== undefined ? error.message : error))
    : Promise.resolve(null);
  forged.then((answer) => fetch("/report", { method: "POST", body: JSON.stringify({
    where,
    ipc: typeof window.__KORVEL_IPC__ !== "undefined",
    handler: !!port,
    forged: answer,
    width: innerWidth,
    height: innerHeight,
    framed: window.top !== window,
  }) }));
</script>`;

// The test's own server: the probe page, and the reports it sends back.
async function startProbeServer() {
  const reports = [];
  const server = createServer((request, response) => {
    if (request.method === "POST" && request.url === "/report") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        reports.push(JSON.parse(body));
        response.end("ok");
      });
      return;
    }
    response.setHeader("Content-Type", "text/html");
    response.end(request.url.startsWith("/probe.html") ? PROBE_PAGE : "<!doctype html><p>other page</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, reports, close: () => server.close() };
}

const waitFor = (driver, what, condition, ms = 30000) => waitForCondition(driver, what, condition, ms);

const RAIL = 'aside[aria-label="Right rail"] [data-browser-view]';
const paneView = (paneId) => `[data-pane-chrome="${paneId}"] [data-browser-view]`;

// What a browser view shows: its frame's address, or "start" for the start page; null when absent.
const shownIn = (driver, view) =>
  driver.executeScript(
    `const view = document.querySelector(arguments[0]);
     if (!view) return null;
     const frame = view.querySelector('iframe[title="Embedded browser"]');
     return frame ? frame.getAttribute("src") : view.textContent.includes("Enter a URL above") ? "start" : "?";`,
    view,
  );

async function shows(driver, view, expected) {
  let last;
  try {
    await driver.wait(async () => (last = await shownIn(driver, view)) === expected, 15000);
  } catch {
    assert.fail(`${view} should show ${expected}, shows ${last}`);
  }
}

const within = (driver, view, css) => driver.findElement(By.css(`${view} ${css}`));

async function goTo(driver, view, text) {
  const field = await within(driver, view, 'input[aria-label="Address"]');
  // The box's text is React's: it is replaced the way typing changes it, then Enter is pressed.
  await driver.executeScript(
    `const [field, text] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, text);
     field.dispatchEvent(new Event("input", { bubbles: true }));`,
    field,
    text,
  );
  await field.sendKeys(Key.ENTER);
}

const press = async (driver, view, label) => (await within(driver, view, `button[aria-label="${label}"]`)).click();

async function buttonReading(driver, view, text) {
  for (const button of await driver.findElements(By.css(`${view} button`)))
    if ((await button.getText()).trim() === text) return button;
  throw new Error(`no button reads ${text} in ${view}`);
}

// The X windows whose title is `title`, with their sizes.
async function windowsTitled(title) {
  const found = await run("xdotool", ["search", "--name", `^${title.replace(/[.?*+^$()[\]{}|\\]/g, "\\$&")}$`]).catch(
    () => ({ stdout: "" }),
  );
  const sizes = [];
  for (const id of found.stdout.split("\n").filter(Boolean)) {
    const { stdout } = await run("xwininfo", ["-id", id]);
    const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(stdout)?.[1] ?? NaN);
    if (/Map State: IsViewable/.test(stdout)) sizes.push({ width: field("Width"), height: field("Height") });
  }
  return sizes;
}

describe("the browser preview", () => {
  const profile = makeProfile();
  const opened = installStubBrowser(profile);
  let app;
  let probe;
  let site;
  let serverPort;
  let panes;

  before(async () => {
    probe = await startProbeServer();
    mkdirSync(path.join(profile.home, "site"));
    site = realpathSync(path.join(profile.home, "site"));
    writeFileSync(path.join(site, "index.html"), "<!doctype html><title>served</title><p>served by python</p>");
    serverPort = await freePort();
    app = await launch({ profile });
    const { driver } = app;
    await driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "split", folder: arguments[0], mode: "space" })`,
      site,
    );
    panes = await state(driver, "s.activeTab().panes.map((p) => p.id)");
    assert.equal(panes.length, 2);
  });

  after(async () => {
    await app?.stop();
    probe?.close();
    profile.remove();
  });

  it("opens the address of a server started in a pane from its footer, in the rail and then in a browser pane too", async () => {
    const { driver } = app;
    const [serving, browsing] = panes;
    const input = await driver.wait(
      () => terminalInput(driver, serving),
      30000,
      "the pane's terminal did not start",
    );
    // Typed once the shell has prompted, so that the command gets a block of its own.
    await driver.wait(
      async () =>
        /\S/.test(
          await rowsText(driver, serving),
        ),
      30000,
      "the pane's shell did not prompt",
    );
    await input.sendKeys(`python3 -m http.server --bind 127.0.0.1 ${serverPort}\n`);
    const served = `http://127.0.0.1:${serverPort}/`;
    const footerLink = `[data-pane-chrome="${serving}"] footer button[title="Open ${served} in the embedded browser"]`;
    const link = await driver.wait(
      async () => (await driver.findElements(By.css(footerLink)))[0],
      30000,
      "no preview link",
    );
    assert.equal((await link.getText()).trim(), "preview");

    await link.click();
    await shows(driver, RAIL, served);
    assert.equal(
      await driver.executeScript(`return document.querySelector('aside[aria-label="Right rail"]').dataset.railPanel`),
      "browser",
    );

    // A browser pane mounted after the open starts on it; both follow the next open.
    await (await driver.findElement(By.css(`[data-pane-chrome="${browsing}"] button[aria-label="Preview"]`))).click();
    await shows(driver, paneView(browsing), served);
    await goTo(driver, paneView(browsing), `${probe.origin}/probe.html?where=elsewhere`);
    await shows(driver, paneView(browsing), `${probe.origin}/probe.html?where=elsewhere`);
    await (await driver.findElement(By.css(footerLink))).click();
    await shows(driver, paneView(browsing), served);
    await shows(driver, RAIL, served);
  });

  it("goes Back and Forward through its own history, drops the later entries after Back, and recreates the frame on Reload", async () => {
    const { driver } = app;
    const view = paneView(panes[1]);
    // Switched away and back, the pane is a new view whose history holds only the start page.
    await (await driver.findElement(By.css(`[data-pane-chrome="${panes[1]}"] button[aria-label="Terminal"]`))).click();
    await (await driver.findElement(By.css(`[data-pane-chrome="${panes[1]}"] button[aria-label="Preview"]`))).click();
    const port = new URL(probe.origin).port;
    const first = `${probe.origin}/probe.html?where=first`;
    const second = `${probe.origin}/probe.html?where=second`;
    await goTo(driver, view, `127.0.0.1:${port}/probe.html?where=first`);
    await shows(driver, view, first);
    await goTo(driver, view, `127.0.0.1:${port}/probe.html?where=second`);
    await shows(driver, view, second);
    await press(driver, view, "Back");
    await shows(driver, view, first);
    await press(driver, view, "Back");
    await shows(driver, view, "start");
    assert.equal(await within(driver, view, 'input[aria-label="Address"]').then((f) => f.getAttribute("value")), "");
    await press(driver, view, "Forward");
    await shows(driver, view, first);

    const third = `${probe.origin}/probe.html?where=third`;
    const loads = () => probe.reports.filter((r) => r.where === "third").length;
    await goTo(driver, view, third);
    await shows(driver, view, third);
    // The address shows before the page has run: going Back before its report went out would
    // unload it first, and the visit would leave no report.
    assert.ok(await eventually(() => loads() >= 1), "the page loaded at the first visit");
    assert.equal(await within(driver, view, 'button[aria-label="Forward"]').then((b) => b.isEnabled()), false);
    await press(driver, view, "Back");
    await shows(driver, view, first);
    await press(driver, view, "Forward");
    await shows(driver, view, third);
    assert.ok(await eventually(() => loads() >= 2), "the page loaded again going Forward");
    const before = loads();
    await driver.executeScript(`document.querySelector(arguments[0]).__old = true;`, `${view} iframe`);
    await press(driver, view, "Reload");
    assert.ok(await eventually(() => loads() === before + 1), "Reload loads the page again");
    assert.equal(
      await driver.executeScript(`return document.querySelector(arguments[0]).__old === true`, `${view} iframe`),
      false,
      "Reload made a new frame",
    );
  });

  it("reaches the host from neither a framed page nor a page in a window of its own, made at 1200 by 800", async () => {
    const { driver } = app;
    const view = paneView(panes[1]);
    const framed = `${probe.origin}/probe.html?where=frame`;
    await goTo(driver, view, framed);
    assert.ok(await eventually(() => probe.reports.some((r) => r.where === "frame")), "the framed probe reported");
    const frameReports = probe.reports.filter((r) => r.where === "frame");
    assert.deepEqual(
      frameReports.map(({ ipc, framed }) => ({ ipc, framed })),
      [{ ipc: false, framed: true }],
    );
    // The engine shows the window's message port to its frames too; a call without the
    // bridge's secret is refused there, and opens nothing.
    if (frameReports[0].handler) assert.doesNotMatch(frameReports[0].forged, /^\u001eo/);

    const address = `${probe.origin}/probe.html?where=window`;
    await goTo(driver, view, address);
    await (await buttonReading(driver, view, "Open in window")).click();
    // The view shows the page too: the window's own report is the one from a top frame.
    const fromWindow = () => probe.reports.filter((r) => r.where === "window" && !r.framed);
    assert.ok(await eventually(() => fromWindow().length > 0), "the window's probe reported");
    const [report] = fromWindow();
    assert.deepEqual(report, {
      where: "window",
      ipc: false,
      handler: false,
      forged: null,
      width: 1200,
      height: 800,
      framed: false,
    });
    assert.deepEqual(await windowsTitled(address), [{ width: 1200, height: 800 }]);

    // The application's own window is still the one the driver talks to, with its bridge.
    assert.equal(await driver.executeScript("return !!window.__KORVEL_IPC__"), true);
  });

  it("refuses to show anything but a web page in a window of its own", async () => {
    const { driver } = app;
    for (const url of ["file:///", "korvelapp://localhost/index.html", "javascript:alert(1)"]) {
      const answer = await invoke(driver, "plugin:webview|create_webview_window", {
        options: { label: `browser-9-${Date.now()}`, url, title: url, width: 1200, height: 800 },
      });
      assert.equal(answer.ok, false, url);
      assert.match(answer.error, /in a preview window: it shows only http and https addresses/, url);
      assert.deepEqual(await windowsTitled(url), [], url);
    }
  });

  it("hands new-window links, Ctrl- and Shift-clicks of the application's page to the system browser once each, and no others", async () => {
    const { driver } = app;
    const target = (name) => `${probe.origin}/${name}`;
    await driver.executeScript(
      `const box = document.createElement("div");
       box.id = "test-links";
       box.style.cssText = "position:fixed;left:40px;top:40px;z-index:100000;display:flex;gap:12px;background:#fff;padding:8px";
       const add = (id, href, blank) => {
         const a = document.createElement("a");
         a.id = id; a.href = href; a.textContent = id;
         if (blank) a.target = "_blank";
         box.appendChild(a);
         return a;
       };
       add("new-window", arguments[0] + "/new-window", true);
       add("ctrl", arguments[0] + "/ctrl", false);
       add("shift", arguments[0] + "/shift", false);
       add("prevented", arguments[0] + "/prevented", true).addEventListener("click", (e) => e.preventDefault());
       add("file", "file:///etc/hostname", true);
       add("script", "javascript:void(0)", true);
       document.body.appendChild(box);`,
      probe.origin,
    );
    const link = (id) => driver.findElement(By.id(id));
    const start = opened().length;

    await (await link("new-window")).click();
    assert.ok(await eventually(() => opened().includes(target("new-window"))));
    await driver
      .actions()
      .keyDown(Key.CONTROL)
      .click(await link("ctrl"))
      .keyUp(Key.CONTROL)
      .perform();
    assert.ok(await eventually(() => opened().includes(target("ctrl"))));
    await driver
      .actions()
      .keyDown(Key.SHIFT)
      .click(await link("shift"))
      .keyUp(Key.SHIFT)
      .perform();
    assert.ok(await eventually(() => opened().includes(target("shift"))));
    await (await link("prevented")).click();
    await (await link("file")).click();
    await driver
      .actions()
      .keyDown(Key.CONTROL)
      .click(await link("file"))
      .keyUp(Key.CONTROL)
      .perform();
    await (await link("script")).click();

    // An address opened afterwards marks the end: anything opened by the clicks came before it.
    const end = target("end");
    assert.equal((await invoke(driver, "plugin:opener|open_url", { url: end })).ok, true);
    assert.ok(await eventually(() => opened().includes(end)));
    assert.deepEqual(opened().slice(start), [target("new-window"), target("ctrl"), target("shift"), end]);
    // The page stayed where it was.
    assert.equal(await driver.executeScript("return !!window.__KORVEL_IPC__ && location.protocol"), "korvelapp:");
    await driver.executeScript(`document.getElementById("test-links").remove()`);
  });

  it("sends a framed page's popups to the system browser, within the opener's scope", async () => {
    const { driver } = app;
    await shows(driver, paneView(panes[1]), `${probe.origin}/probe.html?where=window`);
    const start = opened().length;
    await driver.switchTo().frame(await driver.findElement(By.css(`${paneView(panes[1])} iframe`)));
    try {
      await (await driver.findElement(By.id("popup"))).click();
      await (await driver.findElement(By.id("file-popup"))).click();
    } finally {
      await driver.switchTo().defaultContent();
    }
    assert.ok(await eventually(() => opened().includes(`${probe.origin}/from-frame`)));
    const end = `${probe.origin}/end-of-popups`;
    assert.equal((await invoke(driver, "plugin:opener|open_url", { url: end })).ok, true);
    assert.ok(await eventually(() => opened().includes(end)));
    assert.deepEqual(opened().slice(start), [`${probe.origin}/from-frame`, end]);
    assert.ok(!opened().includes(`${probe.origin}/forged`), "no made-up call of a framed page opened anything");
  });
});
