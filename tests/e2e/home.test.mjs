// The home screen and the new-workspace wizard in the real window: the local workspaces of a
// fresh profile, the cloud projects of the fake service (listed, retried, opened, deleted), the
// voice app's launcher with and without a handler of its scheme, the folder picker, the agent
// cards and the presets, and the way to the house model.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import { startFakeCloud } from "../fake-cloud/index.mjs";
import {
  countOf,
  installStubBrowser,
  invoke,
  launch,
  makeProfile,
  sleep,
  startKeyring,
  workspaceState as state,
  press,
} from "./harness.mjs";
import { buttonNamed, find, openSettingsSection, textOf, waitFor } from "./settingsDialog.mjs";

const run = promisify(execFile);
const TOKEN = "tok-e2e-home-7c41a9d0";
const HINT = "Nothing opened? Install KorvelVoice from https://korvel.space/voice.";
const MISSING = "KorvelVoice isn't installed — get it at https://korvel.space/voice.";

// The column's heading, and the text of its list (the projects, the local workspaces, the empty lines).
const heading = (driver) => textOf(driver, "[data-view=home] aside h2");
const column = async (driver) => (await textOf(driver, "[data-home-list]")) ?? "";
const projectRows = (driver) =>
  driver.executeScript("return [...document.querySelectorAll('[data-project]')].map((row) => row.textContent)");
const voiceMessage = (driver) => textOf(driver, "[data-voice-message]");

// From a workspace, a new tab shows the home screen, which loads afresh.
async function goHome(driver) {
  assert.equal(await state(driver, "s.view"), "workspace");
  await driver.executeScript("document.activeElement && document.activeElement.blur()");
  const tabs = await state(driver, "s.tabs.length");
  await press(driver, Key.CONTROL, "t");
  await waitFor(driver, "the home screen of a new tab", () =>
    state(driver, `s.view === 'home' && s.tabs.length === ${tabs + 1}`),
  );
  await find(driver, "[data-view=home] aside");
}

async function openWizard(driver) {
  await (await find(driver, "[data-open-folder]")).click();
  await find(driver, "[data-wizard]");
}

const wizardButton = (driver, name) => buttonNamed(driver, "[data-wizard]", name);

// The windows of the folder picker (the main window has another title).
async function pickerWindows() {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Choose a folder$"]).catch(() => ({
    stdout: "",
  }));
  return stdout.trim().split("\n").filter(Boolean);
}

// Types the folder into the picker's location field and accepts it, as a user would.
async function pickFolder(folder) {
  const deadline = Date.now() + 15000;
  let id;
  while (!(id = (await pickerWindows()).pop())) {
    if (Date.now() > deadline) throw new Error("the folder picker did not appear");
    await sleep(100);
  }
  await run("xdotool", ["windowfocus", "--sync", id]);
  await sleep(300);
  // From the home folder's listing, where the location field takes a path (not the recent files' search).
  await run("xdotool", ["key", "--clearmodifiers", "alt+Home"]);
  await sleep(300);
  await run("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
  await run("xdotool", ["type", "--clearmodifiers", "--delay", "15", folder]);
  await sleep(300);
  await run("xdotool", ["key", "--clearmodifiers", "Return"]);
  while ((await pickerWindows()).includes(id)) {
    if (Date.now() > deadline) throw new Error("the folder picker did not close");
    await sleep(100);
  }
}

describe("the home screen and the wizard, signed out", () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "alpha-app");
  mkdirSync(folder, { recursive: true });

  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("starts with only the heading and the empty line", async () => {
    await waitFor(app.driver, "the empty column", async () => (await column(app.driver)) === "No workspaces yet.");
    assert.equal(await heading(app.driver), "Workspaces");
  });

  it("keeps the missing-app line when nothing handles the voice app's address", async () => {
    await (await buttonNamed(app.driver, "[data-view=home] footer", "KorvelVoice")).click();
    await waitFor(app.driver, "the missing-app line", async () => (await voiceMessage(app.driver)) === MISSING);
    await sleep(7000);
    assert.equal(await voiceMessage(app.driver), MISSING);
  });

  it("reads the counts, names the quick picks, stores one agent per pane and launches the shown ones", async () => {
    const { driver } = app;
    await openWizard(driver);
    assert.deepEqual(
      await driver.executeScript("return [...document.querySelectorAll('[data-count-tile]')].map((tile) => tile.textContent)"),
      [
        "1 terminal · 1×1",
        "2 terminals · 2×1",
        "4 terminals · 2×2",
        "6 terminals · 3×2",
        "8 terminals · 4×2",
        "10 terminals · 5×2",
        "12 terminals · 4×3",
      ],
    );
    await (await find(driver, '[data-count-tile="12"]')).click();
    await (await wizardButton(driver, "Next: Add AI agents")).click();
    const card = (pane) => `[data-agent-card="${pane}"]`;
    const nameOf = (pane) => driver.executeScript(`return document.querySelector('${card(pane)} input').value`);
    await (await find(driver, `${card(1)} [data-quick-pick="claude"]`)).click();
    assert.equal(await nameOf(1), "Claude Code");
    await (await find(driver, `${card(1)} [data-quick-pick="codex"]`)).click();
    assert.equal(await nameOf(1), "Codex");
    await (await find(driver, `${card(3)} input`)).sendKeys("Reviewer");
    await (await find(driver, `${card(3)} [data-quick-pick="claude"]`)).click();
    assert.equal(await nameOf(3), "Reviewer");

    // A preset saved now keeps the agents list as the wizard holds it: twelve entries.
    await (await wizardButton(driver, "Back")).click();
    await (await find(driver, "[data-wizard] input[aria-label='New layout preset name']")).sendKeys("Twelve", Key.ENTER);
    await waitFor(driver, "the preset", async () => (await state(driver, "s.presets.length")) === 1);
    assert.deepEqual(
      await state(driver, "[s.presets[0].name, s.presets[0].layoutId, s.presets[0].agents.length, s.presets[0].agents.map((a) => a.cliCommand).join(',')]"),
      ["Twelve", "twelve", 12, "codex,,claude,,,,,,,,,"],
    );

    await (await find(driver, '[data-count-tile="2"]')).click();
    await (await wizardButton(driver, "Next: Add AI agents")).click();
    assert.equal((await countOf(driver, "[data-agent-card]")), 2);
    await (await wizardButton(driver, "Launch workspace")).click();
    await waitFor(driver, "the workspace", () => state(driver, "s.view === 'workspace'"));
    assert.deepEqual(
      await state(driver, "[s.activeTab().layoutId, s.activeTab().panes.map((p) => p.agentConfig ? p.agentConfig.name + ':' + p.agentConfig.cliCommand : 'shell')]"),
      ["split", ["Codex:codex", "shell"]],
    );
  });

  it("opens a picked folder without AI, lists it at home without a heading and reopens it with plain shells", async () => {
    const { driver } = app;
    await goHome(driver);
    await openWizard(driver);
    await (await find(driver, "[data-wizard-folder]")).click();
    await pickFolder(folder);
    await waitFor(driver, "the picked folder", async () => (await textOf(driver, "[data-wizard-folder]")) === folder);
    // The preset of the earlier test, taken: its count and agents; then launched from its agents step.
    await (await find(driver, '[data-preset="Twelve"] button')).click();
    await (await wizardButton(driver, "Next: Add AI agents")).click();
    assert.equal((await countOf(driver, "[data-agent-card]")), 12);
    await (await wizardButton(driver, "Back")).click();
    await (await find(driver, '[data-count-tile="4"]')).click();
    await (await wizardButton(driver, "Next: Add AI agents")).click();
    await (await wizardButton(driver, "Launch workspace")).click();
    await waitFor(driver, "the workspace", () => state(driver, "s.view === 'workspace'"));
    assert.deepEqual(await state(driver, "[s.activeTab().layoutId, s.activeTab().panes.filter((p) => p.agentConfig).length, s.activeTab().panes[0].cwd]"), [
      "quad",
      2,
      folder,
    ]);

    await goHome(driver);
    const row = await find(driver, `[data-recent-folder="${folder}"]`);
    assert.equal(await column(driver), "alpha-app2");
    await row.click();
    await waitFor(driver, "the reopened folder", () => state(driver, "s.view === 'workspace'"));
    assert.deepEqual(
      await state(
        driver,
        `[s.activeTab().layoutId, s.activeTab().panes.length, s.activeTab().panes.every((p) => !p.agentConfig && p.cwd === ${JSON.stringify(folder)})]`,
      ),
      ["quad", 4, true],
    );
  });

  it("opens a workspace without AI from the first step, and deletes a preset with its trash", async () => {
    const { driver } = app;
    await goHome(driver);
    await openWizard(driver);
    await (await find(driver, '[data-preset="Twelve"] button[aria-label="Delete preset"]')).click();
    await waitFor(driver, "the preset to go", async () => (await state(driver, "s.presets.length")) === 0);
    assert.equal((await countOf(driver, "[data-preset]")), 0);
    await (await find(driver, "[data-wizard-recent]")).click();
    await (await wizardButton(driver, "Open Without AI")).click();
    await waitFor(driver, "the workspace", () => state(driver, "s.view === 'workspace'"));
    assert.deepEqual(await state(driver, "[s.activeTab().layoutId, s.activeTab().panes.some((p) => p.agentConfig)]"), [
      "quad",
      false,
    ]);
  });

  it("talks to Orlund in a workspace with the rail on the house model", async () => {
    const { driver } = app;
    await goHome(driver);
    await (await find(driver, "[data-talk-to-orlund]")).click();
    await waitFor(driver, "the rail on Orlund", async () => (await countOf(driver, '[data-rail-panel="orlund"]')) > 0);
    assert.deepEqual(await state(driver, "[s.view, s.activeTab().layoutId, s.activeTab().panes.length, s.activeTab().panes[0].cwd ?? null]"), [
      "workspace",
      "single",
      1,
      null,
    ]);
  });
});

describe("the home screen signed in to the fake service", () => {
  let cloud;
  let app;
  let keyring;
  let opened;
  const profile = makeProfile();
  const folder = path.join(profile.home, "local-one");
  mkdirSync(folder, { recursive: true });

  before(async () => {
    cloud = await startFakeCloud({ tokens: [TOKEN] });
    cloud.state.projects.push({ id: "proj-b", name: "Beta", description: "second letter" }, { id: "proj-a", name: "Alpha" });
    keyring = await startKeyring(profile);
    opened = installStubBrowser(profile);
    app = await launch({ profile, env: { ...keyring.env, KORVEL_TEST_CLOUD_ORIGIN: cloud.origin } });
    const { driver } = app;
    await openSettingsSection(driver, "platform");
    await (await find(driver, '[data-settings-body] input[type="password"]')).sendKeys(TOKEN);
    await (await buttonNamed(driver, "[data-settings-body]", "Use key")).click();
    await waitFor(driver, "Connected", async () => (await textOf(driver, "[data-connection-state]")) === "Connected");
    await press(driver, Key.ESCAPE);
    await waitFor(driver, "the dialog to close", async () => (await countOf(driver, "[data-settings-dialog]")) === 0);
  });
  after(async () => {
    await app?.stop();
    await keyring?.stop();
    await cloud?.close();
    profile.remove();
  });

  it("lists the projects in the service's order above the local workspaces", async () => {
    const { driver } = app;
    await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: folder });
    await waitFor(driver, "the workspace", () => state(driver, "s.view === 'workspace'"));
    await goHome(driver);
    await waitFor(driver, "the projects", async () => (await projectRows(driver)).length === 2);
    assert.deepEqual(await projectRows(driver), ["Beta", "Alpha"]);
    assert.equal(await heading(driver), "Projects");
    assert.equal(await column(driver), "BetaAlphaLocal workspaceslocal-one");
    assert.equal(await (await find(driver, '[data-project="proj-b"]')).getAttribute("title"), "second letter");
  });

  it("says when the list failed and loads it with Retry", async () => {
    const { driver } = app;
    await (await find(driver, `[data-recent-folder="${folder}"]`)).click();
    await waitFor(driver, "the workspace", () => state(driver, "s.view === 'workspace'"));
    cloud.respond("GET", "/api/projects", { status: 500, body: { error: "down for a moment" }, times: 1 });
    await goHome(driver);
    await waitFor(driver, "the failure", async () => /Couldn't load projects\./.test(await column(driver)));
    await (await buttonNamed(driver, "[data-view=home] aside", "Retry")).click();
    await waitFor(driver, "the projects", async () => (await projectRows(driver)).length === 2);
    assert.doesNotMatch(await column(driver), /Couldn't load/);
  });

  it("opens a project with no recent in one pane without a folder", async () => {
    const { driver } = app;
    await (await find(driver, '[data-project="proj-a"]')).click();
    await waitFor(driver, "the workspace", () => state(driver, "s.view === 'workspace'"));
    assert.deepEqual(
      await state(driver, "[s.activeTab().layoutId, s.activeTab().mode, s.activeTab().panes.length, s.activeTab().panes[0].cwd ?? null, s.activeTab().projectId]"),
      ["single", "space", 1, null, "proj-a"],
    );
    assert.equal(await state(driver, "s.recents.filter((r) => r.projectId === 'proj-a').length"), 1);
  });

  it("keeps a row whose deletion failed in confirmation with the service's error, and drops it once deleted", async () => {
    const { driver } = app;
    await goHome(driver);
    await waitFor(driver, "the projects", async () => (await projectRows(driver)).length === 2);
    cloud.respond("DELETE", "/api/projects/proj-a", { status: 409, body: { error: "Alpha has running agents" }, times: 1 });
    await driver.executeScript("document.querySelector('[aria-label=\"Delete Alpha\"]').click()");
    const confirm = await find(driver, "[data-confirm-delete]");
    assert.equal(await confirm.getText(), "Delete Alpha and its tasks & agents?DeleteCancel");
    await (await buttonNamed(driver, "[data-confirm-delete]", "Delete")).click();
    await waitFor(driver, "the error", async () => (await textOf(driver, "[data-delete-error]")) === "Alpha has running agents");
    assert.equal((await countOf(driver, "[data-confirm-delete]")), 1);
    assert.deepEqual(cloud.state.projects.map((project) => project.id), ["proj-b", "proj-a"]);

    await (await buttonNamed(driver, "[data-confirm-delete]", "Delete")).click();
    // The row in confirmation shows no project button, so the rows are counted whole: the
    // buttons alone read one while the deletion is still on its way.
    await waitFor(driver, "the row to go", async () => (await countOf(driver, "[data-project-row]")) === 1);
    assert.deepEqual(await projectRows(driver), ["Beta"]);
    assert.equal(await textOf(driver, "[data-delete-error]"), null);
    assert.deepEqual(cloud.state.projects.map((project) => project.id), ["proj-b"]);
    // Forgotten: no recent names it, no tab is bound to it. The stores forget it after the row
    // goes, which a loaded page may do a moment later.
    await waitFor(driver, "no recent and no tab naming the deleted project", async () =>
      (await state(driver, "[s.recents.some((r) => r.projectId === 'proj-a'), s.tabs.some((t) => t.projectId === 'proj-a')]")).every(
        (named) => named === false,
      ),
    );
  });

  it("hands the voice app's address to the desktop and takes the hint away after six seconds", async () => {
    const { driver } = app;
    await (await buttonNamed(driver, "[data-view=home] footer", "KorvelVoice")).click();
    await waitFor(driver, "the address to be opened", async () => opened().includes("korvelvoice://open"));
    await waitFor(driver, "the hint", async () => (await voiceMessage(driver)) === HINT);
    await sleep(4000);
    assert.equal(await voiceMessage(driver), HINT);
    await waitFor(driver, "the hint to go", async () => (await voiceMessage(driver)) === null, 6000);
  });
});
