// The synced tasks store in the real window against the fake cloud service: a task made while
// the service refuses everything is kept on this machine, outlives a restart, and reaches the
// service at the first pull once the service answers again.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startFakeCloud } from "../fake-cloud/index.mjs";
import { launch, makeProfile, startKeyring } from "./harness.mjs";
import { buttonNamed, find, openSettingsSection, textOf, waitFor } from "./settingsDialog.mjs";

const TOKEN = "tok-e2e-tasks-6f04ab19";
const INSTRUCTIONS = "Write the release notes";

const tasksState = (driver) =>
  driver.executeScript(`
    const state = window.__korvelTest.tasks.getState();
    return { tasks: state.tasks, projectId: state.projectId, syncError: state.syncError, syncing: state.syncing };
  `);

const pull = (driver) =>
  driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const store = window.__korvelTest.tasks;
    store.getState().pullFromPlatform().then(() => store.getState().settled()).then(() => done(true), (error) => done(String(error)));
  `);

describe("synced tasks", () => {
  let cloud;
  let profile;
  let keyring;
  let app;

  before(async () => {
    cloud = await startFakeCloud({ tokens: [TOKEN] });
    cloud.state.projects.push({ id: "proj-1", name: "Alpha" });
    profile = makeProfile();
    keyring = await startKeyring(profile);
  });
  after(async () => {
    await app?.stop();
    await keyring?.stop();
    profile?.remove();
    await cloud?.close();
  });

  const start = () => launch({ profile, env: { ...keyring.env, KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });

  it("keeps a task made while the service refuses everything through a restart, and sends it once the service recovers", async () => {
    app = await start();
    let driver = app.driver;
    await openSettingsSection(driver, "platform");
    await (await find(driver, '[data-settings-body] input[type="password"]')).sendKeys(TOKEN);
    await (await buttonNamed(driver, "[data-settings-body]", "Use key")).click();
    await waitFor(driver, "Connected", async () => (await textOf(driver, "[data-connection-state]")) === "Connected");

    cloud.respond("*", /^\/api\//, { status: 503, body: { error: "Service unavailable" } });
    await driver.executeScript(`
      const tasks = window.__korvelTest.tasks.getState();
      tasks.setProject("proj-1");
      tasks.addTask(arguments[0]);
    `, INSTRUCTIONS);
    assert.equal(await pull(driver), true);
    let state = await tasksState(driver);
    assert.equal(state.syncError, "Sync failed: Service unavailable");
    assert.deepEqual(
      state.tasks.map(({ instructions, remoteId, projectId }) => ({ instructions, remoteId, projectId })),
      [{ instructions: INSTRUCTIONS, remoteId: undefined, projectId: "proj-1" }],
    );
    const localId = state.tasks[0].id;
    assert.ok(cloud.requests().some((request) => request.method === "POST" && request.address === "/api/projects/proj-1/tasks"));
    assert.deepEqual(cloud.state.tasks, []);

    await app.stop();
    app = await start();
    driver = app.driver;
    state = await tasksState(driver);
    assert.equal(state.projectId, "proj-1");
    assert.deepEqual(state.tasks.map((task) => [task.id, task.instructions, task.remoteId]), [[localId, INSTRUCTIONS, undefined]]);

    // The service answers again: its data is as it was, with nothing of the task.
    cloud.reset();
    cloud.state.projects.push({ id: "proj-1", name: "Alpha" });
    assert.equal(await pull(driver), true);
    assert.deepEqual(
      cloud.state.tasks.map(({ instructions, status, projectId }) => ({ instructions, status, projectId })),
      [{ instructions: INSTRUCTIONS, status: "TODO", projectId: "proj-1" }],
    );
    state = await tasksState(driver);
    assert.equal(state.syncError, null);
    assert.deepEqual(state.tasks.map((task) => [task.id, task.remoteId]), [[localId, cloud.state.tasks[0].id]]);
  });
});
