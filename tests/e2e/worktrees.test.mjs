import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { countOf, ARTIFACTS, installStubBrowser, launch, makeProfile, rowsText, screenshot, sleep } from "./harness.mjs";

const git = (cwd, ...args) =>
  execFileSync("git", args, { cwd, encoding: "utf8", env: { ...process.env, LC_ALL: "C" } }).trim();

async function waitFor(driver, what, condition, ms = 30000) {
  let last;
  await driver.wait(
    async () => {
      try {
        last = await condition();
      } catch (error) {
        // The page redrew under a lookup; the next round looks again.
        if (error.name !== "StaleElementReferenceError") throw error;
        last = null;
      }
      return Boolean(last);
    },
    ms,
    `timed out waiting for ${what}`,
  );
  return last;
}

const store = (driver, body, ...args) =>
  driver.executeScript(`const store = window.__korvelTest.workspace; const s = store.getState(); ${body}`, ...args);

const panelText = (driver) =>
  driver.executeScript(`return document.querySelector("[data-worktrees-panel]")?.innerText ?? ""`);

const bannerText = (driver) =>
  driver.executeScript(`return document.querySelector("[data-worktrees-banner]")?.textContent ?? null`);

// Launching an agent shows the pane grid; the view is opened again where a step needs it.
async function showWorktrees(driver) {
  if ((await countOf(driver, "[data-worktrees-panel]")) === 0) {
    await driver.findElement(By.css('button[aria-label="Worktrees"]')).click();
  }
  await driver.wait(async () => (await countOf(driver, "[data-worktrees-panel]")) === 1, 10000);
}

const card = (driver, folder) => driver.findElement(By.css(`[data-worktree="${folder}"]`));

async function clickIn(driver, scope, label) {
  const element = await scope.findElement(By.css(`button[aria-label="${label}"]`));
  await driver.executeScript("arguments[0].click()", element);
}

const checkpointRefs = (repo) =>
  git(repo, "for-each-ref", "--format=%(refname)", "refs/korvel").split("\n").filter(Boolean);

describe("the worktrees view in the real window", () => {
  const profile = makeProfile();
  const opened = installStubBrowser(profile);
  let app;
  let driver;
  let repo;
  let plain;
  let x;
  let y;
  let elsewhere;
  let agentPane;
  const agent = { name: "Agent", cliCommand: "true" };

  before(async () => {
    // Inside the home folder: the file-system scope admits it.
    mkdirSync(path.join(profile.home, "project"));
    mkdirSync(path.join(profile.home, "plain"));
    repo = realpathSync(path.join(profile.home, "project"));
    plain = realpathSync(path.join(profile.home, "plain"));
    git(repo, "init", "-q", "-b", "main");
    git(repo, "config", "user.name", "Test");
    git(repo, "config", "user.email", "test@example.invalid");
    const lines = Array.from({ length: 11 }, (_, i) => `line ${i + 1}`);
    writeFileSync(path.join(repo, "a.txt"), "base text\n");
    writeFileSync(path.join(repo, "old.txt"), "old\n");
    writeFileSync(path.join(repo, "long.ts"), [...lines, "x", ""].join("\n"));
    git(repo, "add", "-A");
    git(repo, "commit", "-q", "-m", "initial");
    app = await launch({ profile });
    driver = app.driver;
    // Each content-policy refusal of the page, and each worker that fails to start.
    await driver.executeScript(`
      window.__refusals = [];
      window.__errors = [];
      window.addEventListener("error", (e) => window.__errors.push(String(e.message)));
      window.addEventListener("unhandledrejection", (e) => window.__errors.push(String(e.reason && (e.reason.stack || e.reason))));
      const logError = console.error;
      console.error = (...args) => {
        window.__errors.push(args.map(String).join(" "));
        logError(...args);
      };
      document.addEventListener("securitypolicyviolation", (e) => window.__refusals.push(e.blockedURI + " " + e.violatedDirective));
      const Real = window.Worker;
      window.Worker = class extends Real {
        constructor(...args) {
          super(...args);
          this.addEventListener("error", (e) => window.__refusals.push("worker error: " + (e.message || args[0])));
        }
      };`);
    await store(
      driver,
      `s.launchWorkspace({ layoutId: "quad", folder: arguments[0], mode: "space", agents: [] })`,
      plain,
    );
    await driver.findElement(By.css('button[aria-label="Worktrees"]')).click();
  });

  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("says when there is no folder or no repository, then lists the repository's worktrees", async () => {
    await waitFor(driver, "Not a git repository", async () =>
      (await panelText(driver)).includes("Not a git repository"),
    );
    assert.match(await panelText(driver), /Worktree isolation needs a git project\./);
    const setFolders = (folder) =>
      store(
        driver,
        `const tab = s.activeTab();
         store.setState({ tabs: s.tabs.map((t) => t.id !== tab.id ? t : { ...t, panes: t.panes.map(({ cwd, ...p }) => arguments[0] ? { ...p, cwd: arguments[0] } : p) }) });`,
        folder,
      );
    await setFolders(null);
    await waitFor(driver, "No folder open", async () => (await panelText(driver)).includes("No folder open"));
    await setFolders(repo);
    await waitFor(
      driver,
      "the main card",
      async () => (await countOf(driver, `[data-worktree="${repo}"]`)) === 1,
    );

    const placed = (branch) =>
      driver.executeAsyncScript(
        `const [config, repo, branch, done] = arguments;
         window.__korvelTest.workspace.getState().launchAgentInWorktree(config, repo, branch).then(done, (e) => done({ error: String(e) }));`,
        agent,
        repo,
        branch,
      );
    x = await placed("korvel/x");
    assert.equal(typeof x, "string", JSON.stringify(x));
    agentPane = await store(driver, "return s.activeTab().activePaneId");
    y = await placed("korvel/y");
    assert.equal(typeof y, "string", JSON.stringify(y));
    // The agent of y goes, so no terminal works inside it.
    await store(driver, "s.closePaneIn(s.activeTab().id, s.activeTab().activePaneId)");
    writeFileSync(path.join(y, "scratch.txt"), "work\n");
    elsewhere = path.join(profile.root, "by-hand");
    git(repo, "worktree", "add", "-q", elsewhere, "-b", "by-hand");

    await showWorktrees(driver);
    await clickIn(driver, driver, "Refresh worktrees");
    await waitFor(
      driver,
      "four cards",
      async () => (await countOf(driver, "[data-worktree]")) === 4,
    );
    const badges = await driver.executeScript(
      `return Object.fromEntries([...document.querySelectorAll("[data-worktree]")].map((c) => [c.dataset.worktree, [c.querySelector("[data-badge]")?.textContent ?? null, c.querySelectorAll("button[aria-label='Remove worktree']").length]]))`,
    );
    assert.deepEqual(badges, {
      [repo]: ["main", 0],
      [x]: ["clean", 1],
      [y]: ["uncommitted", 1],
      [elsewhere]: ["main", 0],
    });
    assert.match(await panelText(driver), /Worktrees\s*· project/);
  });

  it("removes a dirty worktree on the third click, lets the arming run out, and keeps one a terminal works in", async () => {
    const remove = () => clickIn(driver, card(driver, y), "Remove worktree");
    await remove();
    await remove();
    const message = `"korvel-y" has uncommitted changes. Click Remove again to DISCARD them and force-remove, or open Review to merge/commit first.`;
    await waitFor(driver, "the DISCARD message", async () => (await bannerText(driver)) === message);
    await sleep(3500);
    assert.equal(await bannerText(driver), null);
    assert.equal(
      await card(driver, y).findElement(By.css("button[aria-label='Remove worktree']")).getAttribute("data-armed"),
      null,
    );
    assert.ok(existsSync(y));

    await remove();
    await remove();
    await waitFor(driver, "the DISCARD message again", async () => (await bannerText(driver)) === message);
    await remove();
    await waitFor(
      driver,
      "y removed",
      async () => (await countOf(driver, `[data-worktree="${y}"]`)) === 0,
    );
    assert.equal(existsSync(y), false);
    assert.equal(git(repo, "branch", "--list", "korvel/y"), "");

    await clickIn(driver, card(driver, x), "Remove worktree");
    await clickIn(driver, card(driver, x), "Remove worktree");
    await waitFor(
      driver,
      "the terminal refusal",
      async () => (await bannerText(driver)) === "A terminal is open inside this worktree. Close it before removing.",
    );
    assert.ok(existsSync(x));
  });

  it("lists the agent's checkpoints and restores one only with the setting on", async () => {
    await driver.executeScript(
      "window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1])",
      agentPane,
      "echo two > two.txt\r",
    );
    const part =
      agentPane
        .replace(/[^A-Za-z0-9_-]/g, "-")
        .replace(/-+/g, "-")
        .replace(/^-|-$/g, "") || "pane";
    const ofAgent = () => checkpointRefs(repo).filter((ref) => ref.startsWith(`refs/korvel/checkpoints/${part}/`));
    await waitFor(driver, "two checkpoint refs", () => ofAgent().length === 2);
    const toggle = async () => card(driver, x).findElement(By.css("[data-checkpoints] > button"));
    await waitFor(driver, "2 checkpoints ▸", async () => (await (await toggle()).getText()) === "2 checkpoints ▸");
    await (await toggle()).click();
    const restoreButtons = () => card(driver, x).findElements(By.css("button[aria-label='Restore to checkpoint']"));
    for (const button of await restoreButtons()) {
      assert.equal(await button.getAttribute("disabled"), "true");
      assert.equal(
        await button.getAttribute("title"),
        "Restore is off. Turn on Checkpoint restore in Settings, Workspace.",
      );
    }
    await store(driver, "s.setCheckpointRestore(true)");
    // Newest first: the second is the checkpoint taken before two.txt existed.
    const older = (await restoreButtons())[1];
    await waitFor(driver, "the restore button enabled", async () => (await older.getAttribute("disabled")) === null);
    await older.click();
    await waitFor(driver, "the question", async () =>
      (await panelText(driver)).includes("This reverts files changed since then"),
    );
    await card(driver, x).findElement(By.xpath(".//button[text()='Confirm restore']")).click();
    await waitFor(driver, "two.txt restored away", () => !existsSync(path.join(x, "two.txt")));
  });

  it("shows the review's diff from the page's own files, discards files and stages a comment", async () => {
    writeFileSync(path.join(x, "a.txt"), "current text\n");
    writeFileSync(path.join(x, "added.txt"), "new\n");
    git(x, "mv", "old.txt", "renamed.txt");
    writeFileSync(
      path.join(x, "long.ts"),
      [...Array.from({ length: 11 }, (_, i) => `line ${i + 1}`), `  ${"y".repeat(200)}`, ""].join("\n"),
    );
    writeFileSync(path.join(x, "ctl\x01name.txt"), "c\n");
    await clickIn(driver, card(driver, x), "Review changes");
    await waitFor(
      driver,
      "the file list",
      async () => (await countOf(driver, "[data-file-path]")) === 5,
    );
    await driver.findElement(By.css('[data-file-path="a.txt"]')).click();
    const sides = () =>
      driver.executeScript(`const d = document.querySelector(".monaco-diff-editor");
        // The editor draws blanks as no-break spaces.
        const text = (side) => (d.querySelector(".editor." + side + " .view-lines")?.textContent ?? "").replace(/\u00a0/g, " ");
        return d ? [text("original"), text("modified")] : null;`);
    const shown = await waitFor(driver, "Monaco's two sides", async () => {
      const both = await sides();
      return both && both[0]?.includes("base text") && both[1]?.includes("current text") ? both : null;
    });
    assert.ok(shown);
    // The diff was computed (in the editor's worker): the changed line is marked on both sides.
    await waitFor(driver, "the diff's marks", () =>
      driver.executeScript(
        `return !!document.querySelector(".monaco-diff-editor .line-insert, .monaco-diff-editor .char-insert")`,
      ),
    );
    const foreign = await driver.executeScript(
      `return performance.getEntriesByType("resource").map((e) => e.name).filter((n) => !n.startsWith(location.origin))`,
    );
    assert.deepEqual(foreign, []);
    assert.deepEqual(await driver.executeScript("return window.__refusals"), []);
    await screenshot(path.join(ARTIFACTS, "worktrees-review.png"));

    // The comment on line 12 of long.ts.
    await driver.findElement(By.css('[data-file-path="long.ts"]')).click();
    await waitFor(driver, "long.ts in the diff", async () => ((await sides())?.[1] ?? "").includes("yyyy"));
    // A file's own text placing the cursor is not the user's line.
    assert.equal(
      await driver.findElement(By.css("textarea[placeholder^='Comment on ']")).getAttribute("placeholder"),
      "Comment on long.ts, sent to the agent running in this worktree…",
    );
    // The cursor to line 12 of the right side, by the keys a user would press there.
    await driver.executeScript(`document.querySelector(".monaco-diff-editor .editor.modified textarea").focus()`);
    const keys = driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL);
    for (let i = 0; i < 11; i++) keys.sendKeys(Key.ARROW_DOWN);
    await keys.perform();
    const box = driver.findElement(By.css("textarea[placeholder^='Comment on ']"));
    await waitFor(driver, "the cursor line in the placeholder", async () =>
      (await box.getAttribute("placeholder")).startsWith("Comment on long.ts:12,"),
    );
    await box.sendKeys("rename this", Key.ENTER);
    const staged = `Review feedback on long.ts:12 (\`${"y".repeat(120)}\`): rename this. Please address this.`;
    await waitFor(driver, "the staged notice", async () =>
      (await panelText(driver)).includes("Staged in the agent's terminal: press Enter there to send."),
    );
    await waitFor(driver, "the comment in the agent's terminal", async () =>
      (await rowsText(driver, agentPane)).replace(/\s+$/, "").endsWith(staged),
    );
    await sleep(500);
    // Not submitted: the line still waits at the prompt, with no output after it.
    assert.ok((await rowsText(driver, agentPane)).replace(/\s+$/, "").endsWith(staged));
    await driver.executeScript(
      "window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1])",
      agentPane,
      "\x15",
    );

    await driver.findElement(By.css('[data-file-path="ctl\x01name.txt"]')).click();
    await box.sendKeys("odd name", Key.ENTER);
    const blanked = "Review feedback on ctl name.txt:1 (`c`): odd name. Please address this.";
    await waitFor(driver, "the blanked path in the terminal", async () =>
      (await rowsText(driver, agentPane)).replace(/\s+$/, "").endsWith(blanked),
    );
    await driver.executeScript(
      "window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1])",
      agentPane,
      "\x15",
    );

    for (const [file, label] of [
      ["added.txt", "Discard changes to added.txt"],
      ["renamed.txt", "Discard changes to renamed.txt"],
    ]) {
      await driver.findElement(By.css(`[data-file-path="${file}"]`)).click();
      await clickIn(driver, driver, label);
      await clickIn(driver, driver, label.replace("Discard changes to", "Confirm discard of"));
      await waitFor(
        driver,
        `${file} gone from the list`,
        async () => (await countOf(driver, `[data-file-path="${file}"]`)) === 0,
      );
    }
    assert.equal(existsSync(path.join(x, "added.txt")), false);
    assert.equal(readFileSync(path.join(x, "old.txt"), "utf8"), "old\n");
    assert.equal(existsSync(path.join(x, "renamed.txt")), false);
  });

  it("pushes to a plain remote, opens the compare page of a GitHub one, and merges", async () => {
    const bare = path.join(profile.root, "remote.git");
    git(profile.root, "init", "-q", "--bare", bare);
    git(repo, "remote", "add", "origin", bare);
    await clickIn(driver, driver, "Push and open pull request");
    await waitFor(
      driver,
      "the pushed message",
      async () =>
        (await bannerText(driver)) ===
        "Pushed korvel/x. The remote is not GitHub, so open the pull request there yourself.",
    );
    git(repo, "remote", "set-url", "origin", "https://github.com/owner/repo.git");
    git(repo, "remote", "set-url", "--push", "origin", bare);
    await clickIn(driver, driver, "Push and open pull request");
    await waitFor(driver, "the stub browser's address", () => opened().length === 1, 15000);
    assert.deepEqual(opened(), ["https://github.com/owner/repo/compare/main...korvel/x?expand=1"]);

    // The agent's pane goes first: a terminal inside the worktree blocks the merge.
    writeFileSync(path.join(x, "pending.txt"), "p\n");
    await store(driver, "s.closePaneIn(s.activeTab().id, arguments[0])", agentPane);
    await clickIn(driver, driver, "Refresh diff");
    const [merge] = await waitFor(driver, "Commit & Merge", () =>
      driver
        .findElements(By.xpath("//button[contains(., 'Commit & Merge') and not(@disabled)]"))
        .then((found) => found.length === 1 && found),
    );
    await merge.click();
    await waitFor(
      driver,
      "back at the list without x",
      async () =>
        (await countOf(driver, `[data-worktree="${x}"]`)) === 0 &&
        (await countOf(driver, "[data-review]")) === 0,
    );
    assert.equal(await bannerText(driver), null);
    assert.match(git(repo, "log", "--format=%s", "main"), /Korvel: commit pending work before merging korvel\/x/);
    assert.equal(readFileSync(path.join(repo, "pending.txt"), "utf8"), "p\n");
    assert.equal(existsSync(x), false);
    assert.equal(git(repo, "branch", "--list", "korvel/x"), "");
    assert.deepEqual(checkpointRefs(repo), []);
    // Nothing went wrong in the page on the way, the diff editor's going included.
    assert.deepEqual(await driver.executeScript("return window.__errors"), []);
    await screenshot(path.join(ARTIFACTS, "worktrees-list.png"));
  });
});
