// Notes of megabytes in the real window, between two panes running the fake agent tool
// (fixtures/bin/claude): the mail store keeps saving, and every note is still there after a
// restart, the long ones cut in the store and whole in their files.

import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { mailMessages as messages, sendMail, startAgentPanes, waitFor } from "./agentPanes.mjs";

const FIVE_MB = 5 * 1024 * 1024;

// The mail store's notes as local storage holds them: what the next start reads.
const storedMessages = (driver) =>
  driver.executeScript(`const text = localStorage.getItem("korvel.mail"); return text ? JSON.parse(text).messages : null;`);

describe("a note of five megabytes", () => {
  const pair = startAgentPanes();
  let app;
  let project;
  let panes;

  before(async () => {
    await pair.start();
    ({ app, project, panes } = pair);
  });
  after(() => pair.stop());

  it("leaves the mail store saving, and every note there after a restart", async () => {
    const ids = [];
    for (let i = 0; i < 20; i++) ids.push((await sendMail(app.driver, "you", "claude-2", `Before, note ${i}.`)).id);

    // One from the user, made in the page so five megabytes need not cross the driver.
    const big = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const body = "A long log line of the build, over and over.\\n".repeat(Math.ceil(arguments[0] / 45)).slice(0, arguments[0]);
       window.__korvelMailTest.sendMail("you", "claude-2", body).then(done, (e) => done({ error: String(e) }));`,
      FIVE_MB,
    );
    assert.equal(big.error, undefined);
    ids.push(big.id);

    // One from an agent to the user, through its outbox: no note file of its own.
    const line = "A long report line from the agent, again and again.\n";
    const report = line.repeat(Math.ceil(FIVE_MB / line.length)).slice(0, FIVE_MB).trim();
    pair.cue(panes[0], `outbox report.md\nto: you\nfrom: claude-1\n\n${report}`);
    let fromAgent;
    await waitFor(app.driver, "the agent's long note", async () => {
      fromAgent = (await messages(app.driver)).find((m) => m.from === "claude-1" && m.to === "you");
      return fromAgent;
    });
    ids.push(fromAgent.id);

    for (let i = 0; i < 20; i++) ids.push((await sendMail(app.driver, "you", "claude-2", `After, note ${i}.`)).id);

    const stored = await storedMessages(app.driver);
    assert.deepEqual(
      stored.map((m) => m.id),
      ids,
      "local storage holds every note",
    );
    const kept = await messages(app.driver);

    await app.stop();
    app = await pair.relaunch();
    const again = await messages(app.driver);
    assert.deepEqual(again, kept);
    assert.deepEqual(
      again.map((m) => m.id),
      ids,
    );

    // The long ones are cut in the store and whole in their files.
    for (const [id, length] of [
      [big.id, FIVE_MB],
      [fromAgent.id, report.length],
    ]) {
      const note = again.find((m) => m.id === id);
      assert.equal(note.fullLength, length);
      assert.ok(note.body.length < 10_000, `the store keeps ${note.body.length} characters of the note`);
      assert.ok(note.path.startsWith(path.join(project, ".korvel", "mail", "inbox")), note.path);
      assert.ok(readFileSync(note.path, "utf8").includes(note.body), "the file begins as the store's text");
      assert.ok(readFileSync(note.path, "utf8").length > length, "the file holds the whole note");
    }
    assert.ok(readdirSync(path.join(project, ".korvel", "mail", "outbox")).length === 0, "the outbox note was taken");

    // The Mail view says under the agent's note that it was cut, and where the whole is.
    const { driver } = app;
    await driver.findElement(By.css('[role="group"][aria-label="Views"] [aria-label="Mail"]')).click();
    await driver.findElement(By.css('[data-full-view="mail"] [aria-label="Thread between claude-1 and you"]')).click();
    const card = `[data-full-view="mail"] [data-mail-note="${fromAgent.id}"] [data-mail-cut]`;
    let said = "";
    await waitFor(driver, "the cut notice", async () => {
      const found = await driver.findElements(By.css(card));
      said = found.length ? await found[0].getText() : "";
      return said !== "";
    });
    const note = again.find((m) => m.id === fromAgent.id);
    assert.equal(
      said,
      `Cut here: only the first 2,000 of ${report.length.toLocaleString("en-US")} characters are kept in Mail. The whole note is in ${note.path}`,
    );
  });
});
