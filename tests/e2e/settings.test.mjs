import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  countOf,
  answerDialog,
  anyTerminalOpen,
  ARTIFACTS,
  invoke,
  launch,
  makeProfile,
  screenshot,
  sleep,
  terminalInput,
  waitForScreen,
  workspaceState as state,
  waitFor,
  press,
} from "./harness.mjs";

const SECTIONS = [
  "Platform Connection",
  "BYOK",
  "Shell",
  "Editor",
  "Theme",
  "Keyboard Shortcuts",
  "Updates",
  "Workspace",
];

// The settings as the page last wrote them to its storage.
const savedSettings = async (driver) =>
  JSON.parse(await driver.executeScript("return localStorage.getItem('korvel.settings')"));

async function find(driver, css, ms = 10000) {
  return driver.wait(async () => (await driver.findElements(By.css(css)))[0], ms, `no element ${css}`);
}

// Counted in the page: a handle to a dialog taken as it closes goes stale.
const dialogCount = (driver) => driver.executeScript("return document.querySelectorAll('[data-settings-dialog]').length");
const waitForDialog = (driver) => find(driver, "[data-settings-dialog]");
const waitForNoDialog = (driver) => waitFor(driver, "the dialog to close", async () => (await dialogCount(driver)) === 0);

// The section list as shown, and the section it marks as shown.
const sectionList = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll("[data-settings-section]")].map((b) => b.textContent)`);
const shownSection = (driver) =>
  driver.executeScript(`return document.querySelector("[data-settings-section][aria-current=page]")?.textContent`);

async function openSection(driver, id) {
  await (await find(driver, `[data-settings-section="${id}"]`)).click();
  await waitFor(driver, `the section ${id}`, async () => (await countOf(driver, `[data-settings-section="${id}"][aria-current=page]`)) === 1);
}

// Replaces a field's text as the keyboard does, leaving the field focused.
async function typeOver(field, text) {
  await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  if (text !== "") await field.sendKeys(text);
}

// Leaves a field by a click on the dialog's own heading: inside the panel, so the dialog stays.
async function leaveField(driver) {
  await (await find(driver, "[data-settings-dialog] h2")).click();
}

describe("the settings dialog", () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "project");
  mkdirSync(folder, { recursive: true });
  // A user who has zsh has a start file for it; without one zsh asks its first-run questions.
  writeFileSync(path.join(profile.home, ".zshrc"), "");

  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("opens with Ctrl+, on the first of its eight sections, and again so after reopening", async () => {
    await find(app.driver, "[data-view=home]");
    await app.driver.executeScript("document.activeElement && document.activeElement.blur()");
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    assert.deepEqual(await sectionList(app.driver), SECTIONS);
    assert.equal(await shownSection(app.driver), "Platform Connection");
    // Shown once it has popped in: the heading, the list, the Close button.
    const dialog = await find(app.driver, "[data-settings-dialog]");
    const text = () => app.driver.executeScript("return arguments[0].innerText", dialog);
    await waitFor(app.driver, "the dialog's text", async () => /^Settings\n[\s\S]*\nClose\n/.test(await text()));

    await openSection(app.driver, "shell");
    await press(app.driver, Key.ESCAPE);
    await waitForNoDialog(app.driver);
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    assert.equal(await shownSection(app.driver), "Platform Connection");
    await (await find(app.driver, "[data-settings-dialog] nav button:not([data-settings-section])")).click();
    await waitForNoDialog(app.driver);
  });

  it("opens from the title bar's gear and from the home view's Settings button", async () => {
    const buttons = {
      "title bar": "button[aria-label=Settings]:not([data-view=home] *)",
      "home view": "[data-view=home] button[aria-label=Settings]",
    };
    for (const [where, css] of Object.entries(buttons)) {
      await (await find(app.driver, css)).click();
      await waitForDialog(app.driver);
      assert.equal(await shownSection(app.driver), "Platform Connection", where);
      await press(app.driver, Key.ESCAPE);
      await waitForNoDialog(app.driver);
    }
  });

  it("lists the twelve shortcuts with Ctrl", async () => {
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    await openSection(app.driver, "shortcuts");
    const keys = await app.driver.executeScript(
      `return [...document.querySelectorAll("[data-shortcut]")].map((card) => card.getAttribute("data-shortcut"))`,
    );
    assert.equal(keys.length, 12);
    assert.ok(keys.every((k) => k.startsWith("Ctrl+")), keys.join(", "));
    await press(app.driver, Key.ESCAPE);
    await waitForNoDialog(app.driver);
  });

  it("commits a font size when the field is left, clamped, and keeps the stored one for text that is no number", async () => {
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    await openSection(app.driver, "shell");
    const field = await find(app.driver, 'input[aria-label="Font size"]');
    assert.equal(await field.getAttribute("value"), "14");

    await typeOver(field, "40");
    await field.sendKeys(Key.ENTER);
    await waitFor(app.driver, "font size 32", async () => (await state(app.driver, "s.fontSize")) === 32);
    assert.equal(await field.getAttribute("value"), "32");
    assert.equal((await savedSettings(app.driver)).fontSize, 32);

    for (const text of ["abc", "12abc", ""]) {
      await typeOver(field, text);
      await leaveField(app.driver);
      await waitFor(app.driver, `the old value after ${JSON.stringify(text)}`, async () => (await field.getAttribute("value")) === "32");
      assert.equal(await state(app.driver, "s.fontSize"), 32, text);
      assert.equal((await savedSettings(app.driver)).fontSize, 32, text);
    }

    await openSection(app.driver, "editor");
    const tabSize = await find(app.driver, 'input[aria-label="Tab size"]');
    await typeOver(tabSize, "2.5");
    await tabSize.sendKeys(Key.ENTER);
    await waitFor(app.driver, "tab size 2.5", async () => (await state(app.driver, "s.tabSize")) === 2.5);
    assert.equal((await savedSettings(app.driver)).tabSize, 2.5);
    await press(app.driver, Key.ESCAPE);
    await waitForNoDialog(app.driver);
  });

  it("closes on a click on the overlay, not on a press that starts inside the panel", async () => {
    await press(app.driver, Key.CONTROL, ",");
    const panel = await waitForDialog(app.driver);
    // Down inside the panel, up on the overlay at the window's corner.
    await app.driver.actions().move({ origin: panel }).press().move({ x: 4, y: 4 }).release().perform();
    await sleep(300);
    assert.equal(await dialogCount(app.driver), 1);

    await app.driver.actions().move({ x: 4, y: 4 }).click().perform();
    await waitForNoDialog(app.driver);
  });

  it("recolours itself at once when a theme is chosen in it", async () => {
    await press(app.driver, Key.CONTROL, ",");
    const panel = await waitForDialog(app.driver);
    await openSection(app.driver, "theme");
    const look = () =>
      app.driver.executeScript(
        `return [getComputedStyle(document.documentElement).getPropertyValue("--qx-bg").trim(),
                 getComputedStyle(arguments[0]).backgroundColor]`,
        panel,
      );
    const [bgBefore, panelBefore] = await look();
    const current = await state(app.driver, "s.themeName");
    const other = await app.driver.executeScript(
      `return [...document.querySelectorAll("[data-theme-swatch]")].map((b) => b.dataset.themeSwatch).find((n) => n !== arguments[0])`,
      current,
    );
    const swatch = await find(app.driver, `[data-theme-swatch="${other}"]`);
    const swatchBg = await app.driver.executeScript("return arguments[0].lastElementChild.style.background", swatch);
    await swatch.click();
    const [bgAfter, panelAfter] = await look();
    assert.equal(await state(app.driver, "s.themeName"), other);
    assert.notEqual(bgAfter, bgBefore);
    assert.notEqual(panelAfter, panelBefore);
    // The panel is drawn in the chosen theme's own background, as its swatch shows it.
    assert.equal(panelAfter, swatchBg);
    mkdirSync(ARTIFACTS, { recursive: true });
    await screenshot(path.join(ARTIFACTS, "settings-theme.png"));
    await swatch.sendKeys(Key.ESCAPE);
    await waitForNoDialog(app.driver);
  });

  it("asks before dropping a key typed and not saved, and closes only on yes", async () => {
    // The provider keys' field reports its entry; the question is the same for every key field.
    await app.driver.executeScript(`
      window.__asked = [];
      const original = window.confirm.bind(window);
      window.confirm = (message) => { window.__asked.push(message); return original(message); };`);
    const asked = () => app.driver.executeScript("return window.__asked");
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    await openSection(app.driver, "byok");
    const entry = await find(app.driver, '[data-byok-card="anthropic"] input');
    await entry.sendKeys("sk-half");

    await press(app.driver, Key.ESCAPE);
    await answerDialog("Korvel", "Escape");
    await sleep(300);
    assert.equal(await dialogCount(app.driver), 1, "declining keeps the dialog");
    assert.equal(await (await find(app.driver, '[data-byok-card="anthropic"] input')).getAttribute("value"), "sk-half");

    await (await find(app.driver, "[data-settings-dialog] nav button:not([data-settings-section])")).click();
    await answerDialog("Korvel", "Return");
    await waitForNoDialog(app.driver);
    assert.deepEqual(await asked(), [
      "Discard the key you have not saved yet?",
      "Discard the key you have not saved yet?",
    ]);

    // The section went away with the dialog and withdrew its report; an emptied field reports none.
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    await openSection(app.driver, "byok");
    await (await find(app.driver, '[data-byok-card="anthropic"] input')).sendKeys("k");
    await typeOver(await find(app.driver, '[data-byok-card="anthropic"] input'), "");
    await press(app.driver, Key.ESCAPE);
    await waitForNoDialog(app.driver);
    assert.equal((await asked()).length, 2);
  });

  it("keeps Escape from a terminal's program and gives the terminal its focus back", async () => {
    assert.equal((await invoke(app.driver, "plugin:event|emit", { event: "korvel://open-folder", payload: folder })).ok, true);
    await waitFor(app.driver, "a pane", () => anyTerminalOpen(app.driver));
    const paneId = await state(app.driver, "s.activeTab().activePaneId");
    await waitForScreen(app.driver, paneId, "the prompt", (text) => /project[^\n]*[$#]/.test(text));

    // The program takes one byte raw and writes it down in hex: an Escape would be 1b.
    const written = path.join(folder, "first-byte.txt");
    const input = await terminalInput(app.driver, paneId);
    await input.sendKeys(`stty raw -echo; printf 'RE''ADY'; head -c 1 | od -An -tx1 > ${written}; stty sane\n`);
    await waitForScreen(app.driver, paneId, "the byte reader", (text) => /(^|[^'])READY/m.test(text));

    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    assert.equal(await app.driver.executeScript("return document.activeElement.hasAttribute('data-settings-dialog')"), true);
    await press(app.driver, Key.ESCAPE);
    await waitForNoDialog(app.driver);
    assert.equal(
      await app.driver.executeScript("return document.activeElement.shadowRoot?.activeElement?.classList.contains('xterm-helper-textarea') ?? false"),
      true,
    );
    await app.driver.actions().sendKeys("x").perform();
    await waitFor(app.driver, "the byte written down", () => existsSync(written) && readFileSync(written, "utf8").trim() !== "");
    assert.equal(readFileSync(written, "utf8").trim(), "78");
  });

  it("starts the chosen shell in new panes and leaves running ones as they are", async () => {
    const firstPane = await state(app.driver, "s.activeTab().activePaneId");
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    await openSection(app.driver, "shell");
    const options = await app.driver.executeScript(
      `return [...document.querySelectorAll('select[aria-label="Default shell"] option')].map((o) => [o.value, o.textContent])`,
    );
    assert.deepEqual(options, [
      ["bash", "bash"],
      ["zsh", "zsh"],
    ]);
    await (await find(app.driver, 'select[aria-label="Default shell"] option[value="zsh"]')).click();
    await waitFor(app.driver, "the shell setting", async () => (await state(app.driver, "s.shell")) === "zsh");
    assert.equal((await savedSettings(app.driver)).shell, "zsh");
    await press(app.driver, Key.ESCAPE);
    await waitForNoDialog(app.driver);

    await press(app.driver, Key.CONTROL, Key.SHIFT, "d");
    await waitFor(app.driver, "the second pane", async () => (await state(app.driver, "s.activeTab().panes.length")) === 2);
    const secondPane = await state(app.driver, "s.activeTab().panes[1].id");
    await waitForScreen(app.driver, secondPane, "zsh's prompt", (text) => /\S/.test(text));
    await sleep(1000);
    for (const [paneId, program] of [
      [secondPane, "/bin/zsh"],
      [firstPane, "/bin/bash"],
    ]) {
      await (await terminalInput(app.driver, paneId)).sendKeys("echo $0\n");
      await waitForScreen(app.driver, paneId, `${program} from echo $0`, (text) =>
        new RegExp(`^-?${program}$`, "m").test(text),
      );
    }
  });

  it("switches the workspace's notifications and checkpoint restore, and keeps them over a restart", async () => {
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    await openSection(app.driver, "workspace");
    const toggles = {
      "Notify me when an agent needs input or finishes": "notifications",
      "Play a sound with the notification": "notifySound",
      "Checkpoint restore": "checkpointRestore",
    };
    const before = await state(app.driver, "[s.notifications, s.notifySound, s.checkpointRestore]");
    assert.deepEqual(before, [true, true, false]);
    for (const label of Object.keys(toggles)) {
      await (await find(app.driver, `[role=switch][aria-label="${label}"]`)).click();
    }
    const flipped = before.map((on) => !on);
    await waitFor(app.driver, "the switched settings", async () =>
      JSON.stringify(await state(app.driver, "[s.notifications, s.notifySound, s.checkpointRestore]")) === JSON.stringify(flipped),
    );

    await app.stop();
    app = await launch({ profile });
    assert.deepEqual(await state(app.driver, "[s.notifications, s.notifySound, s.checkpointRestore]"), flipped);
    await app.driver.executeScript("document.activeElement && document.activeElement.blur()");
    await press(app.driver, Key.CONTROL, ",");
    await waitForDialog(app.driver);
    await openSection(app.driver, "workspace");
    for (const [label, member] of Object.entries(toggles)) {
      const shown = await (await find(app.driver, `[role=switch][aria-label="${label}"]`)).getAttribute("aria-checked");
      assert.equal(shown, String(await state(app.driver, `s.${member}`)), label);
    }
    // The other settings changed above came back too.
    assert.deepEqual(await state(app.driver, "[s.fontSize, s.tabSize, s.shell]"), [32, 2.5, "zsh"]);
  });
});
