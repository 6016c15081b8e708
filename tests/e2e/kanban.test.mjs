// The Fleet view's Queue in the real window against the fake cloud service: the project picker,
// the Kanban board's columns, drag and drop, the task dialog, and agents launched on a task in
// a free pane or a git worktree of their own, with the fake agent (fixtures/bin/claude) on PATH.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, realpathSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { startFakeCloud } from "../fake-cloud/index.mjs";
import { countOf, launch, makeProfile, setUpMs, startKeyring } from "./harness.mjs";
import { buttonNamed, find, openSettingsSection, textOf, waitFor } from "./settingsDialog.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_BIN = path.join(here, "fixtures", "bin");
const TOKEN = "tok-e2e-kanban-90c3e7";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const git = (cwd, ...args) => execFileSync("git", args, { cwd, encoding: "utf8" });

describe("the Kanban board in the Fleet view", () => {
  let cloud;
  let profile;
  let keyring;
  let app;
  let driver;
  let repo;
  let plain;
  let agentDir;

  before(async () => {
    cloud = await startFakeCloud({ tokens: [TOKEN] });
    cloud.state.projects.push({ id: "proj-a", name: "Alpha" }, { id: "proj-b", name: "Beta" });
    profile = makeProfile();
    keyring = await startKeyring(profile);
    agentDir = path.join(profile.root, "agents");
    mkdirSync(agentDir, { recursive: true });
    // Inside the home folder: the file-system scope admits it.
    mkdirSync(path.join(profile.home, "repo"));
    mkdirSync(path.join(profile.home, "plain"));
    repo = realpathSync(path.join(profile.home, "repo"));
    plain = realpathSync(path.join(profile.home, "plain"));
    git(repo, "init", "-q", "-b", "main");
    writeFileSync(path.join(repo, "README"), "hello\n");
    git(repo, "add", ".");
    git(repo, "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-qm", "start");
    // A login shell sets PATH anew; the user's profile puts the fake agent first again.
    writeFileSync(path.join(profile.home, ".bash_profile"), `export PATH="${FAKE_BIN}:$PATH"\n`);
    app = await launch({
      profile,
      env: {
        ...keyring.env,
        KORVEL_TEST_CLOUD_ORIGIN: cloud.origin,
        PATH: `${FAKE_BIN}:${process.env.PATH}`,
        FAKE_AGENT_DIR: agentDir,
      },
    });
    driver = app.driver;
    await openWorkspace({ layoutId: "split", folder: repo });
  });
  after(async () => {
    await app?.stop();
    await keyring?.stop();
    profile?.remove();
    await cloud?.close();
  });

  const openWorkspace = (launchRequest) =>
    driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ mode: "space", ...arguments[0] })`,
      launchRequest,
    );
  const workspace = (expression) =>
    driver.executeScript(`const s = window.__korvelTest.workspace.getState(); return ${expression};`);
  const tasks = () => driver.executeScript("return window.__korvelTest.tasks.getState().tasks");
  const taskStore = (script, ...args) =>
    driver.executeScript(`const t = window.__korvelTest.tasks.getState(); ${script}`, ...args);
  const showView = async (label) =>
    (await find(driver, `[role="group"][aria-label="Views"] [aria-label="${label}"]`)).click();
  const columns = () =>
    driver.executeScript(
      "return [...document.querySelectorAll('[data-kanban-column] [data-column-label]')].map((e) => e.textContent)",
    );
  const dialogOpen = async () => (await countOf(driver, "[data-task-dialog]")) === 1;
  const dialogButton = (name) => buttonNamed(driver, "[data-task-dialog]", name);
  const dialogError = () =>
    driver.executeScript("return document.querySelector('[data-task-error]')?.textContent ?? null");
  // A launch shows the pane grid: the board comes back with the Fleet view, on its Queue tab.
  const showQueue = async () => {
    if ((await countOf(driver, "[data-kanban-board]")) === 1) return;
    await showView("Fleet");
    await find(driver, "[data-kanban-board]");
  };
  const card = async (id) => {
    await showQueue();
    return find(driver, `[data-task-card="${id}"]`);
  };
  const openCard = async (id) => {
    await (await card(id)).click();
    await waitFor(driver, "the task's dialog", dialogOpen);
  };
  // A drag in the steps a hand makes, each once the board has followed the last: the card lifts
  // when the pointer has gone past the board's start distance, and the column lights up when the
  // board has measured it under the pointer. As one gesture of fixed durations, the release came
  // before a loaded page had done either, and the card stayed in its column.
  const columnLit = (status) =>
    driver.executeScript(
      `const column = document.querySelector('[data-kanban-column="${status}"]');
       return Boolean(column) && column.style.borderColor !== "var(--qx-border)";`,
    );
  const dragCard = async (id, status) => {
    const from = await card(id);
    await driver.actions({ async: true }).move({ origin: from }).press().move({ origin: from, x: 12, y: 4, duration: 100 }).perform();
    await waitFor(driver, "the card lifted", async () => (await countOf(driver, `[data-dragged-card="${id}"]`)) > 0);
    const target = await find(driver, `[data-kanban-column="${status}"]`);
    // The board looks for the column under the card as the pointer moves: it moves a pixel to
    // and fro over the column until the column shows the card is over it.
    let step = 0;
    await waitFor(driver, `the "${status}" column under the dragged card`, async () => {
      step = 1 - step;
      await driver.actions({ async: true }).move({ origin: target, x: 4 + step, y: 4, duration: 100 }).perform();
      return columnLit(status);
    });
    await driver.actions({ async: true }).release().perform();
  };
  const closeDialog = async () => {
    await (await find(driver, '[data-task-dialog] button[aria-label="Close"]')).click();
    await waitFor(driver, "the dialog to close", async () => !(await dialogOpen()));
  };
  const agentRuns = () =>
    readdirSync(agentDir)
      .filter((name) => name.endsWith(".args"))
      .map((name) => {
        const pid = name.replace(/\.args$/, "");
        const input = readFileSync(path.join(agentDir, `${pid}.log`), "utf8")
          .split("\n")
          .filter(Boolean)
          .map((line) => JSON.parse(line).text)
          .join("");
        return { ...JSON.parse(readFileSync(path.join(agentDir, name), "utf8")), input };
      });
  // A task made through the store, once the service has it.
  const serviceTask = async (instructions, knowledge) => {
    const id = await taskStore(
      "const task = t.addTask(arguments[0]); if (arguments[1]) t.updateTask(task.id, { taskKnowledge: arguments[1] }); return task.id;",
      instructions,
      knowledge,
    );
    await waitFor(driver, "the task on the service", async () =>
      (await tasks()).some((task) => task.id === id && task.remoteId),
    );
    return id;
  };

  it("opens on its module-wide tab, and signed out the picker reads \"Not connected\"", async () => {
    await showView("Fleet");
    const selected = () =>
      driver.executeScript(
        "return [...document.querySelectorAll('[role=tablist][aria-label=\"Fleet sections\"] [role=tab]')].filter((t) => t.getAttribute('aria-selected') === 'true').map((t) => t.getAttribute('aria-label'))",
      );
    await waitFor(driver, "the Fleet view", async () => (await selected()).length === 1);
    assert.deepEqual(await selected(), ["Roster"]);
    await (await find(driver, '[data-fleet-tab="queue"]')).click();
    await find(driver, "[data-kanban-board]");
    // Away and back: the view opens on the tab chosen last.
    await showView("Mail");
    await showView("Fleet");
    await waitFor(driver, "the Queue tab again", async () => (await selected())[0] === "Queue");
    await find(driver, '[role="tabpanel"][aria-label="queue"] [data-kanban-board]');
    const picker = await find(driver, "[data-project-picker]");
    assert.equal(await textOf(driver, "[data-project-picker]"), "Not connected");
    assert.equal(await picker.getAttribute("title"), "Connect in Settings → Platform Connection");
  });

  it("signed in, the picker lists the projects, and \"New project\" makes one that goes first and is bound to the tab", async () => {
    await openSettingsSection(driver, "platform");
    await (await find(driver, '[data-settings-body] input[type="password"]')).sendKeys(TOKEN);
    await (await buttonNamed(driver, "[data-settings-body]", "Use key")).click();
    await waitFor(driver, "Connected", async () => (await textOf(driver, "[data-connection-state]")) === "Connected");
    await (await buttonNamed(driver, "[data-settings-dialog] nav", "Close")).click();
    await waitFor(driver, "the settings to close", async () =>
      (await countOf(driver, "[data-settings-dialog]")) === 0,
    );

    const pickerCss = '[data-project-picker] button[title="Active platform project"]';
    const pickerButton = await find(driver, pickerCss);
    // WebKit's driver reads no text from the button: the page's own text is read instead.
    const caption = () => driver.executeScript(`return document.querySelector(arguments[0])?.textContent ?? ""`, pickerCss);
    await waitFor(driver, "the picker's caption", async () => (await caption()) === "Select project");
    await pickerButton.click();
    const names = () =>
      driver.executeScript("return [...document.querySelectorAll('[data-project]')].map((e) => e.textContent)");
    await waitFor(driver, "the project list", async () => (await names()).length === 2);
    assert.deepEqual(await names(), ["Alpha", "Beta"]);
    await (await buttonNamed(driver, "[data-project-popover]", "New project")).click();
    const field = await find(driver, '[data-project-popover] input[placeholder="New project name"]');
    await field.sendKeys("Gamma", Key.ENTER);
    await waitFor(driver, "the popover to close", async () =>
      (await countOf(driver, "[data-project-popover]")) === 0,
    );
    const gamma = cloud.state.projects.find((project) => project.name === "Gamma");
    assert.ok(gamma, "the project was created on the service");
    await waitFor(driver, "the picker to name it", async () => (await caption()) === "Gamma");
    assert.deepEqual(await workspace("[s.activeTab().projectId, s.activeTab().projectName]"), [gamma.id, "Gamma"]);
    assert.equal(await taskStore("return t.projectId"), gamma.id);
    // Opened again while the service fails: the list held since the creation, with its failure.
    cloud.respond("GET", "/api/projects", { status: 500, body: { error: "Listing is down" }, times: 1 });
    await pickerButton.click();
    await waitFor(driver, "the failure", async () =>
      (await textOf(driver, "[data-project-popover]"))?.includes("⚠ Listing is down"),
    );
    assert.deepEqual(await names(), ["Gamma", "Alpha", "Beta"]);
    await pickerButton.click();
  });

  it("shows four columns, and a fifth once a task is set to \"Cancelled\"; a task added and closed with the X disappears", async () => {
    await showQueue();
    assert.deepEqual(await columns(), ["Todo", "In Progress", "In Review", "Complete"]);
    await (await buttonNamed(driver, "[data-kanban-board]", "Task")).click();
    await waitFor(driver, "the new task's dialog", dialogOpen);
    const added = (await tasks()).at(-1);
    assert.equal(added.instructions, "");
    await closeDialog();
    assert.ok(!(await tasks()).some((task) => task.id === added.id), "the blank task is gone");
    assert.equal((await countOf(driver, `[data-task-card="${added.id}"]`)), 0);

    await (await buttonNamed(driver, "[data-kanban-board]", "Task")).click();
    await waitFor(driver, "the new task's dialog", dialogOpen);
    await (await find(driver, '[data-task-dialog] textarea[data-field="instructions"]')).sendKeys("Retire the old importer");
    const status = await find(driver, '[data-task-dialog] select[data-field="status"]');
    await status.findElement(By.css('option[value="cancelled"]')).click();
    await (await dialogButton("Save")).click();
    await waitFor(driver, "five columns", async () => (await columns()).length === 5);
    assert.deepEqual(await columns(), ["Todo", "In Progress", "In Review", "Complete", "Cancelled"]);
    await waitFor(driver, "the cancelled task on the service", () =>
      cloud.state.tasks.some((task) => task.instructions === "Retire the old importer" && task.status === "CANCELLED"),
    );
  });

  it("a card dragged to \"In Progress\" is patched there; a press that moves less than 4 pixels opens its dialog", async () => {
    const id = await serviceTask("Drag me along");
    const remoteId = (await tasks()).find((task) => task.id === id).remoteId;
    const from = await card(id);
    await driver.actions({ async: true }).move({ origin: from }).press().move({ origin: from, x: 2, y: 1 }).release().perform();
    await waitFor(driver, "the dialog after a short press", dialogOpen);
    await closeDialog();
    assert.ok(!cloud.requests().some((request) => request.method === "PATCH" && request.address === `/api/tasks/${remoteId}`));

    await dragCard(id, "in-progress");
    await waitFor(driver, "the task in progress", async () => (await tasks()).find((task) => task.id === id).status === "in-progress");
    await waitFor(driver, "the patch on the service", () =>
      cloud.state.tasks.some((task) => task.id === remoteId && task.status === "IN_PROGRESS"),
    );
    assert.ok(cloud.requests().some((request) => request.method === "PATCH" && request.address === `/api/tasks/${remoteId}`));
    assert.ok(!(await dialogOpen()), "a drag opens no dialog");
  });

  it("a task moved here after another device deleted it leaves the board with a notice, and \"Add it again\" brings it back", async () => {
    const id = await serviceTask("Deleted on the other laptop");
    const remoteId = (await tasks()).find((task) => task.id === id).remoteId;
    cloud.state.tasks.splice(cloud.state.tasks.findIndex((task) => task.id === remoteId), 1);
    await taskStore("t.moveTask(arguments[0], 'in-review')", id);
    const notice = await find(driver, "[data-kanban-board] [data-sync-notice]");
    assert.match(await notice.getText(), /A task you changed here was deleted on the service, so it left the board: “Deleted on the other laptop”\./);
    await waitFor(driver, "the card to go", async () => (await countOf(driver, `[data-task-card="${id}"]`)) === 0);
    assert.deepEqual(
      await taskStore("return [t.syncSets(), t.tasks.some((task) => task.id === arguments[0])]", id),
      [{ dirty: [], tombstoned: [] }, false],
    );

    await (await buttonNamed(driver, "[data-sync-notice]", "Add it again")).click();
    await waitFor(driver, "the task made again on the service", () =>
      cloud.state.tasks.some((task) => task.instructions === "Deleted on the other laptop" && task.status === "IN_REVIEW"),
    );
    await waitFor(driver, "the notice to go", async () => (await countOf(driver, "[data-sync-notice]")) === 0);
    const again = (await tasks()).find((task) => task.instructions === "Deleted on the other laptop");
    await waitFor(driver, "its card", async () => (await countOf(driver, `[data-task-card="${again.id}"]`)) === 1);
  });

  it("the knowledge field refuses the 50,001st character", async () => {
    const id = await serviceTask("Read the notes");
    await openCard(id);
    const field = await find(driver, '[data-task-dialog] textarea[data-field="knowledge"]');
    // Filled as a paste would, then one more key typed.
    await driver.executeScript(
      `const field = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, "k".repeat(50000));
       field.dispatchEvent(new Event("input", { bubbles: true }));`,
      field,
    );
    await field.sendKeys("x");
    await sleep(200);
    assert.equal((await field.getAttribute("value")).length, 50000);
    assert.match(await driver.executeScript("return document.querySelector('[data-task-dialog]').textContent"), /Task Knowledge \(50000\/50000\)/);
    await closeDialog();
  });

  it("\"Send to terminal\" starts the agent \"Task\" with claude in a free pane, with instructions and knowledge and without the CR", async () => {
    // A task as the service might hold it: a CR inside its instructions.
    const project = await taskStore("return t.projectId");
    cloud.state.tasks.push({
      id: "rt-cr",
      projectId: project,
      instructions: "Fix the parser\rnow",
      taskKnowledge: "See the log",
      status: "TODO",
      createdAt: new Date().toISOString(),
    });
    await taskStore("return t.pullFromPlatform()");
    await waitFor(driver, "the pulled task", async () => (await tasks()).some((task) => task.remoteId === "rt-cr"));
    const id = (await tasks()).find((task) => task.remoteId === "rt-cr").id;
    const [firstPane, freePane] = await workspace("s.activeTab().panes.map((p) => p.id)");
    assert.equal(await workspace("s.activePaneId()"), firstPane);

    await openCard(id);
    await (await dialogButton("Send to terminal")).click();
    await waitFor(driver, "the dialog to close", async () => !(await dialogOpen()));
    const placed = await workspace("s.activeTab().panes.find((p) => p.id === s.activePaneId())");
    assert.notEqual(placed.id, firstPane);
    assert.notEqual(placed.id, freePane, "the free pane took a new id");
    assert.deepEqual(
      { name: placed.agentConfig.name, cliCommand: placed.agentConfig.cliCommand, cwd: placed.cwd },
      { name: "Task", cliCommand: "claude", cwd: repo },
    );
    await waitFor(
      driver,
      "the first message submitted",
      () => agentRuns().some((run) => run.input.includes("See the log\r")),
      30000,
    );
    const run = agentRuns().find((candidate) => candidate.input.includes("See the log"));
    assert.deepEqual(run.args, []);
    assert.equal(run.cwd, repo);
    assert.equal(run.input, "Fix the parser now\n\nSee the log\r");
    assert.equal((await tasks()).find((task) => task.id === id).status, "in-progress");
  });

  it("\"Isolated worktree\" makes korvel/<slug> in a repository and places the agent there, and says why not elsewhere", async () => {
    const instructions = "Refactor the session store so that every write goes through one queue";
    const id = await serviceTask(instructions);
    await openCard(id);
    await (await dialogButton("Isolated worktree")).click();
    await waitFor(driver, "the dialog to close", async () => !(await dialogOpen()), setUpMs(30000));
    const branch = "korvel/refactor-the-session-store-so-that-every";
    assert.match(git(repo, "branch", "--list", branch), /korvel\/refactor-the-session-store-so-that-every/);
    const placed = await workspace("s.activeTab().panes.find((p) => p.id === s.activePaneId())");
    assert.equal(placed.worktree.branch, branch);
    assert.equal(placed.cwd, placed.worktree.path);
    await waitFor(driver, "the agent in the worktree", () => agentRuns().some((run) => run.cwd === placed.worktree.path), setUpMs(30000));

    const worktreesBefore = git(repo, "worktree", "list");
    const other = await serviceTask("Tidy the build scripts");
    await openWorkspace({ layoutId: "split" });
    await openCard(other);
    await (await dialogButton("Isolated worktree")).click();
    await waitFor(driver, "the open-a-folder text", async () =>
      (await dialogError()) === "Open a folder first — a worktree needs a git repository.",
    );
    await closeDialog();

    await openWorkspace({ layoutId: "split", folder: plain });
    await openCard(other);
    await (await dialogButton("Isolated worktree")).click();
    await waitFor(driver, "the not-a-repository text", async () =>
      (await dialogError()) === "The current folder is not a git repository.",
    );
    await closeDialog();
    assert.equal(git(repo, "worktree", "list"), worktreesBefore);
    assert.equal((await tasks()).find((task) => task.id === other).status, "todo");
  });

  it("with every pane busy, \"Send to terminal\" says so and saves nothing", async () => {
    const busy = { name: "busy", cliCommand: "cat" };
    await openWorkspace({ layoutId: "sixteen", folder: plain, agents: Array(16).fill(busy) });
    const id = await serviceTask("Nowhere to run");
    await openCard(id);
    await (await find(driver, '[data-task-dialog] textarea[data-field="instructions"]')).sendKeys(" yet");
    await (await dialogButton("Send to terminal")).click();
    await waitFor(driver, "the no-free-pane text", async () =>
      (await dialogError()) === "No free pane to launch the agent in. Close a pane or open a new tab, then try again.",
    );
    assert.ok(await dialogOpen(), "the dialog stays open");
    const task = (await tasks()).find((candidate) => candidate.id === id);
    assert.deepEqual([task.instructions, task.status], ["Nowhere to run", "todo"]);
    await closeDialog();
    assert.equal(await workspace("s.activeTab().panes.length"), 16);
  });

  it("Queue counts the tasks that are neither complete nor cancelled", async () => {
    await showQueue();
    const expected = (await tasks()).filter((task) => task.status !== "complete" && task.status !== "cancelled").length;
    assert.ok(expected > 0);
    assert.equal(await textOf(driver, '[data-fleet-tab="queue"] [data-fleet-count]'), String(expected));
  });
});
