// A terminal's looks in the window: the ground under it is the theme's surface over the page in a
// light and a dark theme, and zooming the page in refits it, so a full row is drawn whole.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import {
  launch,
  makeProfile,
  paneById,
  terminalPart,
  visibleWindowOf,
  workspaceState as state,
} from "./harness.mjs";
import { DESKTOP, LAPTOP, openOnePaneAtLaptopSize, promptsDrawn, showLayout } from "./paneGrid.mjs";
import { eventually, screenRgb, windowGeometry } from "./userRun.mjs";

// A screen pixel's colour, [r, g, b], at a point of the page (the window has no frame of its own,
// so page and window coordinates are the same at zoom 1).
const pixel = (shot, origin, x, y) => {
  const i = ((origin.y + Math.round(y)) * shot.width + origin.x + Math.round(x)) * 3;
  return [shot.data[i], shot.data[i + 1], shot.data[i + 2]];
};
const hexRgb = (hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
const near = (a, b, tolerance) => a.every((channel, i) => Math.abs(channel - b[i]) <= tolerance);

describe("a terminal in the window", { timeout: 900000 }, () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "project");
  mkdirSync(folder, { recursive: true });

  before(async () => {
    app = await launch({ profile });
    await openOnePaneAtLaptopSize(app.driver, folder);
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  // The terminal's ground in a light and a dark theme, below the terminal's last row (the part of
  // a row's height that the rows leave at the bottom of the pane, else the empty last row): the
  // theme's surface at 60 % over what the pane shows under the terminal, which the pane's footer
  // shows at the same column (the pane's own surface at 60 % over the window's background).
  for (const theme of [
    { name: "Paper", surface: "#ffffff", bg: "#f5f5f0" },
    { name: "Dracula", surface: "#282a36", bg: "#21222c" },
  ]) {
    it(`draws the ${theme.name} theme's surface under an empty terminal row`, async () => {
      const driver = app.driver;
      await driver.manage().window().setRect({ ...LAPTOP, x: 0, y: 0 });
      await driver.executeScript(`window.__korvelTest.workspace.getState().setTheme(arguments[0])`, theme.name);
      await showLayout(driver, "single");
      await promptsDrawn(driver);
      const paneId = await state(driver, "s.activeTab().panes[0].id");
      const spot = await driver.executeScript(
        `const terminal = ${terminalPart(paneById("arguments[0]"), ".xterm")};
         const rows = ${terminalPart(paneById("arguments[0]"), ".xterm-rows")};
         const footer = document.querySelector('[data-pane-chrome="' + arguments[0] + '"] footer');
         const t = terminal.getBoundingClientRect(), f = footer.getBoundingClientRect();
         const text = [...rows.children].map((row) => row.textContent.trim());
         const filled = text.reduce((last, row, index) => (row ? index : last), -1);
         const lastRow = rows.children[rows.children.length - 1].getBoundingClientRect();
         const below = t.bottom - lastRow.bottom >= 2 ? (lastRow.bottom + t.bottom) / 2 : (lastRow.top + lastRow.bottom) / 2;
         return { x: t.right - 60, y: below, footerY: (f.top + f.bottom) / 2 + 2, band: t.bottom - lastRow.bottom,
                  lastRowBottom: rows.children[filled].getBoundingClientRect().bottom };`,
        paneId,
      );
      assert.ok(spot.y > spot.lastRowBottom + 20, `the spot ${JSON.stringify(spot)} lies below the terminal's last written row`);
      const origin = await windowGeometry(await visibleWindowOf(app.hostPid()));
      const surface = hexRgb(theme.surface);
      const pane = surface.map((channel, i) => 0.6 * channel + 0.4 * hexRgb(theme.bg)[i]);
      // The screen shows the theme once the pane's footer has its colour; the terminal follows the
      // theme in its own time.
      const blend = (below) => surface.map((channel, i) => Math.round(0.6 * channel + 0.4 * below[i]));
      let under, ground;
      await eventually(async () => {
        const shot = await screenRgb();
        under = pixel(shot, origin, spot.x, spot.footerY);
        ground = pixel(shot, origin, spot.x, spot.y);
        return near(under, pane, 3) && near(ground, blend(under), 1);
      }, 10000, 250);
      assert.ok(near(under, pane, 3), `the pane under the terminal ${JSON.stringify(under)} shows ${theme.name}'s surface over its background`);
      const expected = blend(under);
      const seen = `the terminal's ground ${JSON.stringify(ground)}, the pane under it ${JSON.stringify(under)}`;
      assert.ok(!near(ground, [0, 0, 0], 2), `${seen} is not black`);
      assert.ok(!near(ground, [153, 153, 153], 2), `${seen} is not the theme's surface over black`);
      assert.ok(near(ground, expected, 1), `${seen}: ${theme.name}'s surface ${theme.surface} at 60 % over the pane gives ${JSON.stringify(expected)}`);
    });
  }

  // A wide terminal, where a measure of the characters made before the zoom adds up along a row
  // to more than a cell: the whole window's width with the side panels hidden.
  it("refits the terminals to the zoomed layout: a row's last visible character is the row's last", async () => {
    const driver = app.driver;
    await driver.manage().window().setRect({ ...DESKTOP, x: 0, y: 0 });
    await showLayout(driver, "single");
    await driver.findElement(By.css("button[aria-label='Collapse rail']")).click();
    await driver.findElement(By.css("button[aria-label='Toggle file browser']")).click();
    await promptsDrawn(driver);
    const paneId = await state(driver, "s.activeTab().panes[0].id");
    await driver.executeScript("document.activeElement && document.activeElement.blur()");
    for (let step = 0; step < 3; step++) await driver.actions().keyDown(Key.CONTROL).sendKeys("=").keyUp(Key.CONTROL).perform();
    assert.equal(await driver.executeScript("return document.documentElement.style.zoom"), "1.3");
    await driver.executeScript(`window.__korvelTerminalTest.sendPaneInput(arguments[0], "clear; seq -s ' ' 1 200\\r")`, paneId);
    // Each row of the terminal as it is drawn: its text (the terminal's buffer row), and the last
    // character whose box lies inside the part of the pane the terminal draws in (its screen
    // element, within the pane's terminal element).
    const rows = () =>
      driver.executeScript(
        `const inner = ${paneById("arguments[0]")}.querySelector(".qx-terminal-inner");
         const screen = inner.shadowRoot.querySelector(".xterm-screen");
         const edge = Math.min(inner.getBoundingClientRect().right, screen.getBoundingClientRect().right);
         const range = document.createRange();
         return [...inner.shadowRoot.querySelector(".xterm-rows").children].map((row) => {
           let visible = "";
           const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
           for (let node = walker.nextNode(); node; node = walker.nextNode())
             for (let i = 0; i < node.data.length; i++) {
               range.setStart(node, i);
               range.setEnd(node, i + 1);
               if (range.getBoundingClientRect().right <= edge + 0.5 && node.data[i].trim()) visible = node.data[i];
             }
           const text = row.textContent.replace(/\\u00a0/g, " ").trimEnd();
           return { text, last: text.slice(-1), visible };
         });`,
        paneId,
      );
    // Rows of numbers alone: the typed command line ends in 200 too, and its echo shows first.
    const numberRows = async () => (await rows()).filter((row) => /^[\d ]+$/.test(row.text) && row.text.includes(" "));
    assert.ok(
      await eventually(async () => (await numberRows()).some((row) => /\b200$/.test(row.text)), 20000),
      "the shell printed the numbers up to 200",
    );
    const numbers = await numberRows();
    assert.ok(numbers.length >= 2, `the numbers fill rows: ${JSON.stringify(numbers)}`);
    for (const row of numbers)
      assert.equal(row.visible, row.last, `the row "${row.text}" is drawn whole: its last visible character is "${row.visible}"`);
    await driver.actions().keyDown(Key.CONTROL).sendKeys("0").keyUp(Key.CONTROL).perform();
  });
});
