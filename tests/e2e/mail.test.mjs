// Agent mail in the real window, between two panes running a fake agent tool
// (fixtures/bin/claude): handles, inbox notes and pointer lines, held notes during a question,
// outbox notes, the loop guard, mail to the user and the store across a restart.

import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { mailMessages as messages, sendMail, startAgentPanes, waitFor, workspaceState as state } from "./agentPanes.mjs";
import { ARTIFACTS, screenshot, sleep } from "./harness.mjs";

const HELD = "claude-2 is not in an agent session right now. Delivered when it is.";

const handleOf = (driver, paneId) =>
  driver.executeScript(
    `const chip = document.querySelector('[data-pane-chrome="' + arguments[0] + '"] [title="This agent\\'s mail handle"]');
     return chip ? chip.textContent : null;`,
    paneId,
  );

describe("agent mail between two agent panes", () => {
  const pair = startAgentPanes();
  let project;
  let app;
  let panes; // pane ids in order
  const { chunks, cue } = pair;
  const inboxDir = () => path.join(project, ".korvel", "mail", "inbox");
  const outboxDir = () => path.join(project, ".korvel", "mail", "outbox");

  async function delivered(id, what) {
    let found;
    await waitFor(app.driver, what, async () => {
      found = (await messages(app.driver)).find((m) => m.id === id);
      return found?.status === "delivered";
    });
    return found;
  }

  before(async () => {
    await pair.start();
    ({ app, project, panes } = pair);
  });
  after(() => pair.stop());

  it("shows the handles claude-1 and claude-2 on the two panes", async () => {
    await waitFor(app.driver, "the handles", async () => (await handleOf(app.driver, panes[1])) === "claude-2");
    assert.equal(await handleOf(app.driver, panes[0]), "claude-1");
    await screenshot(path.join(ARTIFACTS, "mail-handles.png"));
  });

  it("writes a note from the user into the inbox and types its pointer line, then Enter", async () => {
    const sent = await sendMail(app.driver, "you", "claude-2", "  Please run the tests.\n");
    const note = await delivered(sent.id, "the note to be delivered");
    const name = `${note.at}-you-to-claude-2.md`;
    assert.equal(note.path, path.join(inboxDir(), name));
    assert.equal(
      readFileSync(note.path, "utf8"),
      [
        "# Message from the user",
        "",
        "to: claude-2",
        "from: you",
        `sent: ${new Date(note.at).toISOString()}`,
        'reply: write a file into .korvel/mail/outbox/ with first line "to: you" and second line "from: claude-2"',
        "",
        "Please run the tests.",
        "",
      ].join("\n"),
    );
    assert.equal(readFileSync(path.join(project, ".korvel", ".gitignore"), "utf8"), "*\n");
    const line = `Mail from the user: read .korvel/mail/inbox/${name} and act on it. To reply, write .korvel/mail/outbox/reply.md with first line "to: you".`;
    await waitFor(app.driver, "the Enter", () => chunks(panes[1]).some((c) => c.text === "\r"));
    const log = chunks(panes[1]);
    const typed = log.findIndex((c) => c.text === line);
    assert.ok(typed >= 0, `the pointer line was not typed as one chunk: ${JSON.stringify(log)}`);
    assert.equal(log[typed + 1].text, "\r");
    console.log(`[mail e2e] Enter ${log[typed + 1].at - log[typed].at} ms after the pointer line`);
    assert.ok(!chunks(panes[0]).some((c) => c.text.includes("Mail from")), "the other agent got nothing");
  });

  it("holds notes while the agent asks a question and types them one by one when its prompt returns", async () => {
    cue(panes[1], "trust");
    await waitFor(app.driver, "the question on screen", async () =>
      (await app.driver.findElement(By.css(`[data-pane-chrome="${panes[1]}"]`)).getText()).includes("Do you trust this folder?"),
    );
    await sleep(1500); // the pane's blocks reach the liveness
    const before = chunks(panes[1]).length;
    const first = await sendMail(app.driver, "you", "claude-2", "first held note");
    const second = await sendMail(app.driver, "you", "claude-2", "second held note");
    for (const note of [first, second]) assert.deepEqual([note.status, note.note], ["held", HELD]);
    await sleep(4000);
    assert.equal(chunks(panes[1]).length, before, "nothing is typed during the question");

    const back = Date.now();
    cue(panes[1], "prompt");
    await delivered(first.id, "the first held note");
    await delivered(second.id, "the second held note");
    // The agent reads what has arrived, so an Enter and the next line may come in one read; what
    // counts is that each line is submitted on its own.
    const since = () => chunks(panes[1]).slice(before);
    await waitFor(app.driver, "two Enters", () => since().map((c) => c.text).join("").split("\r").length === 3);
    console.log(`[mail e2e] held notes typed ${since()[0].at - back} ms after the prompt returned`);
    const submitted = since()
      .map((c) => c.text)
      .join("")
      .split("\r")
      .map((text) => text.replace(/inbox\/\d+-/, "inbox/<at>-"));
    const line =
      'Mail from the user: read .korvel/mail/inbox/<at>-you-to-claude-2.md and act on it. To reply, write .korvel/mail/outbox/reply.md with first line "to: you".';
    assert.deepEqual(submitted, [line, line, ""]);
  });

  it("sends an outbox note of claude-1 to claude-2 as claude-1 and deletes its file", async () => {
    const before = (await messages(app.driver)).length;
    cue(panes[0], "outbox reply.md\nto: claude-2\nfrom: claude-1\n\nThe tests pass on my side.");
    let note;
    await waitFor(app.driver, "the outbox note", async () => {
      note = (await messages(app.driver)).slice(before).find((m) => m.from === "claude-1");
      return note?.status === "delivered";
    });
    assert.equal(note.to, "claude-2");
    assert.equal(note.body, "The tests pass on my side.");
    assert.equal(existsSync(path.join(outboxDir(), "reply.md")), false);
    const name = path.basename(note.path);
    await waitFor(app.driver, "the pointer line", () =>
      chunks(panes[1])
        .map((c) => c.text)
        .join("")
        .includes(
          `Mail from claude-1: read .korvel/mail/inbox/${name} and act on it. To reply, write .korvel/mail/outbox/reply.md with first line "to: claude-1" and second line "from: claude-2".`,
        ),
    );
  });

  it("pauses the seventh note between the two agents in ten minutes", async () => {
    for (let i = 0; i < 5; i++) {
      const [from, to] = i % 2 ? ["claude-1", "claude-2"] : ["claude-2", "claude-1"];
      const sent = await sendMail(app.driver, from, to, `back and forth ${i}`);
      await delivered(sent.id, `note ${i + 2} of the pair`);
    }
    const before = (await messages(app.driver)).length;
    cue(panes[0], "outbox again.md\nto: claude-2\n\nOne more thing.");
    let note;
    await waitFor(app.driver, "the seventh note", async () => {
      note = (await messages(app.driver)).slice(before).find((m) => m.from === "claude-1");
      return note && note.status !== "held";
    });
    assert.deepEqual([note.status, note.note], ["paused", "claude-1 and claude-2 traded 6 notes, waiting for you"]);
    assert.equal(existsSync(path.join(outboxDir(), "again.md")), false);
  });

  it("delivers a note to the user at once, without a file", async () => {
    const before = (await messages(app.driver)).length;
    const inboxBefore = readdirSync(inboxDir()).length;
    cue(panes[1], "outbox reply.md\nto: you\nfrom: claude-2\n\nAll done.");
    let note;
    await waitFor(app.driver, "the note to the user", async () => {
      note = (await messages(app.driver)).slice(before).find((m) => m.to === "you");
      return note;
    });
    assert.deepEqual([note.from, note.status, note.path], ["claude-2", "delivered", undefined]);
    assert.equal(readdirSync(inboxDir()).length, inboxBefore);
    await waitFor(app.driver, "the outbox file to go", () => !existsSync(path.join(outboxDir(), "reply.md")));
  });

  it("renames the second pane claude-1 when the first closes", async () => {
    const tabId = await state(app.driver, "s.activeTab().id");
    await app.driver.executeScript("window.__korvelTest.workspace.getState().closePaneIn(arguments[0], arguments[1])", tabId, panes[0]);
    await waitFor(app.driver, "the new handle", async () => (await handleOf(app.driver, panes[1])) === "claude-1");
  });

  it("keeps the notes across a restart", async () => {
    const kept = await messages(app.driver);
    await app.stop();
    app = await pair.relaunch();
    assert.deepEqual(await messages(app.driver), kept);
  });
});
