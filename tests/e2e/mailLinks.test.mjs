// A cloned repository whose scratch folder or outbox is a link (git keeps links), opened with
// two panes running the fake agent tool (fixtures/bin/claude): the mail service must not touch
// what the link names, and says in the Mail view that it does not watch that outbox.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  lstatSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { startAgentPanes, waitFor } from "./agentPanes.mjs";
import { ARTIFACTS, screenshot, sleep } from "./harness.mjs";

// Long enough for the outbox watch to start and scan several times over, on a loaded machine.
const WATCH_MS = 20_000;

const git = (cwd, ...args) =>
  execFileSync(
    "git",
    ["-c", "user.name=Test", "-c", "user.email=test@example.invalid", ...args],
    {
      cwd,
      stdio: "pipe",
    },
  );

// Every file under `folder` with its text, as [relative path, text].
function filesUnder(folder) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      if (lstatSync(full).isDirectory()) walk(full);
      else out.push([path.relative(folder, full), readFileSync(full, "utf8")]);
    }
  };
  walk(folder);
  return out;
}

// The user's files next to the repository: markdown that is no note, and one that reads as one.
const DOCUMENTS = {
  "README.md": "# My documents\n\nNothing here is mail.\n",
  "plans.md": "Plans for the week.\n",
  "letter.md": "to: claude-1\n\nA letter that happens to start like a note.\n",
};
// The repository's own files.
const REPO_FILES = {
  "README.md": "# The project\n",
  "docs/README.md": "# Docs\n",
  "docs/guide.md": "How to build it.\n",
  "docs/reply.md": "to: you\n\nlooks like a note\n",
};

const CASES = [
  // [what, where the link stands in the repository, its target, the folder whose files must stay]
  [
    "the outbox links to the user's documents",
    ".korvel/mail/outbox",
    "../../../Documents",
    "documents",
  ],
  [
    "the outbox links to the repository's own docs",
    ".korvel/mail/outbox",
    "../../docs",
    "docs",
  ],
  [
    "the scratch folder links to the user's documents",
    ".korvel",
    "../Documents",
    "documents",
  ],
];

for (const [what, at, target, kept] of CASES) {
  describe(`a cloned repository where ${what}`, () => {
    let documents;
    let project;
    const pair = startAgentPanes({
      prepare(clone, profile) {
        documents = path.join(profile.home, "Documents");
        mkdirSync(documents);
        for (const [name, text] of Object.entries(DOCUMENTS))
          writeFileSync(path.join(documents, name), text);
        // The repository is made elsewhere and cloned into the project folder, as a user gets it.
        const origin = path.join(profile.root, "origin");
        for (const [name, text] of Object.entries(REPO_FILES)) {
          mkdirSync(path.dirname(path.join(origin, name)), { recursive: true });
          writeFileSync(path.join(origin, name), text);
        }
        mkdirSync(path.dirname(path.join(origin, at)), { recursive: true });
        symlinkSync(target, path.join(origin, at));
        git(origin, "init", "-q");
        git(origin, "add", "-A");
        git(origin, "commit", "-qm", "initial");
        git(profile.home, "clone", "-q", origin, clone);
        assert.ok(
          lstatSync(path.join(clone, at)).isSymbolicLink(),
          "the clone keeps the link",
        );
      },
    });
    let driver;

    before(async () => {
      await pair.start();
      project = pair.project;
      driver = pair.app.driver;
    });
    after(() => pair.stop());

    const watchedFolder = () =>
      kept === "docs" ? path.join(project, "docs") : documents;
    const expected = () =>
      kept === "docs"
        ? Object.entries(REPO_FILES)
            .filter(([name]) => name.startsWith("docs/"))
            .map(([name, text]) => [name.slice("docs/".length), text])
            .sort()
        : Object.entries(DOCUMENTS).sort();

    it(`leaves every file where the link leads as it was, ${WATCH_MS / 1000} s after the agents started`, async () => {
      await sleep(WATCH_MS);
      // Every file with its text, and nothing made through the link (no .gitignore, no mail/).
      assert.deepEqual(filesUnder(watchedFolder()), expected());
    });

    it("says in the Mail view that the outbox is not watched, and why", async () => {
      await driver
        .findElement(
          By.css('[role="group"][aria-label="Views"] [aria-label="Mail"]'),
        )
        .click();
      const css =
        '[data-full-view="mail"] section[aria-label="Outboxes not watched"]';
      let text = "";
      await waitFor(driver, "the notice", async () => {
        text = await driver.executeScript(
          `const s = document.querySelector(arguments[0]); return s ? s.textContent : "";`,
          css,
        );
        return text.includes(project);
      });
      assert.equal(
        text,
        `Mail from agents in ${project} is not read: "${path.join(project, at)}" is a link to somewhere else, so it is not used: nothing is read, written or deleted through it.`,
      );
      await screenshot(
        path.join(
          ARTIFACTS,
          `mail-links-${CASES.findIndex((c) => c[0] === what)}.png`,
        ),
      );
    });
  });
}
