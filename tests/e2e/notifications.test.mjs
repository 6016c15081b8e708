// Desktop notifications in the real window, against a fake notification server on a private
// session bus: a question in a terminal pane, the settings that silence them, the focused pane,
// markup in tab titles, the page's own Notification, mail to the user, and a bus with no server.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { invoke, launch, makeProfile, screenText, sleep, startNotificationServer, startSessionBus, waitFor as waitForCondition } from "./harness.mjs";

const run = promisify(execFile);
const QUESTION = "printf 'Proceed? (y/n) '; read x";

const waitFor = (driver, what, condition, ms = 20000) => waitForCondition(driver, what, condition, ms);

const store = (driver, expression, ...args) =>
  driver.executeScript(
    `const s = window.__korvelTest.workspace.getState(); return (${expression});`,
    ...args,
  );

const paneStatus = (driver, paneId) =>
  driver.executeScript(
    `const status = document.querySelector('[data-pane-chrome="' + arguments[0] + '"] [data-pane-status]');
     return status ? status.textContent : null;`,
    paneId,
  );

// Types a line into the pane as the system does on the user's behalf, then submits it.
async function submit(driver, paneId, line) {
  const typed = await driver.executeScript(
    `return window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1]) &&
            window.__korvelTerminalTest.sendPaneInput(arguments[0], "\\r");`,
    paneId,
    line,
  );
  assert.ok(typed, `pane ${paneId} has no terminal to type into`);
}

// Asks the question in the pane, waits until the pane's chrome shows that it waits for the
// user (the blocks that show it have passed the notifications by then), and answers it.
async function askAndAnswer(driver, paneId) {
  await submit(driver, paneId, QUESTION);
  await waitFor(
    driver,
    "the question to wait for the user",
    async () => (await paneStatus(driver, paneId)) === "needs you",
  );
  await submit(driver, paneId, "y");
  await waitFor(
    driver,
    "the answer to end the question",
    async () => (await paneStatus(driver, paneId)) !== "needs you",
  );
}

// Starts a two-pane tab titled "Work" in a folder of the profile, the second pane active, and
// waits for both shells' prompts.
async function workTab(driver, profile) {
  const folder = path.join(profile.home, "project");
  mkdirSync(folder, { recursive: true });
  await store(
    driver,
    `s.launchWorkspace({ layoutId: "split", folder: arguments[0], mode: "space" })`,
    folder,
  );
  const tabId = await store(driver, "s.activeTab().id");
  const panes = await store(driver, "s.activeTab().panes.map((p) => p.id)");
  assert.equal(panes.length, 2);
  await store(driver, "s.renameTab(arguments[0], 'Work')", tabId);
  await store(
    driver,
    "s.setActivePaneIn(arguments[0], arguments[1])",
    tabId,
    panes[1],
  );
  for (const paneId of panes)
    await waitFor(driver, `the prompt of ${paneId}`, async () =>
      /project[^\n]*[$#]/.test(await screenText(driver, paneId)),
    );
  return { tabId, panes };
}

const unhandledRejections = (driver) =>
  driver.executeScript("return window.__e2eRejections.slice()");
const recordUnhandledRejections = (driver) =>
  driver.executeScript(
    `window.__e2eRejections = [];
     window.addEventListener("unhandledrejection", (e) => window.__e2eRejections.push(String(e.reason)));`,
  );

describe("desktop notifications through a notification server", () => {
  const profile = makeProfile();
  let bus;
  let server;
  let app;
  let work;
  // The calls the server received since the test's mark.
  let mark = 0;
  const since = () => server.calls().slice(mark);
  const markNow = () => (mark = server.calls().length);

  before(async () => {
    bus = await startSessionBus(profile);
    server = await startNotificationServer(bus);
    app = await launch({
      profile,
      env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
    });
    await recordUnhandledRejections(app.driver);
    work = await workTab(app.driver, profile);
  });
  after(async () => {
    await app?.stop();
    await server?.stop();
    await bus?.stop();
    profile.remove();
  });

  it("tells once that a terminal in another pane needs input, with the tab's title and the sound", async () => {
    markNow();
    await askAndAnswer(app.driver, work.panes[0]);
    await waitFor(app.driver, "the notification", () => since().length > 0);
    await sleep(1000);
    assert.deepEqual(since(), [
      {
        app_name: "Korvel",
        replaces_id: 0,
        app_icon: "",
        summary: "A terminal needs your input",
        body: "Work",
        actions: [],
        hints: { "sound-name": "message-new-instant" },
        expire_timeout: -1,
      },
    ]);
  });

  it("sends no sound with notifySound off, and nothing at all with notifications off", async () => {
    await store(app.driver, "s.setNotifySound(false)");
    markNow();
    await askAndAnswer(app.driver, work.panes[0]);
    await waitFor(app.driver, "the notification", () => since().length > 0);
    assert.deepEqual(
      since().map((call) => [call.summary, call.body, call.hints]),
      [["A terminal needs your input", "Work", {}]],
    );

    await store(app.driver, "s.setNotifications(false)");
    markNow();
    await askAndAnswer(app.driver, work.panes[0]);
    // A question asked after notifications are back on marks the end: by the time it is
    // told, the silenced one would have been told before it.
    await store(app.driver, "s.setNotifications(true)");
    await askAndAnswer(app.driver, work.panes[0]);
    await waitFor(
      app.driver,
      "the notification after the silenced question",
      () => since().length > 0,
    );
    await sleep(1000);
    assert.equal(since().length, 1, JSON.stringify(since()));
    await store(app.driver, "s.setNotifySound(true)");
  });

  it("raises nothing for the active pane of the focused window", async () => {
    await store(
      app.driver,
      "s.setActivePaneIn(arguments[0], arguments[1])",
      work.tabId,
      work.panes[0],
    );
    const { stdout } = await run("xdotool", [
      "search",
      "--onlyvisible",
      "--pid",
      String(app.hostPid()),
    ]);
    const windowId = stdout.trim().split("\n").filter(Boolean).pop();
    await run("xdotool", ["windowfocus", "--sync", windowId]);
    await waitFor(app.driver, "the window to have the focus", () =>
      app.driver.executeScript("return document.hasFocus()"),
    );
    markNow();
    await askAndAnswer(app.driver, work.panes[0]);
    // The same question once the other pane is active marks the end.
    await store(
      app.driver,
      "s.setActivePaneIn(arguments[0], arguments[1])",
      work.tabId,
      work.panes[1],
    );
    await askAndAnswer(app.driver, work.panes[0]);
    await waitFor(
      app.driver,
      "the notification of the inactive pane",
      () => since().length > 0,
    );
    await sleep(1000);
    assert.deepEqual(
      since().map((call) => call.summary),
      ["A terminal needs your input"],
    );
  });

  it("escapes markup in the body: a tab titled <b>x</b>", async () => {
    await store(
      app.driver,
      "s.renameTab(arguments[0], '<b>x</b>')",
      work.tabId,
    );
    markNow();
    await askAndAnswer(app.driver, work.panes[0]);
    await waitFor(app.driver, "the notification", () => since().length > 0);
    assert.deepEqual(
      since().map((call) => [call.summary, call.body]),
      [["A terminal needs your input", "&lt;b&gt;x&lt;/b&gt;"]],
    );
    await store(app.driver, "s.renameTab(arguments[0], 'Work')", work.tabId);
  });

  it("backs the page's Notification with the server", async () => {
    const answers = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       Notification.requestPermission().then((requested) => done({ requested, permission: Notification.permission }));`,
    );
    assert.deepEqual(answers, { requested: "granted", permission: "granted" });
    markNow();
    await app.driver.executeScript(`new Notification("T", { body: "B" })`);
    await waitFor(
      app.driver,
      "the page's notification",
      () => since().length > 0,
    );
    await sleep(500);
    assert.deepEqual(
      since().map((call) => [
        call.app_name,
        call.summary,
        call.body,
        call.hints,
      ]),
      [["Korvel", "T", "B", {}]],
    );
  });

  it("tells of mail to the user by its first line, without sound, even with notifications off", async () => {
    await store(app.driver, "s.setNotifications(false)");
    markNow();
    const firstLine = `Done: ${"all tests pass ".repeat(12)}`;
    const sent = await app.driver.executeAsyncScript(
      `const [body, done] = arguments;
       window.__korvelMailTest.sendMail("claude-1", "you", body).then(done, (e) => done({ error: String(e) }));`,
      `${firstLine}\nSecond line.`,
    );
    assert.equal(sent.status, "delivered");
    await waitFor(
      app.driver,
      "the mail notification",
      () => since().length > 0,
    );
    assert.deepEqual(
      since().map((call) => [call.summary, call.body, call.hints]),
      [["Mail from claude-1", firstLine.slice(0, 140), {}]],
    );
    await store(app.driver, "s.setNotifications(true)");
  });

  it("leaves no unhandled rejection in the page", async () => {
    assert.deepEqual(await unhandledRejections(app.driver), []);
  });
});

describe("desktop notifications without a notification server", () => {
  const profile = makeProfile();
  let bus;
  let app;
  let work;

  before(async () => {
    bus = await startSessionBus(profile);
    app = await launch({
      profile,
      env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
    });
    await recordUnhandledRejections(app.driver);
    work = await workTab(app.driver, profile);
  });
  after(async () => {
    await app?.stop();
    await bus?.stop();
    profile.remove();
  });

  it("denies permission and refuses a notification", async () => {
    assert.deepEqual(
      await invoke(app.driver, "plugin:notification|is_permission_granted"),
      { ok: true, value: false },
    );
    assert.deepEqual(
      await invoke(app.driver, "plugin:notification|request_permission"),
      { ok: true, value: "denied" },
    );
    const shown = await invoke(app.driver, "plugin:notification|notify", {
      title: "T",
      body: "B",
    });
    assert.equal(shown.ok, false);
    assert.match(shown.error, /^Could not show the notification: /);
  });

  it("drops the page's notifications quietly", async () => {
    const answers = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       Notification.requestPermission().then((requested) => done({ requested, permission: Notification.permission }));`,
    );
    assert.deepEqual(answers, { requested: "denied", permission: "denied" });
    await app.driver.executeScript(`new Notification("T", { body: "B" })`);
    await askAndAnswer(app.driver, work.panes[0]);
    await app.driver.executeAsyncScript(
      `const done = arguments[0];
       window.__korvelMailTest.sendMail("claude-1", "you", "Done.").then(done, done);`,
    );
    // Every question on the bus has an answer within its time-out; a while later each of
    // these has settled.
    await sleep(5000);
    assert.deepEqual(await unhandledRejections(app.driver), []);
  });
});
