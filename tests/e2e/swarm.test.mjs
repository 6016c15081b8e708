// The Fleet view's Roster and Swarm in the real window, with the fake agent (fixtures/bin/claude)
// on PATH: the agents library and its editor, the swarm's roles launched into panes with their
// prompts and the goal, a full tab, launching again, respawning, removing, and an outbox note
// signed with an agent's name in the folder the swarm shares.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, realpathSync, renameSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { By, Key } from "selenium-webdriver";
import { countOf, launch, makeProfile } from "./harness.mjs";
import { find, textOf, waitFor } from "./settingsDialog.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_BIN = path.join(here, "fixtures", "bin");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const MAIL_INSTRUCTIONS =
  " Mail from the user or another agent arrives as a line in your terminal naming a file to read; act on it and reply by following the reply: line in that file's header. To start a message, write a file into .korvel/mail/outbox/ whose first line is 'to: <recipient>' ('to: you' reaches the user) and second line is 'from: <your name>'.";
const PROMPTS = {
  Builder:
    "You are a builder. Implement the assigned task end to end, then mail the reviewer what you changed and how to check it." +
    MAIL_INSTRUCTIONS,
  Scout:
    "You are a scout. Explore the codebase and external docs to gather the context the builders need, and mail your findings to the coordinator." +
    MAIL_INSTRUCTIONS,
  Reviewer:
    "You are a reviewer. Verify the builder's work, run the checks, and mail pass or fail with specifics to the builder and the coordinator." +
    MAIL_INSTRUCTIONS,
};
const NO_ROOM = (name) =>
  `Could not dispatch ${name}: every pane in this tab is busy. Close a pane or open a new tab, then dispatch again.`;
// Long enough for the launch to type a first message and submit it, had it one.
const FIRST_MESSAGE_WAIT_MS = 8000;

describe("the agents library and the Forge Swarm view", () => {
  let profile;
  let app;
  let driver;
  let project;
  let agentDir;

  before(async () => {
    profile = makeProfile();
    agentDir = path.join(profile.root, "agents");
    mkdirSync(agentDir, { recursive: true });
    // Inside the home folder: the file-system scope admits it.
    mkdirSync(path.join(profile.home, "project"));
    project = realpathSync(path.join(profile.home, "project"));
    // A login shell sets PATH anew; the user's profile puts the fake agent first again.
    writeFileSync(path.join(profile.home, ".bash_profile"), `export PATH="${FAKE_BIN}:$PATH"\n`);
    app = await launch({ profile, env: { PATH: `${FAKE_BIN}:${process.env.PATH}`, FAKE_AGENT_DIR: agentDir } });
    driver = app.driver;
    // One plain agent first in the folder, so that a note credited to "the first agent" shows.
    await driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "quad", folder: arguments[0], mode: "space", agents: [{ name: "Claude Code", cliCommand: "claude" }] })`,
      project,
    );
  });
  after(async () => {
    await app?.stop();
    profile?.remove();
  });

  const workspace = (expression) =>
    driver.executeScript(`const s = window.__korvelTest.workspace.getState(); return ${expression};`);
  const swarm = (expression, ...args) =>
    driver.executeScript(`const w = window.__korvelTest.swarm.getState(); return ${expression};`, ...args);
  const showView = async (label) =>
    (await find(driver, `[role="group"][aria-label="Views"] [aria-label="${label}"]`)).click();
  const showFleetTab = async (id) => {
    if ((await countOf(driver, "[data-fleet-view]")) === 0) await showView("Fleet");
    await (await find(driver, `[data-fleet-tab="${id}"]`)).click();
    await find(driver, `[role="tabpanel"][aria-label="${id}"]`);
  };
  const agentRuns = () =>
    readdirSync(agentDir)
      .filter((name) => name.endsWith(".args"))
      .map((name) => {
        const pid = Number(name.replace(/\.args$/, ""));
        const input = readFileSync(path.join(agentDir, `${pid}.log`), "utf8")
          .split("\n")
          .filter(Boolean)
          .map((line) => JSON.parse(line).text)
          .join("");
        const started = statSync(path.join(agentDir, name)).mtimeMs;
        return { pid, started, ...JSON.parse(readFileSync(path.join(agentDir, name), "utf8")), input };
      })
      .sort((a, b) => a.started - b.started);
  // A swarm agent's prompt is its role's, then its mail handle and its teammates'.
  const runsOf = (name) => agentRuns().filter((run) => run.args[1]?.startsWith(PROMPTS[name]));
  const swarmAgent = (name) => swarm("w.agents.find((a) => a.name === arguments[0]) ?? null", name);
  const stateOf = (id) =>
    driver.executeScript(
      `return document.querySelector('[data-swarm-agent="' + arguments[0] + '"] [data-swarm-state]')?.textContent ?? null`,
      id,
    );
  const texts = (css) =>
    driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", css);
  const launchSwarm = async () => {
    await showFleetTab("swarm");
    await (await find(driver, "[data-swarm-launch]")).click();
  };
  const addRole = async (role) => {
    await showFleetTab("swarm");
    await (await find(driver, `[data-swarm-role="${role}"]`)).click();
  };

  it('lists no agents at first, stores a blank command line as "claude", refuses a prompt of spaces, and counts every definition', async () => {
    await showFleetTab("roster");
    await waitFor(driver, "the empty library", async () =>
      (await textOf(driver, "[data-agents-library]"))?.includes("No agents yet"),
    );
    await (await find(driver, "[data-agent-new]")).click();
    await (await find(driver, "[data-agent-name]")).sendKeys("Tester");
    const cli = await find(driver, "[data-agent-cli]");
    await driver.executeScript("arguments[0].select()", cli);
    await cli.sendKeys(Key.BACK_SPACE);
    assert.equal(await cli.getAttribute("value"), "");
    await (await find(driver, "[data-agent-prompt]")).sendKeys("   ");
    const save = await find(driver, "[data-agent-save]");
    assert.equal(await save.isEnabled(), false);
    assert.equal(await textOf(driver, "[data-agent-editor-hint]"), "A system prompt is required");
    assert.equal(await save.getAttribute("title"), "Add a system prompt to save — the platform rejects an empty one");
    await (await find(driver, "[data-agent-prompt]")).sendKeys("Check it ");
    await waitFor(driver, "Save to be enabled", () => save.isEnabled());
    assert.equal(await save.getAttribute("title"), "Save this agent");
    await save.click();
    await waitFor(
      driver,
      "the editor to close",
      async () => (await countOf(driver, "[data-agent-editor]")) === 0,
    );
    const stored = await driver.executeScript("return window.__korvelTest.agents.getState().agents");
    assert.equal(stored.length, 1);
    assert.deepEqual(
      [stored[0].name, stored[0].cliCommand, stored[0].systemPrompt],
      ["Tester", "claude", "   Check it "],
    );
    await find(driver, '[role="button"][aria-label="Edit Tester"]');

    // A definition of another project: counted in the Roster tab, not listed.
    await driver.executeScript(
      `const a = window.__korvelTest.agents; a.setState({ agents: [...a.getState().agents, { id: "agent-elsewhere", name: "Elsewhere", cliCommand: "codex", systemPrompt: "p", projectId: "proj-other" }] })`,
    );
    await waitFor(
      driver,
      "the Roster count of two",
      async () => (await textOf(driver, '[data-fleet-tab="roster"] [data-fleet-count]')) === "2",
    );
    assert.equal((await countOf(driver, "[data-agent-card]")), 1);
  });

  it('launches Builder and Scout with their role prompts and the goal, and posts "Dispatched builder: Builder"', async () => {
    await addRole("builder");
    await addRole("scout");
    await (await find(driver, "[data-swarm-goal]")).sendKeys("Fix login");
    await waitFor(
      driver,
      "the goal in the header",
      async () => (await textOf(driver, "[data-fleet-goal]")) === "Goal: Fix login",
    );
    assert.equal(await textOf(driver, '[data-fleet-tab="swarm"] [data-fleet-count]'), "2");
    assert.equal(await textOf(driver, "[data-swarm-badge]"), "R:0/2 agents");
    await launchSwarm();
    await waitFor(driver, "both agents to take their first message", () =>
      ["Builder", "Scout"].every((name) => runsOf(name).some((run) => run.input.includes("Goal: Fix login\r"))),
    );
    const teamLines = {
      Builder:
        " Your mail handle is 'builder-1': sign your notes 'from: builder-1'. Your teammates' handles, for the 'to:' line: Scout is 'scout-1'.",
      Scout:
        " Your mail handle is 'scout-1': sign your notes 'from: scout-1'. Your teammates' handles, for the 'to:' line: Builder is 'builder-1'.",
    };
    for (const name of ["Builder", "Scout"]) {
      const [run] = runsOf(name);
      assert.deepEqual(run.args, ["--append-system-prompt", PROMPTS[name] + teamLines[name]]);
      assert.equal(run.cwd, project);
      assert.ok(run.input.startsWith("Goal: Fix login"), `${name} was first given ${JSON.stringify(run.input)}`);
    }
    const posts = await swarm("w.mailbox.map((p) => [p.from, p.to, p.text])");
    assert.deepEqual(posts, [
      ["Korvel", "Builder", "Dispatched builder: Builder"],
      ["Korvel", "Scout", "Dispatched scout: Scout"],
    ]);
    await showFleetTab("swarm");
    assert.equal(await textOf(driver, "[data-swarm-last-post]"), "Korvel to Scout: Dispatched scout: Scout");
  });

  it('credits an outbox note signed "from: Builder" in the shared folder to builder-1', async () => {
    const outbox = path.join(project, ".korvel", "mail", "outbox");
    mkdirSync(outbox, { recursive: true });
    writeFileSync(path.join(outbox, "found.md.part"), "to: scout-1\nfrom: Builder\n\nThe login form posts twice.\n");
    renameSync(path.join(outbox, "found.md.part"), path.join(outbox, "found.md"));
    let note;
    await waitFor(driver, "the note in the mail store", async () => {
      const messages = await driver.executeScript("return window.__korvelMailTest.mail.getState().messages");
      note = messages.find((message) => message.body.includes("posts twice"));
      return note;
    });
    assert.deepEqual([note.from, note.to], ["builder-1", "scout-1"]);
  });

  it('delivers a note "to: builder" from a teammate to builder-1', async () => {
    const outbox = path.join(project, ".korvel", "mail", "outbox");
    mkdirSync(outbox, { recursive: true });
    writeFileSync(path.join(outbox, "task.md.part"), "to: builder\nfrom: scout-1\n\nPlease fix the double post.\n");
    renameSync(path.join(outbox, "task.md.part"), path.join(outbox, "task.md"));
    let note;
    await waitFor(driver, "the note delivered", async () => {
      const messages = await driver.executeScript("return window.__korvelMailTest.mail.getState().messages");
      note = messages.find((message) => message.body.includes("double post"));
      return note?.status === "delivered";
    });
    assert.deepEqual([note.from, note.to, note.status], ["scout-1", "builder-1", "delivered"]);
    const builder = await swarmAgent("Builder");
    await waitFor(driver, "the pointer line typed into the builder's agent", () =>
      runsOf("Builder").some((run) => /inbox/.test(run.input)),
    );
    assert.ok(builder.paneId);
  });

  it("keeps a respawned pane's agent bound, and launching again dispatches only the agent whose pane closed, with no first message for an empty goal", async () => {
    const builder = await swarmAgent("Builder");
    await workspace(`s.respawnPane(${JSON.stringify(builder.paneId)})`);
    const respawned = await swarmAgent("Builder");
    // The respawned pane starts its agent afresh.
    await waitFor(driver, "Builder to start again", () => runsOf("Builder").length === 2);
    assert.notEqual(respawned.paneId, builder.paneId);
    assert.equal(
      await workspace(`s.activeTab().panes.some((p) => p.id === ${JSON.stringify(respawned.paneId)})`),
      true,
    );
    await showFleetTab("swarm");
    await waitFor(driver, "Builder's state", async () => ["running", "idle"].includes(await stateOf(builder.id)));

    const scout = await swarmAgent("Scout");
    await workspace(`s.closePaneIn(s.activeTab().id, ${JSON.stringify(scout.paneId)})`);
    await waitFor(driver, "Scout to show pending", async () => (await stateOf(scout.id)) === "pending");
    const goal = await find(driver, "[data-swarm-goal]");
    await driver.executeScript("arguments[0].select()", goal);
    await goal.sendKeys(Key.BACK_SPACE);
    await waitFor(driver, "the goal to empty", async () => (await swarm("w.goal")) === "");
    const runsBefore = { Builder: runsOf("Builder").length, Scout: runsOf("Scout").length };
    await launchSwarm();
    await waitFor(driver, "Scout to start again", () => runsOf("Scout").length === runsBefore.Scout + 1);
    await sleep(FIRST_MESSAGE_WAIT_MS);
    const again = runsOf("Scout").at(-1);
    assert.equal(again.input, "", "an empty goal gives no first message");
    assert.equal(runsOf("Builder").length, runsBefore.Builder, "the bound Builder is not launched again");
    assert.equal((await swarmAgent("Builder")).paneId, respawned.paneId);
    assert.deepEqual((await swarm("w.mailbox.map((p) => p.text)")).slice(-1), ["Dispatched scout: Scout"]);
  });

  it("blanks a CR in the goal, so the first message is submitted whole", async () => {
    await swarm('w.setGoal("Fix\\rlogin")');
    await addRole("reviewer");
    await launchSwarm();
    await waitFor(driver, "the reviewer's first message", () =>
      runsOf("Reviewer").some((run) => run.input.includes("\r")),
    );
    assert.equal(runsOf("Reviewer")[0].input, "Goal: Fix login\r");
  });

  it("reports every agent that finds no room in a tab of sixteen busy panes, and tries the others", async () => {
    const first = await workspace("s.activeTab().id");
    const busy = Array.from({ length: 16 }, (_, i) => ({ name: `Busy ${i + 1}`, cliCommand: "sleep 600" }));
    await workspace(
      `(s.newTab(), s.launchWorkspace({ layoutId: "sixteen", folder: ${JSON.stringify(project)}, mode: "space", agents: ${JSON.stringify(busy)} }), null)`,
    );
    assert.equal(await workspace("s.activeTab().panes.filter((p) => p.agentConfig).length"), 16);
    await swarm('(w.addAgent("builder", "Builder", "claude", "b"), w.addAgent("scout", "Scout", "claude", "s"), null)');
    const unbound = (await swarm("w.agents")).filter((agent) => agent.status === "pending").map((agent) => agent.name);
    assert.deepEqual(unbound, ["Builder", "Scout"]);
    await launchSwarm();
    await waitFor(
      driver,
      "the two reports",
      async () => (await swarm("w.mailbox.length")) >= 2 && (await swarm("w.mailbox.at(-1).text")) === NO_ROOM("Scout"),
    );
    assert.deepEqual((await swarm("w.mailbox.map((p) => p.text)")).slice(-2), [NO_ROOM("Builder"), NO_ROOM("Scout")]);
    const after = (await swarm("w.agents")).filter((agent) => agent.status === "pending");
    assert.deepEqual(
      after.map((agent) => [agent.name, agent.paneId ?? null]),
      [
        ["Builder", null],
        ["Scout", null],
      ],
    );
    await workspace(`(s.closeTab(s.activeTab().id), s.switchTab(${JSON.stringify(first)}), null)`);
  });

  it("arms the remove button with its tooltip, and removing the agent leaves its pane running", async () => {
    const builder = await swarmAgent("Builder");
    const run = runsOf("Builder").at(-1);
    await showFleetTab("swarm");
    const button = await find(driver, `[data-swarm-agent="${builder.id}"] [data-swarm-remove]`);
    assert.equal(await button.getAttribute("aria-label"), "Remove");
    assert.equal(await button.getAttribute("title"), "Remove this role");
    await button.click();
    await waitFor(
      driver,
      "the armed button",
      async () => (await button.getAttribute("aria-label")) === "Confirm remove",
    );
    assert.equal(
      await button.getAttribute("title"),
      "Click again to remove. Its terminal keeps running - close that pane yourself.",
    );
    assert.equal(await textOf(driver, `[data-swarm-agent="${builder.id}"] [data-swarm-remove]`), "Sure?");
    await button.click();
    await waitFor(
      driver,
      "Builder to leave the swarm",
      async () => !(await swarm("w.agents.some((a) => a.id === arguments[0])", builder.id)),
    );
    const pane = `s.activeTab().panes.find((p) => p.id === ${JSON.stringify(builder.paneId)})?.agentConfig?.name ?? null`;
    assert.equal(await workspace(pane), "Builder");
    process.kill(run.pid, 0); // throws if the fake agent is gone
  });
});
