import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  ARTIFACTS,
  launch,
  makeProfile,
  rowsText,
  screenshot,
  terminalInput,
  waitFor as waitForCondition,
} from "./harness.mjs";

const git = (cwd, ...args) =>
  execFileSync("git", args, { cwd, encoding: "utf8", env: { ...process.env, LC_ALL: "C" } }).trim();

const checkpointRefs = (repo) =>
  git(repo, "for-each-ref", "--format=%(refname) %(objectname)", "refs/korvel/checkpoints").split("\n").filter(Boolean);

const waitFor = (driver, what, condition, ms = 30000) => waitForCondition(driver, what, condition, ms);

describe("checkpoints in the real window", () => {
  let app;
  const profile = makeProfile();
  let repo;
  let worktree;
  let paneId;

  before(async () => {
    // Inside the home folder: the file-system scope admits the home and application-data folders.
    mkdirSync(path.join(profile.home, "project"));
    repo = realpathSync(path.join(profile.home, "project"));
    git(repo, "init", "-q", "-b", "main");
    writeFileSync(path.join(repo, "README.md"), "hello\n");
    writeFileSync(path.join(repo, ".gitignore"), "*.log\n");
    git(repo, "add", "-A");
    git(repo, "-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q", "-m", "initial");
    // A worktree as the git module makes them: beside the repository, on a branch of its own.
    worktree = path.join(`${repo}-worktrees`, "korvel-e2e");
    git(repo, "worktree", "add", "-q", worktree, "-b", "korvel/e2e");
    app = await launch({ profile });
    await app.driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "single", folder: arguments[0], mode: "space", agents: [] })`,
      worktree,
    );
    // The pane record names its worktree as an agent launch into a worktree leaves it.
    paneId = await app.driver.executeScript(
      `const store = window.__korvelTest.workspace;
       const s = store.getState();
       const tab = s.activeTab();
       const worktree = { repoPath: arguments[0], branch: "korvel/e2e", path: arguments[1] };
       store.setState({ tabs: s.tabs.map((t) => (t.id === tab.id ? { ...t, panes: t.panes.map((p) => ({ ...p, worktree })) } : t)) });
       return tab.panes[0].id;`,
      repo,
      worktree,
    );
    await waitFor(app.driver, "the shell's prompt", async () => {
      const text = await rowsText(app.driver, paneId);
      return /korvel-e2e[^\n]*[$#]/.test(text);
    });
  });

  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("takes a checkpoint of the worktree after the pane's command, leaving its branch and index alone", async () => {
    const input = await terminalInput(app.driver, paneId);
    await input.sendKeys("echo hi > hi.txt\n");
    await waitFor(app.driver, "the first checkpoint ref", () => checkpointRefs(repo).length === 1);
    const [line] = checkpointRefs(repo);
    const [ref, oid] = line.split(" ");
    const part = paneId.replace(/[^A-Za-z0-9_-]/g, "-").replace(/-+/g, "-").replace(/^-|-$/g, "") || "pane";
    assert.equal(ref, `refs/korvel/checkpoints/${part}/1`);
    assert.equal(git(repo, "log", "-1", "--format=%an|%cn|%s", oid), "Korvel Checkpoint|Korvel Checkpoint|echo hi > hi.txt");
    assert.deepEqual(git(repo, "ls-tree", "-r", "--name-only", oid).split("\n"), [".gitignore", "README.md", "hi.txt"]);
    assert.equal(git(repo, "rev-parse", `${oid}^`), git(worktree, "rev-parse", "HEAD"));
    assert.equal(git(worktree, "status", "--porcelain"), "?? hi.txt");
    const gitDir = git(worktree, "rev-parse", "--absolute-git-dir");
    assert.deepEqual(readdirSync(gitDir).filter((name) => name.startsWith("korvel-")), []);
  });

  it("labels a failing command with its exit code", async () => {
    await app.driver.executeScript("window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1])", paneId, "false\r");
    await waitFor(app.driver, "the second checkpoint ref", () => checkpointRefs(repo).length === 2);
    const second = checkpointRefs(repo).find((line) => line.split(" ")[0].endsWith("/2"));
    assert.ok(second, "a checkpoint numbered 2");
    assert.equal(git(repo, "log", "-1", "--format=%s", second.split(" ")[1]), "false (exit 1)");
    await screenshot(path.join(ARTIFACTS, "checkpoints-pane.png"));
    assert.match(readFileSync(path.join(worktree, "hi.txt"), "utf8"), /^hi\n$/);
  });
});
