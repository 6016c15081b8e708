import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, realpathSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import {
  countOf,
  answerDialog,
  ARTIFACTS,
  invoke,
  launch,
  makeProfile,
  screenshot,
  sleep,
  terminalPart,
  visibleWindowOf,
  workspaceState as state,
  press,
  waitFor as waitForCondition,
} from "./harness.mjs";
import { coloursIn, screenRgb, windowGeometry } from "./userRun.mjs";

const run = promisify(execFile);

const waitFor = (driver, what, condition, ms = 10000) => waitForCondition(driver, what, condition, ms);

async function find(driver, css, ms = 10000) {
  return driver.wait(async () => (await driver.findElements(By.css(css)))[0], ms, `no element ${css}`);
}

// Records every question the page asks through confirm(), then lets the native dialog answer.
async function recordQuestions(driver) {
  await driver.executeScript(`
    if (!window.__asked) {
      window.__asked = [];
      const original = window.confirm.bind(window);
      window.confirm = (message) => { window.__asked.push(message); return original(message); };
    }`);
}
// Leaves the focus on the page's body, as after a click on empty space.
const blur = (driver) => driver.executeScript("document.activeElement && document.activeElement.blur()");

// The chromes of the visible tab's panes (hidden tabs stay mounted).
const visiblePanes = (driver) =>
  driver.executeScript(`const id = window.__korvelTest.workspace.getState().activeTabId;
    return document.querySelectorAll('[data-pane-grid="' + id + '"] [data-pane-chrome]').length;`);

const questions = (driver) => driver.executeScript("return window.__asked || []");

describe("the frame on a fresh profile", () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "project-one");
  mkdirSync(folder, { recursive: true });

  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("shows the home view with the title bar", async () => {
    const home = await find(app.driver, "[data-view=home]");
    await waitFor(app.driver, "the home view's text", async () => /Open a folder/.test(await home.getText()));
    assert.equal(await (await find(app.driver, "[data-testid=product-word]")).getText(), "Korvel");
    assert.equal((await countOf(app.driver, "[data-view=workspace]")), 0);
  });

  // Without a GPU render node every frame composites on the processor, and the page's art moves
  // at fewer frames a second: the host must say so before the page's scripts run.
  it("is told whether its window is composited in software", async () => {
    const gpu = existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
    const software = !gpu || !["", "0", undefined].includes(process.env.LIBGL_ALWAYS_SOFTWARE);
    assert.equal(await app.driver.executeScript("return window.__KORVEL_SOFTWARE_COMPOSITING__"), software);
  });

  it("opens a one-pane workspace when the host names a folder", async () => {
    // The host's own event, emitted the way the launch handling emits it.
    assert.equal((await invoke(app.driver, "plugin:event|emit", { event: "korvel://open-folder", payload: folder })).ok, true);
    await find(app.driver, "[data-pane-chrome]");
    assert.deepEqual(await state(app.driver, "[s.view, s.tabs.length, s.activeTab().layoutId, s.activeTab().panes.length, s.activeTab().panes[0].cwd, s.activeTab().title]"), [
      "workspace", 1, "single", 1, folder, "project-one",
    ]);
    // An empty payload does nothing.
    await invoke(app.driver, "plugin:event|emit", { event: "korvel://open-folder", payload: "" });
    await sleep(200);
    assert.equal(await state(app.driver, "s.tabs.length"), 1);
  });

  it("opens a new tab, splits, cycles and closes panes and switches tabs by keyboard", async () => {
    await blur(app.driver);
    await press(app.driver, Key.CONTROL, "t");
    await waitFor(app.driver, "the home view of the new tab", () => state(app.driver, "s.view === 'home' && s.tabs.length === 2"));
    await (await find(app.driver, `[data-recent-folder="${folder}"]`)).click();
    await waitFor(app.driver, "the second workspace", () => state(app.driver, "s.view === 'workspace' && s.activeTabId === s.tabs[1].id"));

    await press(app.driver, Key.CONTROL, Key.SHIFT, "d");
    await waitFor(app.driver, "the split", () => state(app.driver, "s.activeTab().layoutId === 'split' && s.activeTab().panes.length === 2"));
    // The new, last pane is active; Ctrl+Tab wraps to the first, Ctrl+Shift+Tab back to the last.
    const ids = await state(app.driver, "s.activeTab().panes.map((p) => p.id)");
    assert.equal(await state(app.driver, "s.activeTab().activePaneId"), ids[1]);
    await press(app.driver, Key.CONTROL, Key.TAB);
    assert.equal(await state(app.driver, "s.activeTab().activePaneId"), ids[0]);
    await press(app.driver, Key.CONTROL, Key.SHIFT, Key.TAB);
    assert.equal(await state(app.driver, "s.activeTab().activePaneId"), ids[1]);

    await press(app.driver, Key.CONTROL, Key.SHIFT, "w");
    await waitFor(app.driver, "the closed pane", () => state(app.driver, "s.activeTab().panes.length === 1"));
    assert.equal(await state(app.driver, "s.activeTab().layoutId"), "single");

    await press(app.driver, Key.CONTROL, "1");
    await waitFor(app.driver, "the first tab", () => state(app.driver, "s.activeTabId === s.tabs[0].id"));
    await press(app.driver, Key.CONTROL, "2");
    await waitFor(app.driver, "the second tab", () => state(app.driver, "s.activeTabId === s.tabs[1].id"));
  });

  it("keeps the shortcuts it acts on away from a focused terminal input", async () => {
    // The terminal emulator's hidden input field, in the shadow root of a terminal element as a
    // pane has it: it must not see Ctrl+4 or Ctrl+W.
    await app.driver.executeScript(`
      const pane = document.querySelector('[data-pane-grid="' + window.__korvelTest.workspace.getState().activeTabId + '"] [data-pane-chrome]');
      const terminal = document.createElement("div");
      terminal.className = "qx-terminal-inner";
      terminal.id = "e2e-terminal";
      const area = document.createElement("textarea");
      area.className = "xterm-helper-textarea";
      area.id = "e2e-terminal-input";
      window.__terminalKeys = [];
      area.addEventListener("keydown", (e) => {
        if (!["Control", "Shift", "Alt", "Meta"].includes(e.key)) window.__terminalKeys.push((e.ctrlKey ? "C-" : "") + e.key);
      });
      terminal.attachShadow({ mode: "open" }).appendChild(area);
      pane.appendChild(terminal);
      area.focus();`);
    await press(app.driver, Key.CONTROL, "1");
    await waitFor(app.driver, "the first tab", () => state(app.driver, "s.activeTabId === s.tabs[0].id"));
    await app.driver.executeScript("document.getElementById('e2e-terminal').shadowRoot.getElementById('e2e-terminal-input').focus()");
    await press(app.driver, Key.CONTROL, "w");
    await waitFor(app.driver, "the closed tab", () => state(app.driver, "s.tabs.length === 1"));
    assert.deepEqual(await app.driver.executeScript("return window.__terminalKeys"), []);
    // Keys the application does not act on still reach it.
    await app.driver.executeScript("document.getElementById('e2e-terminal').shadowRoot.getElementById('e2e-terminal-input').focus()");
    await press(app.driver, Key.CONTROL, "c");
    await waitFor(app.driver, "the key in the terminal's input", async () => (await app.driver.executeScript("return window.__terminalKeys")).length > 0);
    assert.deepEqual(await app.driver.executeScript("return window.__terminalKeys"), ["C-c"]);
    await app.driver.executeScript("document.getElementById('e2e-terminal').remove()");
  });

  it("does nothing for tab shortcuts inside a text field", async () => {
    await app.driver.executeScript(`
      const input = document.createElement("input");
      input.id = "e2e-field";
      document.body.appendChild(input);
      input.focus();`);
    await press(app.driver, Key.CONTROL, "t");
    await sleep(200);
    assert.equal(await state(app.driver, "s.tabs.length"), 1);
    await app.driver.executeScript("document.getElementById('e2e-field').remove()");
  });

  it("zooms in to the limit and back", async () => {
    await blur(app.driver);
    for (let i = 0; i < 15; i++) await press(app.driver, Key.CONTROL, "=");
    const read = () => app.driver.executeScript("return [localStorage.getItem('korvel.zoom'), document.documentElement.style.zoom]");
    assert.deepEqual(await read(), ["2", "2"]);
    await press(app.driver, Key.CONTROL, "-");
    assert.deepEqual(await read(), ["1.9", "1.9"]);
    await press(app.driver, Key.CONTROL, "0");
    assert.deepEqual(await read(), ["1", "1"]);
  });

  it("asks before a layout change closes an agent", async () => {
    await recordQuestions(app.driver);
    await app.driver.executeScript(`window.__korvelTest.workspace.getState().launchWorkspace({
      layoutId: "quad", folder: arguments[0], mode: "space",
      agents: [{ name: "", cliCommand: "" }, { name: "", cliCommand: "" }, { name: "", cliCommand: "" }, { name: "Coder", cliCommand: "coder --go" }] })`, folder);
    await waitFor(app.driver, "the quad", async () => (await visiblePanes(app.driver)) === 4);

    await (await find(app.driver, "[title='Change layout']")).click();
    await (await find(app.driver, "[data-layout-option=split]")).click();
    await answerDialog("Korvel", "Escape");
    await sleep(300);
    assert.equal(await state(app.driver, "s.activeTab().layoutId"), "quad");
    assert.equal((await countOf(app.driver, "[data-layout-option]")), 9, "the picker stays open");

    await (await find(app.driver, "[data-layout-option=split]")).click();
    await answerDialog("Korvel", "Return");
    await waitFor(app.driver, "the split", () => state(app.driver, "s.activeTab().layoutId === 'split'"));
    assert.deepEqual(await questions(app.driver), [
      "This layout has fewer panes. 1 agent would be closed and its output discarded. Continue?",
      "This layout has fewer panes. 1 agent would be closed and its output discarded. Continue?",
    ]);
    // Growing asks nothing.
    await (await find(app.driver, "[title='Change layout']")).click();
    await (await find(app.driver, "[data-layout-option=quad]")).click();
    await waitFor(app.driver, "the quad again", () => state(app.driver, "s.activeTab().layoutId === 'quad'"));
    assert.equal((await questions(app.driver)).length, 2);
  });

  it("draws a workspace of four panes", async () => {
    await waitFor(app.driver, "four panes", async () => (await visiblePanes(app.driver)) === 4);
    // Each pane's terminal shows its shell's prompt.
    const panes = await app.driver.wait(async () => {
      const found = await app.driver.executeScript(`
        const id = window.__korvelTest.workspace.getState().activeTabId;
        return [...document.querySelectorAll('[data-pane-grid="' + id + '"] [data-pane-chrome]')].map((pane) => {
          const r = pane.getBoundingClientRect();
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, text: ${terminalPart("pane", ".xterm-rows")}?.textContent ?? "" };
        });`);
      return found.every((pane) => pane.text.includes(path.basename(folder))) ? found : null;
    }, 20000, "a prompt in every pane");
    // Two by two, each a real area of its own.
    const rows = [...new Set(panes.map((p) => Math.round(p.top)))];
    const columns = [...new Set(panes.map((p) => Math.round(p.left)))];
    assert.equal(rows.length, 2, JSON.stringify(panes));
    assert.equal(columns.length, 2, JSON.stringify(panes));
    for (const pane of panes) assert.ok(pane.right - pane.left > 150 && pane.bottom - pane.top > 150, JSON.stringify(pane));

    // On the screen: inside each pane's box the shell's prompt is drawn in the theme's light text,
    // and the space between the panes is not.
    await sleep(300);
    const windowId = await visibleWindowOf(app.hostPid());
    const origin = await windowGeometry(windowId);
    const shot = await screenRgb();
    const lightShare = (box) =>
      coloursIn(shot, { x: origin.x + Math.round(box.left), y: origin.y + Math.round(box.top), width: Math.round(box.right - box.left), height: Math.round(box.bottom - box.top) })
        .filter(({ hex }) => [1, 3, 5].every((at) => parseInt(hex.slice(at, at + 2), 16) > 0xb0))
        .reduce((sum, c) => sum + c.share, 0);
    for (const pane of panes) assert.ok(lightShare(pane) > 0.002, `the prompt is drawn in the pane at ${pane.left},${pane.top}`);
    const [a, b] = [...panes].sort((p, q) => p.left - q.left || p.top - q.top);
    const gap = { left: a.right + 1, right: Math.max(a.right + 2, panes.find((p) => p.left > a.left).left - 1), top: a.top, bottom: a.bottom };
    assert.ok(b && lightShare(gap) === 0, "nothing light between the panes");
    await screenshot(path.join(ARTIFACTS, "workspace-quad.png"));
  });

  it("opens and collapses the rail", async () => {
    const rail = () => app.driver.findElements(By.css("aside[aria-label='Right rail']"));
    assert.equal((await rail()).length, 1);
    await (await find(app.driver, "button[aria-label='Collapse rail']")).click();
    assert.equal((await rail()).length, 0);
    await (await find(app.driver, "button[aria-label='Show rail']")).click();
    assert.equal((await rail()).length, 1);
    await (await find(app.driver, "button[aria-label='Editor']")).click();
    assert.equal(await (await find(app.driver, "aside[aria-label='Right rail']")).getAttribute("data-rail-panel"), "editor");
    // The current panel's button collapses the rail.
    await (await find(app.driver, "button[aria-label='Editor']")).click();
    assert.equal((await rail()).length, 0);
    await (await find(app.driver, "button[aria-label='Show rail']")).click();
    assert.equal(await (await find(app.driver, "aside[aria-label='Right rail']")).getAttribute("data-rail-panel"), "editor");
  });

  it("asks before closing with unsaved changes: no keeps the window, yes closes it", async () => {
    await recordQuestions(app.driver);
    await app.driver.executeScript(`window.__asked.length = 0;
      const tab = (path) => ({ path, name: path.split("/").pop(), language: "plaintext", content: "new", savedContent: "old", readError: false });
      window.__korvelTest.editor.setState({ tabs: [tab("/w/src/main.ts"), tab("/w/notes.md")], activePath: "/w/notes.md" });`);
    await (await find(app.driver, "button[aria-label=Close]")).click();
    await answerDialog("Korvel", "Escape");
    await sleep(400);
    assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" });
    assert.deepEqual(await questions(app.driver), ["Unsaved changes in main.ts, notes.md. Close without saving?"]);

    await (await find(app.driver, "button[aria-label=Close]")).click();
    await answerDialog("Korvel", "Return");
    // The window goes away: the session can no longer reach the page.
    await waitFor(
      app.driver,
      "the window to close",
      async () => {
        try {
          await app.driver.executeScript("return 1");
          return false;
        } catch {
          return true;
        }
      },
      15000,
    );
  });
});

describe("a folder named on the command line", () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "from-args");
  mkdirSync(folder, { recursive: true });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("becomes a one-pane workspace", async () => {
    app = await launch({ profile, args: [folder] });
    await find(app.driver, "[data-pane-chrome]", 15000);
    assert.deepEqual(await state(app.driver, "[s.view, s.tabs.length, s.activeTab().panes.length, s.activeTab().panes[0].cwd]"), [
      "workspace", 1, 1, realpathSync(folder),
    ]);
  });
});
