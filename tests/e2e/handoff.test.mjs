// Handing a pane's work to a fresh agent in the real window: the pane menu's dialog, the brief
// saved into the scratch folder, the old agent stopped with Escape, and the new agent (the fake
// tool of fixtures/bin, as "codex") given the line that points to the brief.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, realpathSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { startAgentPanes, waitFor, workspaceState as state } from "./agentPanes.mjs";
import { ARTIFACTS, screenshot, sleep } from "./harness.mjs";

const DIALOG = '[role="dialog"][aria-label="Hand off this terminal"]';

describe("handing a pane off to another agent", () => {
  const pair = startAgentPanes();
  let app;
  let driver;
  let project;
  let panes;

  before(async () => {
    await pair.start();
    ({ app, project, panes } = pair);
    driver = app.driver;
  });
  after(() => pair.stop());

  const text = (css) =>
    driver.executeScript("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css);

  async function openHandoff(paneId) {
    await driver.findElement(By.css(`[data-pane-chrome="${paneId}"] [aria-label="Pane menu"]`)).click();
    const item = await driver.findElement(By.xpath("//button[@role='menuitem'][contains(., 'Hand off')]"));
    await item.click();
    await waitFor(driver, "the brief", async () => (await text(`${DIALOG} [aria-label="Brief"]`))?.startsWith("# Handoff brief"));
    return text(`${DIALOG} [aria-label="Brief"]`);
  }

  const pickTool = (command) => driver.findElement(By.css(`${DIALOG} button[title^="Run ${command} in "]`)).click();

  const newAgentLogs = (known) =>
    readdirSync(path.join(pair.profile.root, "agents")).filter((file) => file.endsWith(".log") && !known.includes(file));

  it("shows the brief, saves it, stops the agent and replaces the pane with the picked tool", async () => {
    const known = readdirSync(path.join(pair.profile.root, "agents"));
    const brief = await openHandoff(panes[0]);
    assert.match(brief, /\nHanded off from Claude Code at \d{4}-\d\d-\d\dT[\d:.]+Z\.\n/);
    assert.ok(brief.includes(`\nWorking folder: \`${project}\`\n`), brief);
    assert.ok(brief.includes("\n## Previous session\n\nLaunched with `claude`."), brief);
    const titles = await driver.executeScript(
      "return [...document.querySelectorAll(arguments[0] + ' button[title^=\"Run \"]')].map((b) => b.title)",
      DIALOG,
    );
    assert.ok(!titles.some((title) => title.startsWith("Run claude ")), "the pane's own tool is not offered");
    assert.ok(titles.includes(`Run codex in ${project} and give it the brief`), JSON.stringify(titles));
    // The dialog's entrance animation has to finish before the window shows it.
    await sleep(500);
    await screenshot(path.join(ARTIFACTS, "handoff-dialog.png"));

    await pickTool("codex");
    const scratch = path.join(project, ".korvel");
    await waitFor(driver, "the saved brief", () =>
      existsSync(scratch) && readdirSync(scratch).some((name) => /^handoff-\d+-project\.md$/.test(name)),
    );
    const name = readdirSync(scratch).find((file) => /^handoff-\d+-project\.md$/.test(file));
    const saved = path.join(scratch, name);
    assert.equal(readFileSync(path.join(scratch, ".gitignore"), "utf8"), "*\n");
    assert.ok(readFileSync(saved, "utf8").startsWith("# Handoff brief\n"));
    await waitFor(driver, "Escape typed into the old agent", () => pair.chunks(panes[0]).some((c) => c.text === "\x1b"));

    await waitFor(driver, "the pane replaced", async () => !(await state(driver, "s.activeTab().panes.map((p) => p.id)")).includes(panes[0]));
    const replaced = await state(driver, "s.activeTab().panes[0]");
    assert.deepEqual(replaced.agentConfig, {
      name: "Codex",
      cliCommand: "codex",
      oneShot: false,
      initialPrompt: `Read the handoff brief at ${saved} and continue that work.`,
    });
    assert.equal(replaced.cwd, project);
    assert.equal(await driver.executeScript(`return document.querySelector(arguments[0]) === null`, DIALOG), true);

    let log;
    await waitFor(driver, "the new agent to get the pointer line", () => {
      log = newAgentLogs(known).map((file) => readFileSync(path.join(pair.profile.root, "agents", file), "utf8")).join("");
      return log.includes(`Read the handoff brief at ${saved} and continue that work.`);
    }, 60000);
    await screenshot(path.join(ARTIFACTS, "handoff-replaced.png"));
  });

  async function paneIn(folder) {
    await driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "single", mode: "space", ...(arguments[0] ? { folder: arguments[0] } : {}) })`,
      folder ?? null,
    );
    await waitFor(driver, "the single pane", async () => (await state(driver, "s.activeTab().panes.length")) === 1);
    const paneId = await state(driver, "s.activeTab().panes[0].id");
    await waitFor(driver, "the pane's chrome", () => driver.executeScript("return !!document.querySelector(`[data-pane-chrome='${arguments[0]}']`)", paneId));
    return paneId;
  }

  it("saves the brief but leaves the pane when its path holds an @", async () => {
    mkdirSync(path.join(pair.profile.home, "me@work"));
    const folder = realpathSync(path.join(pair.profile.home, "me@work"));
    const paneId = await paneIn(folder);
    await openHandoff(paneId);
    await pickTool("codex");
    await waitFor(driver, "the failure", async () => (await text(`${DIALOG} [role="status"]`))?.includes("could not be built safely"));
    const name = readdirSync(path.join(folder, ".korvel")).find((file) => /^handoff-\d+-me-work\.md$/.test(file));
    assert.ok(name, "the brief was saved");
    assert.equal(
      await text(`${DIALOG} [role="status"]`),
      `The brief was saved to ${path.join(folder, ".korvel", name)}, but the prompt could not be built safely. Open it in an agent yourself.`,
    );
    assert.deepEqual(await state(driver, "s.activeTab().panes.map((p) => p.id)"), [paneId]);
    await screenshot(path.join(ARTIFACTS, "handoff-unsafe.png"));
    await driver.findElement(By.css(`${DIALOG} [aria-label="Close"]`)).click();
  });

  it("saves the brief of a pane without a folder in the home folder's scratch folder", async () => {
    const paneId = await paneIn(null);
    assert.equal(await state(driver, "s.activeTab().panes[0].cwd ?? null"), null);
    const brief = await openHandoff(paneId);
    assert.ok(!brief.includes("Working folder"), brief);
    assert.ok(brief.includes("This folder is not a git repository"), brief);
    assert.ok((await text(DIALOG)).includes("no folder"));
    const title = await driver.findElement(By.css(`${DIALOG} button[title^="Run codex in "]`)).getAttribute("title");
    assert.equal(title, "Run codex in this folder and give it the brief");
    await pickTool("codex");
    const scratch = realpathSync(path.join(pair.profile.home)) + "/.korvel";
    await waitFor(driver, "the pane replaced", async () => !(await state(driver, "s.activeTab().panes.map((p) => p.id)")).includes(paneId));
    const name = readdirSync(scratch).find((file) => /^handoff-\d+\.md$/.test(file));
    assert.ok(name, "saved as handoff-<s>.md");
    assert.equal(
      await state(driver, "s.activeTab().panes[0].agentConfig.initialPrompt"),
      `Read the handoff brief at ${path.join(scratch, name)} and continue that work.`,
    );
  });
});
