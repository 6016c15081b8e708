// The window at a laptop's size (1280 x 800) and a desktop's (1920 x 1080), with the panels at
// their default widths: every layout's panes lie in the window and the grid never scrolls
// sideways, and a pane's title reads whole at Quad and Eight. Screenshots of Quad, Eight and
// Sixteen at both sizes go to artifacts/window-sizes/.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { ARTIFACTS, launch, makeProfile, screenshot } from "./harness.mjs";
import { eventually } from "./userRun.mjs";
import { DESKTOP, LAPTOP, LAYOUTS, openOnePaneAtLaptopSize, promptsDrawn, showLayout } from "./paneGrid.mjs";

const COLUMNS = { single: 1, split: 2, quad: 2, six: 3, eight: 4, ten: 5, twelve: 4, fourteen: 7, sixteen: 4 };
// The least height of a grid row; rows that do not fit scroll downwards inside the grid.
const ROW_MIN = 230;
const GAP = 8;
const SHOTS = path.join(ARTIFACTS, "window-sizes");

// The visible tab's grid and panes as the page lays them out: the grid's box and its scroll and
// client sizes, and for each pane its box and its title's text, scroll width and client width.
const layoutNow = (driver) =>
  driver.executeScript(`
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const cells = document.querySelector('[data-pane-grid="' + window.__korvelTest.workspace.getState().activeTabId + '"] [data-pane-cells]');
    return {
      window: { width: innerWidth, height: innerHeight },
      grid: { ...box(cells), scrollWidth: cells.scrollWidth, clientWidth: cells.clientWidth, scrollHeight: cells.scrollHeight, clientHeight: cells.clientHeight },
      panes: [...cells.querySelectorAll("[data-pane-chrome]")].map((pane) => {
        const title = pane.querySelector("[data-pane-title] .truncate");
        return { id: pane.getAttribute("data-pane-chrome"), box: box(pane),
                 title: { text: title.textContent, scrollWidth: title.scrollWidth, clientWidth: title.clientWidth } };
      }),
    };`);

const inWindow = (box, view) => box.left >= -0.5 && box.top >= -0.5 && box.right <= view.width + 0.5 && box.bottom <= view.height + 0.5;

// The layout's rows at their least height fit the grid's height, so no pane needs the grid's
// downward scroll.
const rowsFit = (layout, grid) => {
  const rows = Math.ceil(LAYOUTS[layout] / COLUMNS[layout]);
  return rows * ROW_MIN + (rows - 1) * GAP <= grid.clientHeight;
};

function checkFits(layout, size, seen) {
  const where = `"${layout}" at ${size.width} x ${size.height}`;
  assert.deepEqual(seen.window, size, "the page fills the window");
  assert.ok(seen.grid.scrollWidth <= seen.grid.clientWidth, `${where}: the grid scrolls sideways (${seen.grid.scrollWidth} > ${seen.grid.clientWidth})`);
  assert.ok(inWindow(seen.grid, size), `${where}: the grid ${JSON.stringify(seen.grid)} lies in the window`);
  if (rowsFit(layout, seen.grid)) {
    assert.ok(seen.grid.scrollHeight <= seen.grid.clientHeight, `${where}: the grid scrolls downwards though its rows fit`);
    for (const [index, pane] of seen.panes.entries())
      assert.ok(inWindow(pane.box, size), `${where}: pane ${index + 1} ${JSON.stringify(pane.box)} lies in the window`);
  } else {
    // More rows than the window holds at their least height: every pane is in the window's width
    // and as tall as that least height, and the rows below the first screen are the grid's to
    // scroll down to.
    for (const [index, pane] of seen.panes.entries()) {
      assert.ok(pane.box.left >= -0.5 && pane.box.right <= size.width + 0.5, `${where}: pane ${index + 1} ${JSON.stringify(pane.box)} lies in the window's width`);
      assert.ok(Math.abs(pane.box.bottom - pane.box.top - ROW_MIN) <= 1, `${where}: pane ${index + 1} is ${ROW_MIN} px high`);
    }
    assert.ok(seen.panes[0] && inWindow(seen.panes[0].box, size), `${where}: the first row lies in the window`);
  }
}

function checkTitlesWhole(layout, size, seen) {
  for (const [index, pane] of seen.panes.entries()) {
    assert.equal(pane.title.text, "Terminal");
    assert.ok(
      pane.title.scrollWidth <= pane.title.clientWidth,
      `"${layout}" at ${size.width} x ${size.height}: pane ${index + 1} cuts its title (${pane.title.scrollWidth} > ${pane.title.clientWidth})`,
    );
  }
}

describe("the window at a laptop's and a desktop's size", { timeout: 900000 }, () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "project");
  mkdirSync(folder, { recursive: true });
  mkdirSync(SHOTS, { recursive: true });

  before(async () => {
    app = await launch({ profile });
    await openOnePaneAtLaptopSize(app.driver, folder);
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  for (const size of [LAPTOP, DESKTOP]) {
    it(`keeps every layout's panes in a ${size.width} x ${size.height} window without a sideways scroll`, async () => {
      const driver = app.driver;
      await driver.manage().window().setRect({ ...size, x: 0, y: 0 });
      assert.ok(
        await eventually(async () => {
          const seen = await layoutNow(driver);
          return seen.window.width === size.width && seen.window.height === size.height;
        }, 10000),
        `the window is ${size.width} x ${size.height}`,
      );
      for (const layout of Object.keys(LAYOUTS)) {
        await showLayout(driver, layout);
        checkFits(layout, size, await layoutNow(driver));
        const readable = size === LAPTOP ? "quad" : "eight";
        if (layout === readable) checkTitlesWhole(layout, size, await layoutNow(driver));
        if (["quad", "eight", "sixteen"].includes(layout)) {
          await promptsDrawn(driver);
          await screenshot(path.join(SHOTS, `${size.width}x${size.height}-${layout}.png`));
        }
      }
    });
  }

  // The pill and the panel it shows under the pointer, as the screen has them.
  const widgetBoxes = (driver) =>
    driver.executeScript(`
      const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
      const widget = document.querySelector("[data-testid='voice-widget']");
      const panel = widget.querySelector("[data-testid='voice-panel']");
      return { widget: box(widget), panel: box(panel), panelShown: getComputedStyle(panel).opacity === "1" };`);

  it("keeps the dictation widget and its panel in a 1280 x 800 window, dragged to each corner", async () => {
    const driver = app.driver;
    await driver.manage().window().setRect({ ...LAPTOP, x: 0, y: 0 });
    const { By } = await import("selenium-webdriver");
    for (const [name, corner] of [
      ["bottom right", { x: LAPTOP.width - 2, y: LAPTOP.height - 2 }],
      ["top left", { x: 1, y: 1 }],
      ["top right", { x: LAPTOP.width - 2, y: 1 }],
    ]) {
      const grip = await driver.findElement(By.css("[data-testid='voice-widget'] [title='Drag to move']"));
      await driver.actions().move({ origin: grip }).press().move(corner).release().perform();
      await driver.actions().move({ origin: await driver.findElement(By.css("[data-testid='voice-widget'] button")) }).perform();
      assert.ok(await eventually(async () => (await widgetBoxes(driver)).panelShown, 5000), `${name}: the panel shows`);
      const seen = await widgetBoxes(driver);
      assert.ok(inWindow(seen.widget, LAPTOP), `${name}: the widget ${JSON.stringify(seen.widget)} lies in the window`);
      assert.ok(inWindow(seen.panel, LAPTOP), `${name}: its panel ${JSON.stringify(seen.panel)} lies in the window`);
      if (name === "bottom right") await screenshot(path.join(SHOTS, "1280x800-voice-widget-corner.png"));
      await driver.actions().move({ x: 640, y: 400 }).perform();
    }
  });
});
