// The block of an agent pane's command, in the real window with a real bash: it runs while the
// agent runs, ends with its exit status once the shell prompts again, and the commands typed
// after it get blocks of their own. Each way of starting an agent is tried: a workspace launched
// with agents, an agent placed in a free pane, and an agent in a new git worktree.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, realpathSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import {
  ARTIFACTS,
  launch,
  makeProfile,
  rowsText,
  screenshot,
  sleep,
  typeInto,
  workspaceState as state,
  waitFor as waitForCondition,
} from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const FAKE_BIN = path.join(here, "fixtures", "bin");

const git = (cwd, ...args) =>
  execFileSync("git", args, { cwd, encoding: "utf8", env: { ...process.env, LC_ALL: "C" } }).trim();

const waitFor = (driver, what, condition, ms = 30000) => waitForCondition(driver, what, condition, ms);

// The cards of the active pane, as the rail holds them.
const cards = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('aside[aria-label="Right rail"] [data-block-id]')]
    .map((card) => ({
      command: card.querySelector(".qx-block-command")?.textContent ?? "",
      status: card.querySelector(".qx-block-status")?.getAttribute("aria-label") ?? "",
      text: card.textContent,
    }))`);

async function showPane(driver, paneId) {
  await driver.executeScript(
    `const s = window.__korvelTest.workspace.getState(); s.setActivePaneIn(s.activeTab().id, arguments[0]);`,
    paneId,
  );
  await waitFor(driver, `the rail of ${paneId}`, async () =>
    state(driver, `s.activeTab().activePaneId === ${JSON.stringify(paneId)}`),
  );
}

/** Waits until the active pane's cards are `expected` ([command, status] each); answers the cards. */
async function cardsAre(driver, what, expected) {
  let last = [];
  try {
    await driver.wait(async () => {
      last = await cards(driver);
      return JSON.stringify(last.map((card) => [card.command, card.status])) === JSON.stringify(expected);
    }, 30000);
  } catch {
    assert.fail(`timed out waiting for ${what}; the rail shows ${JSON.stringify(last, null, 1)}`);
  }
  return last;
}

describe("an agent pane's block in the real window", () => {
  let app;
  const profile = makeProfile();
  const agentDir = path.join(profile.root, "agents");
  let repo;
  const maker = { name: "Maker", cliCommand: "echo hi > made.txt" };

  before(async () => {
    mkdirSync(agentDir, { recursive: true });
    // Inside the home folder: the file-system scope admits the home and application-data folders.
    mkdirSync(path.join(profile.home, "project"));
    repo = realpathSync(path.join(profile.home, "project"));
    git(repo, "init", "-q", "-b", "main");
    writeFileSync(path.join(repo, "README.md"), "hello\n");
    writeFileSync(path.join(repo, ".gitignore"), "made.txt\n");
    git(repo, "add", "-A");
    git(repo, "-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q", "-m", "initial");
    mkdirSync(path.join(repo, "placed"));
    // A login shell sets PATH anew from /etc/profile; the user's profile puts the fake agent first again.
    writeFileSync(path.join(profile.home, ".bash_profile"), `export PATH="${FAKE_BIN}:$PATH"\n`);
    app = await launch({ profile, env: { PATH: `${FAKE_BIN}:${process.env.PATH}`, FAKE_AGENT_DIR: agentDir } });
  });

  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("ends the block of an agent command that exits, by every way of starting it, and gives later commands their own", async () => {
    const { driver } = app;
    await driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "quad", folder: arguments[0], mode: "space", agents: [arguments[1]] })`,
      repo,
      maker,
    );
    const launched = await state(driver, "s.activeTab().panes[0].id");
    await driver.executeScript(
      "window.__korvelTest.workspace.getState().launchAgentPane(arguments[0], arguments[1])",
      maker,
      path.join(repo, "placed"),
    );
    const placed = await state(driver, "s.activeTab().activePaneId");
    const worktree = await driver.executeAsyncScript(
      `const [config, repo, done] = arguments;
       window.__korvelTest.workspace.getState().launchAgentInWorktree(config, repo, "agent-block").then(done, (e) => done({ error: String(e) }));`,
      maker,
      repo,
    );
    assert.equal(typeof worktree, "string", JSON.stringify(worktree));
    const inWorktree = await state(driver, "s.activeTab().activePaneId");
    assert.equal(new Set([launched, placed, inWorktree]).size, 3);

    const ways = [
      ["a workspace launched with agents", launched, repo],
      ["launchAgentPane", placed, path.join(repo, "placed")],
      ["launchAgentInWorktree", inWorktree, worktree],
    ];
    for (const [way, paneId, folder] of ways) {
      await showPane(driver, paneId);
      await cardsAre(driver, `the agent's block to end (${way})`, [["echo hi > made.txt", "exit status 0"]]);
      assert.equal(readFileSync(path.join(folder, "made.txt"), "utf8"), "hi\n", way);
      await typeInto(driver, paneId, "echo after-agent\n");
      const after = await cardsAre(driver, `the next command's own block (${way})`, [
        ["echo hi > made.txt", "exit status 0"],
        ["echo after-agent", "exit status 0"],
      ]);
      assert.doesNotMatch(after[0].text, /after-agent/, way);
      assert.match(after[1].text, /after-agent[\s\S]*after-agent/, way);
      await typeInto(driver, paneId, "false\n");
      await cardsAre(driver, `a failing command's block (${way})`, [
        ["echo hi > made.txt", "exit status 0"],
        ["echo after-agent", "exit status 0"],
        ["false", "failed"],
      ]);
    }
    await sleep(500);
    mkdirSync(ARTIFACTS, { recursive: true });
    await screenshot(path.join(ARTIFACTS, "agent-blocks.png"));
  });

  it("keeps the block of an agent that lives on running, and ends it when the agent exits", async () => {
    const { driver } = app;
    await driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "single", folder: arguments[0], mode: "space", agents: [arguments[1]] })`,
      repo,
      { name: "Claude Code", cliCommand: "claude" },
    );
    const paneId = await state(driver, "s.activeTab().panes[0].id");
    await showPane(driver, paneId);
    await waitFor(driver, "the fake agent's prompt", async () => /Fake agent \d+ ready/.test(await rowsText(driver, paneId)));
    await cardsAre(driver, "the agent's running block", [["claude", "running"]]);
    // Still running a while later: the agent holds the terminal.
    await sleep(1500);
    await cardsAre(driver, "the agent's block still running", [["claude", "running"]]);
    // The shell took the session's marker nonce out of its environment before it ran the agent.
    const pid = readdirSync(agentDir).find((file) => file.endsWith(".log")).replace(/\.log$/, "");
    const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
    assert.ok(environment.some((entry) => entry.startsWith("FAKE_AGENT_DIR=")));
    assert.deepEqual(environment.filter((entry) => entry.startsWith("KORVEL_BLOCK_NONCE")), []);
    // The fake agent exits with status 0 on Ctrl+C.
    await driver.executeScript("window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1])", paneId, "\x03");
    await cardsAre(driver, "the agent's block to end", [["claude", "exit status 0"]]);
    await typeInto(driver, paneId, "echo after-claude\n");
    const after = await cardsAre(driver, "the next command's own block", [
      ["claude", "exit status 0"],
      ["echo after-claude", "exit status 0"],
    ]);
    assert.match(after[0].text, /Fake agent \d+ ready/);
    assert.doesNotMatch(after[0].text, /after-claude/);
  });
});
