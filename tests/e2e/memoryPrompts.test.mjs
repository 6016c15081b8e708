// The rail's Memory and Prompts panels in the real window: the graph of a folder's
// .korvelmemory notes (clicks, drags, zoom, a new note), and the prompt library (insert into a
// real shell, the two-click delete) with the project's rules files.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key, Origin } from "selenium-webdriver";
import {
  anyTerminalOpen,
  ARTIFACTS,
  invoke,
  launch,
  makeProfile,
  screenshot,
  screenText,
  sleep,
  workspaceState as state,
  waitFor,
} from "./harness.mjs";

const editor = (driver, expression) =>
  driver.executeScript(`const s = window.__korvelTest.editor.getState(); return (${expression});`);

const count = (driver, css) => driver.executeScript("return document.querySelectorAll(arguments[0]).length", css);
const textOf = (driver, css) =>
  driver.executeScript("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css);

async function showPanel(driver, label) {
  const panel = label.toLowerCase();
  if ((await driver.executeScript("return document.querySelector('aside[aria-label=\"Right rail\"]')?.dataset.railPanel")) === panel)
    return;
  await driver.findElement(By.css(`nav[aria-label="Rail panels"] button[aria-label="${label}"]`)).click();
  await waitFor(driver, `the ${label} panel`, async () =>
    (await driver.executeScript("return document.querySelector('aside[aria-label=\"Right rail\"]')?.dataset.railPanel")) === panel,
  );
}

const clickButton = (driver, scope, text) =>
  driver.findElement(By.xpath(`${scope}//button[normalize-space(.)='${text}']`)).click();

describe("the memory graph and the prompt library", () => {
  const profile = makeProfile();
  const project = path.join(profile.home, "project");
  const memory = path.join(project, ".korvelmemory");
  mkdirSync(memory, { recursive: true });
  writeFileSync(path.join(memory, "plan.md"), "---\ntitle: Plan\n---\nThe plan.\n");
  writeFileSync(path.join(memory, "design.md"), "---\ntitle: Design\ntags: [arch]\n---\nSee [[Plan|the plan]].\n");
  writeFileSync(path.join(memory, "ops.md"), "Runbook for [[design#Deploy]].\n");
  let app;
  let driver;
  let paneId;

  before(async () => {
    app = await launch({ profile });
    driver = app.driver;
    await invoke(driver, "plugin:event|emit", { event: "korvel://open-folder", payload: project });
    await waitFor(driver, "a pane", () => anyTerminalOpen(driver));
    paneId = await state(driver, "s.activeTab().activePaneId");
    await waitFor(driver, "the editor's working folder", async () => (await editor(driver, "s.workingFolder")) === project);
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  const nodeCss = (file) => `[data-memory-node="${path.join(memory, file)}"]`;

  async function showGraph(nodes) {
    await showPanel(driver, "Memory");
    await waitFor(driver, `${nodes} nodes`, async () => (await count(driver, "[data-memory-node]")) === nodes);
    // The view fits itself 350 ms after the simulation starts; let it settle a little.
    await sleep(1500);
  }

  // Presses a node, moves the pointer by `dx` pixels while pressed, and lets go.
  async function pressNode(file, dx) {
    const node = await driver.findElement(By.css(`${nodeCss(file)} circle:nth-of-type(2)`));
    let actions = driver.actions({ async: true }).move({ origin: node }).press();
    if (dx) actions = actions.move({ origin: Origin.POINTER, x: dx, y: 0, duration: 50 });
    await actions.release().perform();
  }

  it("draws three notes as three nodes and two edges; a click opens the note, a 5-pixel drag does not", async () => {
    await showGraph(3);
    assert.equal(await count(driver, "[data-memory-edge]"), 2);
    assert.equal(await textOf(driver, "[data-memory-side]"), "Click a node to see its note and backlinks.");
    await screenshot(path.join(ARTIFACTS, "memory-graph.png"));

    await pressNode("ops.md", 5);
    await sleep(500);
    assert.deepEqual(await editor(driver, "s.tabs.map((t) => t.path)"), []);

    await pressNode("plan.md", 0);
    await waitFor(driver, "the note open in the editor", async () => (await editor(driver, "s.activePath")) === path.join(memory, "plan.md"));
    await waitFor(driver, "the rail showing the editor", async () =>
      (await driver.executeScript("return document.querySelector('aside[aria-label=\"Right rail\"]').dataset.railPanel")) === "editor",
    );
    // Back on the Memory panel the clicked note is still the one its side panel shows.
    await showGraph(3);
    const side = async () => ({
      title: await textOf(driver, "[data-memory-side] .text-sm"),
      text: await textOf(driver, "[data-memory-side]"),
    });
    const shown = await side();
    assert.equal(shown.title, "Plan");
    assert.ok(shown.text.includes("Backlinks") && shown.text.includes("← Design"), shown.text);
    assert.equal(
      await driver.executeScript(`return document.querySelector(arguments[0] + " circle:nth-of-type(2)").getAttribute("fill")`, nodeCss("plan.md")),
      "var(--qx-accent-orange)",
      "the node is drawn selected",
    );
  });

  it("zooms with the wheel about the pointer, never below 0.15 or above 4", async () => {
    const scale = async () =>
      Number(await driver.executeScript('return document.querySelector("[data-memory-view]").dataset.memoryView.split(" ")[2]'));
    const scaleAfter = async (deltaY, times) => {
      await driver.executeScript(
        `const svg = document.querySelector("[data-memory-svg]");
         const box = svg.getBoundingClientRect();
         for (let i = 0; i < arguments[1]; i++)
           svg.dispatchEvent(new WheelEvent("wheel", { deltaY: arguments[0], clientX: box.left + 40, clientY: box.top + 40, bubbles: true, cancelable: true }));`,
        deltaY,
        times,
      );
      await sleep(300);
      return scale();
    };
    assert.equal(await scaleAfter(-400, 40), 4);
    assert.equal(await scaleAfter(400, 60), 0.15);
    await driver.findElement(By.css('[data-memory-graph] button[aria-label="Fit to view"]')).click();
    await sleep(300);
    const fitted = await scale();
    assert.ok(fitted > 0.15 && fitted <= 2.5, `fitted scale ${fitted}`);
  });

  it("creates a note with its six front-matter lines and the graph grows; a dialog with text ignores Escape", async () => {
    const dialog = "//div[@role='dialog'][@aria-label='New memory note']";
    await clickButton(driver, "//*[@data-memory-graph]", "Note");
    await driver.findElement(By.css('[aria-label="Markdown content"]')).sendKeys("Only a body");
    await driver.findElement(By.css('[aria-label="Markdown content"]')).sendKeys(Key.ESCAPE);
    await sleep(300);
    assert.equal((await driver.findElements(By.xpath(dialog))).length, 1, "Escape keeps a dialog with content");
    assert.equal(await textOf(driver, "[data-memory-dialog-status]"), "A title is required");
    await clickButton(driver, dialog, "Cancel");
    await waitFor(driver, "the dialog closed", async () => (await driver.findElements(By.xpath(dialog))).length === 0);

    await clickButton(driver, "//*[@data-memory-graph]", "Note");
    await driver.findElement(By.css('[aria-label="Title"]')).sendKeys("Release: Phase 2");
    await driver.findElement(By.css('[aria-label="Markdown content"]')).sendKeys("Follows [[Plan]].");
    await driver.findElement(By.css('[aria-label="Tags"]')).sendKeys("ops, review, ops,");
    await clickButton(driver, dialog, "Create");
    await waitFor(driver, "the dialog closed", async () => (await driver.findElements(By.xpath(dialog))).length === 0);
    const file = path.join(memory, "release-phase-2.md");
    assert.ok(existsSync(file));
    const date = new Date().toISOString().slice(0, 10);
    assert.equal(
      readFileSync(file, "utf8"),
      `---\ntitle: Release: Phase 2\ntags: [ops, review]\ndate: ${date}\nid: release-phase-2\n---\nFollows [[Plan]].`,
    );
    await waitFor(driver, "four nodes", async () => (await count(driver, "[data-memory-node]")) === 4);
    assert.equal(await count(driver, "[data-memory-edge]"), 3);
  });

  const PANEL = "//*[@data-prompts-panel]";
  const card = (title) => `//*[@data-prompt-card='${title}']`;

  it("inserts a prompt with a line break and a CR into the active pane as one line, not run", async () => {
    await waitFor(driver, "the prompt", async () => /project[^\n]*[$#]/.test(await screenText(driver, paneId)));
    await driver.executeScript(
      `window.__korvelTest.prompts.getState().addPrompt({ title: "Three steps", content: arguments[0], tags: ["ops"] })`,
      "touch one-ran\ntouch two-ran\rtouch three-ran",
    );
    await showPanel(driver, "Prompts");
    await driver.findElement(By.xpath(`${card("Three steps")}//button[normalize-space(.)='Insert']`)).click();
    await waitFor(driver, "the prompt on the command line", async () =>
      (await screenText(driver, paneId)).includes("touch one-ran touch two-ran touch three-ran"),
    );
    await sleep(1500);
    for (const name of ["one-ran", "two-ran", "three-ran"]) assert.ok(!existsSync(path.join(project, name)), `${name} was run`);
    assert.match(await screenText(driver, paneId), /[$#] touch one-ran touch two-ran touch three-ran\s*$/);
    await screenshot(path.join(ARTIFACTS, "prompts-inserted.png"));

    // Insert follows the active pane: a pane split off and made active gets the next one. (A
    // pane keeps its shell under a browser or thread view, so "No terminal" needs a pane whose
    // shell never registered, which PromptCard's and the registry's own tests cover.)
    const tabId = await state(driver, "s.activeTab().id");
    const splitId = await driver.executeScript(
      `const s = window.__korvelTest.workspace.getState();
       s.splitPaneIn(arguments[0]);
       const pane = s.activeTab().panes.at(-1).id;
       window.__korvelTest.workspace.getState().setActivePaneIn(arguments[0], pane);
       return pane;`,
      tabId,
    );
    await waitFor(driver, "the new pane's prompt", async () => /[$#]\s*$/.test(await screenText(driver, splitId)));
    await driver.findElement(By.xpath(`${card("Three steps")}//button[normalize-space(.)='Insert']`)).click();
    // The narrower panes wrap the line: their rows are read as one text.
    const unwrapped = async (id) => (await screenText(driver, id)).replace(/\n/g, "");
    await waitFor(driver, "the prompt in the new pane", async () =>
      (await unwrapped(splitId)).includes("touch one-ran touch two-ran touch three-ran"),
    );
    assert.equal(
      (await unwrapped(paneId)).split("touch one-ran touch two-ran touch three-ran").length,
      2,
      "the first pane got the prompt once, from the first insert only",
    );
    await driver.executeScript(`window.__korvelTest.workspace.getState().setActivePaneIn(arguments[0], arguments[1])`, tabId, paneId);
  });

  it("deletes only on a second click within 3 seconds", async () => {
    await driver.executeScript(`window.__korvelTest.prompts.getState().addPrompt({ title: "Doomed", content: "bye", tags: [] })`);
    const deleteButton = () => driver.findElement(By.xpath(`${card("Doomed")}//button[@aria-label='Delete']`));
    const armed = async () => (await driver.findElements(By.xpath(`${card("Doomed")}//button[@aria-label='Confirm delete']`))).length === 1;
    await driver.actions({ async: true }).move({ origin: await driver.findElement(By.xpath(card("Doomed"))) }).perform();
    await deleteButton().click();
    assert.ok(await armed());
    assert.equal(await textOf(driver, `[data-prompt-card="Doomed"] button[aria-label="Confirm delete"]`), "Delete?");
    await sleep(3300);
    assert.ok(!(await armed()), "disarmed after 3 s");
    await deleteButton().click();
    assert.ok(await armed(), "a click after the time arms again");
    await driver.findElement(By.xpath(`${card("Doomed")}//button[@aria-label='Confirm delete']`)).click();
    await waitFor(driver, "the card gone", async () => (await driver.findElements(By.xpath(card("Doomed")))).length === 0);
    assert.deepEqual(await driver.executeScript("return window.__korvelTest.prompts.getState().prompts.map((p) => p.title)"), ["Three steps"]);
  });

  it("creating a rules file keeps one that appeared meanwhile, and writes the template where none is", async () => {
    await showPanel(driver, "Prompts");
    await waitFor(driver, "the create buttons", async () => (await driver.findElements(By.xpath(`${PANEL}//button[normalize-space(.)='Create CLAUDE.md']`))).length === 1);
    writeFileSync(path.join(project, "CLAUDE.md"), "the team's own rules\n");
    await clickButton(driver, PANEL, "Create CLAUDE.md");
    await waitFor(driver, "CLAUDE.md open", async () => (await editor(driver, "s.activePath")) === path.join(project, "CLAUDE.md"));
    assert.equal(readFileSync(path.join(project, "CLAUDE.md"), "utf8"), "the team's own rules\n");
    await showPanel(driver, "Prompts");
    await waitFor(driver, "the chip", async () => (await count(driver, '[data-rules-chip="CLAUDE.md"]')) === 1);

    const other = path.join(profile.home, "other");
    mkdirSync(other);
    await driver.executeScript("window.__korvelTest.editor.getState().setWorkingFolder(arguments[0])", other);
    await waitFor(driver, "the create buttons", async () => (await driver.findElements(By.xpath(`${PANEL}//button[normalize-space(.)='Create CLAUDE.md']`))).length === 1);
    await clickButton(driver, PANEL, "Create CLAUDE.md");
    await waitFor(driver, "the new CLAUDE.md open", async () => (await editor(driver, "s.activePath")) === path.join(other, "CLAUDE.md"));
    const template = readFileSync(path.join(other, "CLAUDE.md"), "utf8");
    assert.ok(template.startsWith("# Project rules for AI agents\n\nAgents working in this repo"), template);
    assert.ok(template.endsWith("## Don't\n\n-\n"), template);
    await driver.executeScript("window.__korvelTest.editor.getState().setWorkingFolder(arguments[0])", project);
  });
});
