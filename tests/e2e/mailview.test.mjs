// The Mail view and the pane menu's message composer in the real window, between two panes
// running the fake agent tool (fixtures/bin/claude): the empty view, writing from a pane's menu,
// counts, pausing, the loop guard's meter and release, and a thread whose agent has left.

import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { mailMessages, sendMail, startAgentPanes, waitFor } from "./agentPanes.mjs";
import { ARTIFACTS, screenshot, sleep } from "./harness.mjs";

// Not anchored: what the pane typed before its first Enter (its "ident:" line) leads the first line.
const POINTER = /Mail from (.+?): read \.korvel\/mail\/inbox\/(\S+) and act on it\./;

describe("the Mail view and the message composer", () => {
  const pair = startAgentPanes();
  let driver;
  let panes;
  const { chunks, cue } = pair;

  // The pointer lines the agent of `paneId` was given, as [sender, note file name]. The agent
  // reads what has arrived, so one line's Enter and the next line may come in one read: the
  // input is cut at each Enter, not at each read.
  const pointers = (paneId) =>
    chunks(paneId)
      .map((c) => c.text)
      .join("")
      .split("\r")
      .map((line) => POINTER.exec(line))
      .filter(Boolean)
      .map((m) => [m[1], m[2]]);
  const find = (css) => driver.findElement(By.css(css));
  const findAll = (css) => driver.findElements(By.css(css));
  // Read in the page in one step: a handle fetched first goes stale when the view redraws.
  const textOf = (css) =>
    driver.executeScript("const e = document.querySelector(arguments[0]); return e ? e.innerText : ''", css);
  const showView = (label) => find(`[role="group"][aria-label="Views"] [aria-label="${label}"]`).click();
  const mailHeader = () => textOf('[data-full-view="mail"] header');
  // The conversation's text as the page holds it: WebKit's driver reads no text from the handle
  // chips and the participants' state beside them, though both are drawn.
  const conversation = () =>
    driver.executeScript(
      `const section = document.querySelector('[data-full-view="mail"] section[aria-label^="Conversation between"]');
       return section ? section.textContent : "";`,
    );
  const noteOf = async (predicate, what) => {
    let found;
    await waitFor(driver, what, async () => (found = (await mailMessages(driver)).find(predicate)));
    return found;
  };
  const statusOf = async (id) => (await mailMessages(driver)).find((m) => m.id === id)?.status;

  const COMPOSER = '[role="dialog"][aria-label="Send mail to an agent"]';
  async function openComposer(paneId) {
    await find(`[data-pane-chrome="${paneId}"] [aria-label="Pane menu"]`).click();
    await driver.findElement(By.xpath("//*[@role='menuitem'][contains(., 'Message an agent')]")).click();
    // It pops in: its text counts as shown once the animation has begun.
    await waitFor(driver, "the composer to show", async () => (await textOf(COMPOSER)).includes("Message an agent"));
    return find(COMPOSER);
  }
  const radios = async (dialog) =>
    Promise.all((await dialog.findElements(By.css('[role="radio"]'))).map((r) => r.getAttribute("textContent")));

  before(async () => {
    await pair.start();
    ({ panes } = pair);
    driver = pair.app.driver;
  });
  after(() => pair.stop());

  it("with no notes shows No mail yet and its hint", async () => {
    await showView("Mail");
    await waitFor(driver, "the empty state", async () => (await textOf('[data-full-view="mail"]')).includes("No mail yet"));
    const view = await textOf('[data-full-view="mail"]');
    assert.match(
      view.replace(/\s+/g, " "),
      /Open a pane's … menu and pick Message… to write to an agent\. Agents reply by leaving a file in \.korvel\/mail\/outbox\./,
    );
    assert.doesNotMatch(await mailHeader(), /message/);
    await sleep(400); // the view fades in
    await screenshot(path.join(ARTIFACTS, "mailview-empty.png"));
    await showView("Terminals");
  });

  it("writes from a pane's menu to the other agent, never its own, and the agent is handed the note", async () => {
    const fromSecond = await openComposer(panes[1]);
    assert.deepEqual(await radios(fromSecond), ["claude-1"]);
    await fromSecond.findElement(By.css("textarea")).sendKeys(Key.ESCAPE);
    await waitFor(driver, "the composer to close", async () => (await findAll('[role="dialog"]')).length === 0);

    const dialog = await openComposer(panes[0]);
    assert.deepEqual(await radios(dialog), ["claude-2"]);
    // Read in the page: the driver's visible text of the dialog is empty while it fades in.
    await waitFor(driver, "the composer's delivery line", async () =>
      /Saved to claude-2's folder and handed to it now\./.test(await textOf(COMPOSER)),
    );
    await screenshot(path.join(ARTIFACTS, "mailview-composer.png"));
    const field = dialog.findElement(By.css("textarea"));
    assert.equal(await field.getAttribute("placeholder"), "Tell claude-2 what you need…");
    await field.sendKeys("Please run the tests.", Key.ENTER);
    await waitFor(driver, "the composer to close after sending", async () => (await findAll('[role="dialog"]')).length === 0);
    const note = await noteOf((m) => m.body === "Please run the tests.", "the note");
    assert.deepEqual([note.from, note.to], ["you", "claude-2"]);
    await waitFor(driver, "the pointer line", () =>
      pointers(panes[1]).some(([from, name]) => from === "the user" && name === path.basename(note.path)),
    );
    await showView("Mail");
    await waitFor(driver, "the count", async () => (await mailHeader()).includes("1 message"));
    assert.doesNotMatch(await mailHeader(), /waiting/);
  });

  it("tells when the recipient is not working, and counts the notes that wait", async () => {
    await showView("Terminals");
    cue(panes[1], "trust");
    await waitFor(driver, "the question on screen", async () =>
      (await find(`[data-pane-chrome="${panes[1]}"]`).getText()).includes("Do you trust this folder?"),
    );
    const dialog = await openComposer(panes[0]);
    await waitFor(driver, "the hint for an agent that is not working", async () =>
      (await dialog.getText()).includes(
        "claude-2 is not working right now. Saved to its folder and handed over when it is.",
      ),
    );
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(driver, "the composer to close", async () => (await findAll('[role="dialog"]')).length === 0);

    // Two notes from the Mail view's own composer, one of them markup that must show as text.
    await showView("Mail");
    const markup = "<img src=x onerror=alert(1)>";
    const field = find('textarea[aria-label="Write to claude-2"]');
    await field.sendKeys(markup, Key.ENTER);
    await field.sendKeys("And then the lint.", Key.ENTER);
    await waitFor(driver, "the count with waiting notes", async () =>
      (await mailHeader()).includes("3 messages · 2 waiting"),
    );
    assert.match(await conversation(), /<img src=x onerror=alert\(1\)>/);
    assert.equal((await findAll('[data-full-view="mail"] img')).length, 0);
    assert.match(await conversation(), /2 notes are waiting for an agent that is not working right now\./);
    await screenshot(path.join(ARTIFACTS, "mailview-waiting.png"));

    cue(panes[1], "prompt");
    await waitFor(driver, "the waiting notes to be delivered", async () => !(await mailHeader()).includes("waiting"));
    assert.equal((await mailMessages(driver)).filter((m) => m.status === "delivered").length, 3);
  });

  it("while paused holds an agent's note for the user, and unpausing delivers it", async () => {
    const toggle = find('[role="switch"][aria-label="Pause agent-to-agent mail"]');
    assert.equal(await toggle.getText(), "Pause");
    await toggle.click();
    await waitFor(driver, "the switch on", async () => (await toggle.getAttribute("aria-checked")) === "true");
    assert.equal(await toggle.getText(), "Paused");

    cue(panes[0], "outbox reply.md\nto: claude-2\nfrom: claude-1\n\nThe tests pass on my side.");
    const note = await noteOf((m) => m.from === "claude-1" && m.status === "paused", "the paused note");
    await find('[aria-label="Thread between claude-1 and claude-2"]').click();
    await waitFor(driver, "the paused card", async () => (await conversation()).includes("Paused, waiting for you"));
    assert.match(
      await conversation(),
      /Agent mail is paused\. Unpause above, or deliver this thread's waiting mail now\./,
    );
    assert.ok(await driver.findElement(By.xpath("//section//button[normalize-space(.)='Deliver it now']")).isDisplayed());
    await screenshot(path.join(ARTIFACTS, "mailview-paused.png"));

    await toggle.click();
    await waitFor(driver, "the unpaused note to be delivered", async () => (await statusOf(note.id)) === "delivered");
    await waitFor(driver, "its pointer line", () =>
      pointers(panes[1]).some(([from, name]) => from === "claude-1" && name === path.basename(note.path)),
    );
    assert.doesNotMatch(await conversation(), /Paused, waiting for you/);
  });

  it("after seven agent notes in ten minutes shows a full meter, and Deliver it now types the seventh", async () => {
    // One note of the pair was delivered above: five more make six.
    for (let i = 0; i < 5; i++) {
      const [from, to] = i % 2 ? ["claude-2", "claude-1"] : ["claude-1", "claude-2"];
      const sent = await sendMail(driver, from, to, `back and forth ${i}`);
      await waitFor(driver, `note ${i + 2} of the pair`, async () => (await statusOf(sent.id)) === "delivered");
    }
    const seventh = await sendMail(driver, "claude-1", "claude-2", "One more thing.");
    assert.equal(seventh.status, "paused");
    await waitFor(driver, "the full meter", async () => (await conversation()).includes("6 of 6 notes"));
    const meter = find('[role="meter"][aria-label="Loop guard"]');
    assert.equal(await meter.getAttribute("aria-valuenow"), "6");
    assert.match(await conversation(), /These two traded 6 notes in 10 minutes, so the rest is waiting for you\./);
    await screenshot(path.join(ARTIFACTS, "mailview-loop-guard.png"));

    const before = pointers(panes[1]).length;
    await driver.findElement(By.xpath("//section//button[normalize-space(.)='Deliver it now']")).click();
    await waitFor(driver, "the seventh note to be delivered", async () => (await statusOf(seventh.id)) === "delivered");
    await waitFor(driver, "its pointer line", () =>
      pointers(panes[1]).slice(before).some(([, name]) => name === path.basename(seventh.path)),
    );
    assert.match(await conversation(), /6 of 6 notes/);
    assert.doesNotMatch(await conversation(), /waiting for you/);
  });

  it("Deliver 3 notes now types three held-back notes one after another, each submitted on its own", async () => {
    // The guard is still tripped: every further note of the pair waits for the user.
    const before = chunks(panes[0]).length;
    const sent = [];
    for (const body of ["first of three", "second of three", "third of three"])
      sent.push(await sendMail(driver, "claude-2", "claude-1", body));
    assert.deepEqual(sent.map((m) => m.status), ["paused", "paused", "paused"]);
    const deliver = By.xpath("//section//button[normalize-space(.)='Deliver 3 notes now']");
    await waitFor(driver, "the deliver button", async () => (await driver.findElements(deliver)).length === 1);
    await driver.findElement(deliver).click();
    for (const note of sent)
      await waitFor(driver, `"${note.body}" to be delivered`, async () => (await statusOf(note.id)) === "delivered");
    // The agent reads what has arrived, so an Enter and the next line may come in one read; what
    // counts is that each line is submitted on its own, in the order sent.
    const submitted = () => chunks(panes[0]).slice(before).map((c) => c.text).join("").split("\r");
    await waitFor(driver, "three Enters", () => submitted().length === 4);
    assert.deepEqual(
      submitted().map((line) => POINTER.exec(line)?.[2] ?? line),
      [...sent.map((note) => path.basename(note.path)), ""],
    );
  });

  it("a thread whose agent left the grid says so, its composer is disabled, and the menu entry is gone", async () => {
    const tabId = await driver.executeScript("return window.__korvelTest.workspace.getState().activeTab().id");
    await driver.executeScript(
      "window.__korvelTest.workspace.getState().closePaneIn(arguments[0], arguments[1])",
      tabId,
      panes[1],
    );
    await find('[aria-label="Thread between claude-2 and you"]').click();
    await waitFor(driver, "gone from the grid", async () => (await conversation()).includes("gone from the grid"));
    const field = find('textarea[aria-label="Write to claude-2"]');
    assert.equal(await field.isEnabled(), false);
    assert.equal(await field.getAttribute("placeholder"), "claude-2 is no longer in the grid");
    await screenshot(path.join(ARTIFACTS, "mailview-gone.png"));

    await showView("Terminals");
    await find(`[data-pane-chrome="${panes[0]}"] [aria-label="Pane menu"]`).click();
    const menu = find('[role="menu"]');
    await sleep(300);
    assert.doesNotMatch(await menu.getText(), /Message an agent/);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  });
});
