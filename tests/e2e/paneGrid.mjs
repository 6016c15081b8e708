// The visible tab's pane grid, for the tests that lay it out at a window's size: the layouts and
// how many panes each draws, and waits until a layout's panes and their prompts are drawn.

import assert from "node:assert/strict";
import { setUpMs, terminalPart } from "./harness.mjs";
import { eventually } from "./userRun.mjs";

export const LAPTOP = { width: 1280, height: 800 };
export const DESKTOP = { width: 1920, height: 1080 };
export const LAYOUTS = { single: 1, split: 2, quad: 4, six: 6, eight: 8, ten: 10, twelve: 12, fourteen: 14, sixteen: 16 };

// The number of panes the visible tab draws.
export const panesDrawn = (driver) =>
  driver.executeScript(
    `return document.querySelectorAll('[data-pane-grid="' + window.__korvelTest.workspace.getState().activeTabId + '"] [data-pane-chrome]').length`,
  );

export async function showLayout(driver, layout) {
  await driver.executeScript(`window.__korvelTest.workspace.getState().setLayout(arguments[0])`, layout);
  assert.ok(
    await eventually(async () => (await panesDrawn(driver)) === LAYOUTS[layout], setUpMs(20000)),
    `the ${LAYOUTS[layout]} panes of "${layout}" are drawn`,
  );
}

// A one-pane workspace on `folder` in a window of a laptop's size.
export async function openOnePaneAtLaptopSize(driver, folder) {
  await driver.manage().window().setRect({ ...LAPTOP, x: 0, y: 0 });
  await driver.executeScript(
    `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "single", folder: arguments[0], mode: "space" })`,
    folder,
  );
  assert.ok(await eventually(async () => (await panesDrawn(driver)) === 1, setUpMs(20000)), "a one-pane workspace");
}

// Every pane's terminal shows its prompt; answers whether they all did in time (a slow shell
// only makes a duller screenshot, so callers that need the prompts assert on it).
export const promptsDrawn = (driver) =>
  eventually(
    () =>
      driver.executeScript(`return [...document.querySelectorAll('[data-pane-grid="' + window.__korvelTest.workspace.getState().activeTabId + '"] [data-pane-id]')]
        .every((pane) => (${terminalPart("pane", ".xterm-rows")}?.textContent ?? "").trim() !== "")`),
    setUpMs(20000),
    250,
  );
