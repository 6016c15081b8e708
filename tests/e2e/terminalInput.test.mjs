// What reaches a terminal pane's shell from the window, and what the pane shows of it: a dropped
// file's name, wide characters, the copy key, Ctrl+W with a command running, an empty output.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import {
  anyTerminalOpen,
  answerDialog,
  invoke,
  launch,
  makeProfile,
  paneById,
  sleep,
  terminalInput,
  terminalPart,
  typeInto,
  waitForScreen,
  workspaceState as state,
  waitFor,
  press,
} from "./harness.mjs";

const focusTerminal = async (driver, paneId) =>
  driver.executeScript("arguments[0].focus()", await terminalInput(driver, paneId));

// The rail's cards as the page holds them.
const cards = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('aside[aria-label="Right rail"] [data-block-id]')]
    .map((card) => ({
      command: card.querySelector(".qx-block-command")?.textContent ?? "",
      status: card.querySelector(".qx-block-status")?.getAttribute("aria-label") ?? "",
      toggle: card.querySelector(".qx-block-fold")?.textContent ?? null,
    }))`);

async function cardOf(driver, command, test = () => true) {
  let last = [];
  try {
    return await driver.wait(async () => {
      last = await cards(driver);
      return last.find((card) => card.command === command && test(card)) ?? null;
    }, 15000);
  } catch {
    assert.fail(`no card for ${command}; the rail holds ${JSON.stringify(last)}`);
  }
}

// Where on the page the character at `column` of the screen row that reads `text` is drawn.
const charBox = (driver, paneId, text, column) =>
  driver.executeScript(
    `const rows = [...${terminalPart(paneById("arguments[0]"), ".xterm-rows")}.children];
     const row = rows.find((r) => r.textContent.replace(/\\u00a0/g, " ").trimEnd() === arguments[1]);
     if (!row) return null;
     const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
     let left = [...arguments[1]].slice(0, arguments[2]).join("").length;
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       if (left < node.data.length) {
         const range = document.createRange();
         range.setStart(node, left);
         range.setEnd(node, left + 1);
         const box = range.getBoundingClientRect();
         return { left: box.left, top: box.top, width: box.width, height: box.height };
       }
       left -= node.data.length;
     }
     return null;`,
    paneId,
    text,
    column,
  );

// Double-clicks the word that a screen row holds alone, as the user selects it.
async function selectWord(driver, paneId, word) {
  const at = await charBox(driver, paneId, word, 2);
  assert.ok(at, `no row reads ${word}`);
  const x = Math.round(at.left + at.width / 2);
  const y = Math.round(at.top + at.height / 2);
  await driver.actions({ async: true }).move({ x, y }).pause(100).doubleClick().perform();
  await waitFor(driver, "the selection", () =>
    driver.executeScript(`return ${terminalPart(paneById("arguments[0]"), ".xterm-selection")}?.children.length > 0`, paneId),
  );
}

describe("input to a terminal pane in the real window", () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "project");
  mkdirSync(folder, { recursive: true });
  let paneId;

  before(async () => {
    app = await launch({ profile });
    await invoke(app.driver, "plugin:event|emit", { event: "korvel://open-folder", payload: folder });
    await waitFor(app.driver, "a pane", () => anyTerminalOpen(app.driver));
    paneId = await state(app.driver, "s.activeTab().activePaneId");
    await waitForScreen(app.driver, paneId, "the prompt", (text) => /project[^\n]*[$#]/.test(text), 30000);
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("types a dropped file's name so that the shell runs nothing in it", async () => {
    const names = ["my $(id) file.txt", "a`id`b \"q\" it's.txt"];
    for (const name of names) writeFileSync(path.join(folder, name), "x");
    for (const name of names) {
      const file = path.join(folder, name);
      await typeInto(app.driver, paneId, "clear; stat -c '<%n>' ");
      // The drop a file manager makes: the file's address in a URI list.
      await app.driver.executeScript(
        `const target = ${paneById("arguments[0]")};
         const data = new DataTransfer();
         data.setData("text/uri-list", "file://" + encodeURI(arguments[1]).replace(/#/g, "%23").replace(/\\?/g, "%3F"));
         target.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));`,
        paneId,
        file,
      );
      // Typed, not run: the line waits for Enter.
      await waitForScreen(app.driver, paneId, "the typed name", (text) => text.includes(`stat -c '<%n>' '`));
      await typeInto(app.driver, paneId, "\n");
      const screen = await waitForScreen(app.driver, paneId, `stat of ${name}`, (text) => text.split("\n").includes(`<${file}>`));
      assert.doesNotMatch(screen, /uid=\d+/);
    }
  });

  it("draws an emoji two cells wide, as the shell counts it", async () => {
    await typeInto(app.driver, paneId, "clear; printf '\\U0001F916|\\n12|\\n\\u2615|\\n'\n");
    await waitForScreen(app.driver, paneId, "the rows", (text) => text.includes("12|") && text.includes("\u2615|"));
    const wide = await charBox(app.driver, paneId, "\u{1F916}|", 1);
    const narrow = await charBox(app.driver, paneId, "12|", 2);
    const cup = await charBox(app.driver, paneId, "\u2615|", 1);
    assert.ok(wide && narrow && cup, "the rows were not found on the screen");
    // The bar after the emoji stands in the third column, under the bar after two digits.
    assert.ok(Math.abs(wide.left - narrow.left) < 1, `🤖| puts its bar at ${wide.left}, 12| at ${narrow.left}`);
    assert.ok(Math.abs(cup.left - narrow.left) < 1, `☕| puts its bar at ${cup.left}, 12| at ${narrow.left}`);
  });

  it("copies the selection with Ctrl+Shift+C and leaves the line typed so far to the shell", async () => {
    await typeInto(app.driver, paneId, "clear; echo copy-me-4711\n");
    await waitForScreen(app.driver, paneId, "the word", (text) => text.split("\n").includes("copy-me-4711"));
    await typeInto(app.driver, paneId, "echo got:");
    await waitForScreen(app.driver, paneId, "the line typed so far", (text) => /echo got:$/m.test(text));
    // The user selects the word with a double click.
    await selectWord(app.driver, paneId, "copy-me-4711");
    await press(app.driver, Key.CONTROL, Key.SHIFT, "c");
    // The shell got no ^C: the line typed so far is still there for the paste.
    await press(app.driver, Key.CONTROL, Key.SHIFT, "v");
    await waitForScreen(app.driver, paneId, "the pasted word", (text) => /echo got:copy-me-4711$/m.test(text));
    await typeInto(app.driver, paneId, "\n");
    const screen = await waitForScreen(app.driver, paneId, "the echo", (text) => /^got:copy-me-4711$/m.test(text));
    assert.doesNotMatch(screen, /\^C/);
  });

  it("still interrupts the running command with Ctrl+C while text is selected", async () => {
    const command = "clear; echo keep-selected; sleep 600";
    await typeInto(app.driver, paneId, `${command}\n`);
    await waitForScreen(app.driver, paneId, "the word", (text) => text.split("\n").includes("keep-selected"));
    await cardOf(app.driver, command, (card) => card.status === "running");
    await selectWord(app.driver, paneId, "keep-selected");
    await press(app.driver, Key.CONTROL, "c");
    const card = await cardOf(app.driver, command, (card) => card.status !== "running");
    assert.equal(card.status, "failed");
  });

  it("offers no output toggle on the card of a command that printed only blank lines", async () => {
    await typeInto(app.driver, paneId, "printf '\\n  \\n\\n'; echo -n ' '\n");
    const blank = await cardOf(app.driver, "printf '\\n  \\n\\n'; echo -n ' '", (card) => card.status !== "running");
    assert.equal(blank.toggle, null);
    await typeInto(app.driver, paneId, "echo something\n");
    const shown = await cardOf(app.driver, "echo something", (card) => card.status !== "running");
    assert.equal(shown.toggle, "Hide output");
  });

  it("asks before Ctrl+W in a terminal closes a tab whose command still runs", async () => {
    await app.driver.executeScript(`
      window.__asked = [];
      const original = window.confirm.bind(window);
      window.confirm = (message) => { window.__asked.push(message); return original(message); };`);
    await typeInto(app.driver, paneId, "clear; sleep 601\n");
    await cardOf(app.driver, "clear; sleep 601", (card) => card.status === "running");
    // A second tab, so that the first one's close leaves the workspace open.
    const first = await state(app.driver, "s.activeTabId");
    await state(app.driver, `(s.newTab(), s.switchTab(${JSON.stringify(first)}), null)`);
    await waitFor(app.driver, "the first tab again", () => state(app.driver, `s.tabs.length === 2 && s.activeTabId === ${JSON.stringify(first)}`));

    await focusTerminal(app.driver, paneId);
    await press(app.driver, Key.CONTROL, "w");
    await answerDialog("Korvel", "Escape");
    await sleep(300);
    assert.deepEqual(await app.driver.executeScript("return window.__asked"), [
      "1 command is still running in this tab. Closing it stops it and discards the output. Close anyway?",
    ]);
    // No: the tab and its command stay, and the shell never saw the key.
    assert.equal(await state(app.driver, "s.tabs.length"), 2);
    await cardOf(app.driver, "clear; sleep 601", (card) => card.status === "running");

    await focusTerminal(app.driver, paneId);
    await press(app.driver, Key.CONTROL, "w");
    await answerDialog("Korvel", "Return");
    await waitFor(app.driver, "the closed tab", () => state(app.driver, `s.tabs.length === 1 && !s.tabs.some((t) => t.id === ${JSON.stringify(first)})`));
  });
});
