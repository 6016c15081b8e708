// The pane grid in the smallest window the application allows: every pane header keeps its
// controls inside its pane at every layout, and they work (a narrow pane's kind switch and Split
// from its menu); the theme popover shows whole names; a layout tile, a theme and a rail button take the first click of a user even while
// a tooltip shows over them.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { countOf, launch, makeProfile, sleep, visibleWindowOf, workspaceState as state } from "./harness.mjs";
import { eventually, windowGeometry } from "./userRun.mjs";

const run = promisify(execFile);
const SMALLEST = { width: 900, height: 600 };
const LAYOUTS = ["single", "split", "quad", "six", "eight", "ten", "twelve", "fourteen", "sixteen"];
const PANE_COUNTS = { single: 1, split: 2, quad: 4, six: 6, eight: 8, ten: 10, twelve: 12, fourteen: 14, sixteen: 16 };
// Always in the header; Split too unless the pane is narrow enough to fold it into its menu.
const CONTROLS = ["Pane menu", "Close pane"];

// The visible tab's pane headers as drawn, nothing scrolled: for each pane its box, its header's
// box, its title (text, tooltip, whether cut with an ellipsis), whether the header folded its kind
// switch and Split into the menu, and each header control's box, whether it is the topmost
// element at its own centre (nothing covers it) and whether it is enabled.
const headers = (driver) =>
  driver.executeScript(`
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const grid = document.querySelector('[data-pane-grid="' + window.__korvelTest.workspace.getState().activeTabId + '"]');
    const cells = grid.querySelector("[data-pane-cells]").getBoundingClientRect();
    return [...grid.querySelectorAll("[data-pane-chrome]")].map((pane) => {
      const header = pane.querySelector("header");
      const title = header.querySelector(":scope > span");
      const label = title.querySelector(".truncate");
      const controls = {};
      for (const button of header.querySelectorAll("button")) {
        const b = box(button);
        const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        controls[button.getAttribute("aria-label")] = { ...b, reachable: hit !== null && button.contains(hit), enabled: !button.disabled };
      }
      return {
        id: pane.getAttribute("data-pane-chrome"),
        pane: box(pane),
        header: box(header),
        title: { text: label.textContent, tooltip: title.getAttribute("title"), ellipsis: getComputedStyle(label).textOverflow },
        folded: getComputedStyle(header.querySelector("[data-pane-folding]")).display === "none",
        // Within the grid's scrolled view; rows below it are the grid's to scroll to.
        shown: pane.getBoundingClientRect().top >= cells.top - 0.5 && pane.getBoundingClientRect().bottom <= cells.bottom + 0.5,
        window: innerWidth,
        controls,
      };
    });`);

const inside = (inner, outer) =>
  inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;

async function paneCount(driver) {
  return state(driver, "s.activeTab().panes.length");
}

// A real click on a pane's header control where it is drawn, through WebDriver's pointer (which
// refuses a covered element).
async function clickControl(driver, paneId, label) {
  await driver.findElement(By.css(`[data-pane-chrome="${paneId}"] header button[aria-label="${label}"]`)).click();
}

// A real click on an item of the pane's menu, opened from its header, once the menu has settled:
// it grows into place, and a click aimed while it still moves can land on the item beside.
async function clickMenuItem(driver, paneId, name) {
  await clickControl(driver, paneId, "Pane menu");
  await driver.wait(
    () => driver.executeScript(`const menu = document.querySelector("[role=menu]"); return menu !== null && menu.getAnimations().every((a) => a.playState === "finished");`),
    5000,
    "the pane menu settles",
  );
  const item = await driver.wait(async () => {
    for (const found of await driver.findElements(By.css("[role=menu] [role^=menuitem]")))
      if ((await found.getText()).trim() === name) return found;
    return null;
  }, 5000, `the pane menu shows the item "${name}"`);
  await item.click();
}

// The tooltip windows the host shows on the screen, each with its box in screen pixels: the
// engine's tooltips (an element's title) are windows of the toolkit, not part of the page.
async function tooltipWindows(hostPid) {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(hostPid)]).catch(() => ({ stdout: "" }));
  const found = [];
  for (const id of stdout.trim().split("\n").filter(Boolean)) {
    const { stdout: type } = await run("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"]).catch(() => ({ stdout: "" }));
    if (type.includes("_NET_WM_WINDOW_TYPE_TOOLTIP")) found.push({ id, ...(await windowGeometry(id)) });
  }
  return found;
}

async function boxOf(driver, css) {
  return driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    css,
  );
}

async function centreOf(driver, css) {
  return driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
    css,
  );
}

describe("the pane grid in a 900 x 600 window", { timeout: 900000 }, () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "a-project-folder-with-a-long-name");
  mkdirSync(folder, { recursive: true });

  before(async () => {
    app = await launch({ profile });
    await app.driver.manage().window().setRect({ ...SMALLEST, x: 0, y: 0 });
    await app.driver.executeScript(
      `window.__korvelTest.workspace.getState().launchWorkspace({ layoutId: "single", folder: arguments[0], mode: "space" })`,
      folder,
    );
    assert.ok(await eventually(async () => (await paneCount(app.driver)) === 1), "a one-pane workspace");
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  for (const layout of LAYOUTS) {
    it(`keeps every pane header's controls inside its pane, and working, at "${layout}"`, { timeout: 300000 }, async () => {
      const driver = app.driver;
      await driver.executeScript(`window.__korvelTest.workspace.getState().setLayout(arguments[0])`, layout);
      const count = PANE_COUNTS[layout];
      assert.ok(
        await eventually(async () => (await headers(driver)).length === count, 20000),
        `${count} pane headers are drawn`,
      );
      assert.deepEqual(await state(driver, "[window.innerWidth, window.innerHeight]"), [SMALLEST.width, SMALLEST.height]);

      const panes = await headers(driver);
      assert.ok(panes.some((pane) => pane.shown), `the grid shows panes at ${layout}`);
      for (const [index, pane] of panes.entries()) {
        const where = `pane ${index + 1} of ${count} at ${layout}`;
        for (const label of pane.folded ? CONTROLS : [...CONTROLS, "Split"]) {
          const control = pane.controls[label];
          assert.ok(control, `${where}: ${label} is in the header`);
          assert.ok(inside(control, pane.pane), `${where}: ${label} ${JSON.stringify(control)} lies inside the pane ${JSON.stringify(pane.pane)}`);
          assert.ok(inside(control, pane.header), `${where}: ${label} lies inside the header`);
          if (pane.shown) assert.ok(control.reachable, `${where}: nothing covers ${label}`);
        }
        assert.ok(pane.pane.left >= -0.5 && pane.pane.right <= pane.window + 0.5, `${where}: the pane lies in the window's width`);
        assert.equal(pane.title.tooltip, "Terminal", `${where}: the title's tooltip is the whole title`);
        assert.equal(pane.title.ellipsis, "ellipsis", `${where}: a title that does not fit is cut with an ellipsis`);
      }

      // The pane menu opens from every pane, and Escape closes it.
      for (const pane of panes) {
        await clickControl(driver, pane.id, "Pane menu");
        assert.ok(await eventually(async () => (await countOf(driver, "[role=menu]")) === 1, 5000), "the pane menu opens");
        await driver.actions().sendKeys("\uE00C").perform();
        assert.ok(await eventually(async () => (await countOf(driver, "[role=menu]")) === 0, 5000), "Escape closes it");
      }

      // A folded header's kind switch works from the menu: the pane shows its preview, then its
      // terminal again.
      const last = panes[panes.length - 1];
      if (last.folded) {
        await clickMenuItem(driver, last.id, "Browser preview");
        assert.ok(await eventually(() => state(driver, `s.activeTab().panes.at(-1).kind === "browser"`), 5000), "the menu shows the preview");
        await clickMenuItem(driver, last.id, "Terminal");
        assert.ok(await eventually(() => state(driver, `s.activeTab().panes.at(-1).kind === "terminal"`), 5000), "the menu shows the terminal");
      }

      // Split moves the tab to the next larger layout, filled; Close pane takes the pane away.
      let before = count;
      if (layout !== "sixteen") {
        const next = LAYOUTS[LAYOUTS.indexOf(layout) + 1];
        if (last.folded) await clickMenuItem(driver, last.id, "Split this pane");
        else await clickControl(driver, last.id, "Split");
        assert.ok(
          await eventually(async () => (await state(driver, "s.activeTab().layoutId")) === next && (await paneCount(driver)) === PANE_COUNTS[next]),
          `Split moves "${layout}" to "${next}"`,
        );
        before = PANE_COUNTS[next];
      } else if (last.folded) {
        await clickControl(driver, last.id, "Pane menu");
        // Read in the page: while the menu fades in, WebDriver reads its items' text as empty.
        const disabledItems = () =>
          driver.executeScript("return [...document.querySelectorAll('[role=menu] [role=menuitem]:disabled')].map((item) => item.textContent.trim())");
        assert.ok(await eventually(async () => (await disabledItems()).length > 0, 5000), "the pane menu opens");
        assert.deepEqual(await disabledItems(), ["Split this pane"], "the largest layout cannot split");
        await driver.actions().sendKeys("\uE00C").perform();
      } else {
        assert.equal(last.controls.Split.enabled, false, "the largest layout cannot split");
      }
      await clickControl(driver, last.id, "Close pane");
      assert.ok(
        await eventually(
          async () =>
            (await paneCount(driver)) === before - 1 &&
            !(await state(driver, `s.activeTab().panes.some((p) => p.id === ${JSON.stringify(last.id)})`)),
        ),
        `Close pane closes that pane at ${layout}`,
      );
    });
  }

  it("shows every theme's name whole in the theme popover", async () => {
    const driver = app.driver;
    await driver.findElement(By.css("button[aria-label='Theme']")).click();
    const names = await driver.wait(async () => {
      const found = await driver.executeScript(`return [...document.querySelectorAll("[data-theme-swatch]")].map((swatch) => {
        const name = [...swatch.querySelectorAll("span")].find((span) => span.textContent === swatch.getAttribute("data-theme-swatch"));
        const s = swatch.getBoundingClientRect(), n = name.getBoundingClientRect();
        return { theme: swatch.getAttribute("data-theme-swatch"), text: name.textContent, whole: name.scrollWidth <= name.clientWidth,
                 inside: n.left >= s.left && n.right <= s.right };
      })`);
      return found.length === 25 ? found : null;
    }, 5000);
    for (const name of names) {
      assert.equal(name.text, name.theme);
      assert.ok(name.whole && name.inside, `the name "${name.theme}" is shown whole: ${JSON.stringify(name)}`);
    }
    await driver.actions().sendKeys("\uE00C").perform();
  });

  it("applies a layout tile on the user's first click, after the picker's tooltip showed", async () => {
    const driver = app.driver;
    const windowId = await visibleWindowOf(app.hostPid());
    const origin = await windowGeometry(windowId);
    const pointer = async (x, y, ...then) =>
      run("xdotool", ["mousemove", String(origin.x + x), String(origin.y + y), ...then]);
    const layoutButton = "[title='Change layout']";
    // The tiles under the picker's button: the tooltip of the button opens over them.
    for (const tile of ["split", "single", "quad", "single"]) {
      const [bx, by] = await centreOf(driver, layoutButton);
      await pointer(bx, by);
      await sleep(1500);
      await pointer(bx, by, "click", "1");
      await driver.wait(async () => (await countOf(driver, `[data-layout-option=${tile}]`)) === 1, 5000);
      // Back on the button until its tooltip shows again, then straight to the tile and click.
      await pointer(bx + 2, by);
      await sleep(1500);
      const [tx, ty] = await centreOf(driver, `[data-layout-option=${tile}]`);
      await pointer(tx, ty, "click", "1");
      assert.ok(await eventually(() => state(driver, `s.activeTab().layoutId === ${JSON.stringify(tile)}`), 5000), `the first click applies "${tile}"`);
      assert.equal((await countOf(driver, "[data-layout-option]")), 0, "the picker closes");
    }
  });
  // A control's tooltip opens below the pointer, over what a user reaches for next: the picker's
  // and the theme button's over the popover they open (a press on them hides their tooltip), the
  // Editor rail button's over the Assistant button under it.
  const UNDER_TOOLTIPS = [
    {
      name: "the Split tile after the layout picker's tooltip",
      hover: "[title='Change layout']",
      opens: true,
      target: "[data-layout-option=split]",
      applied: "s.activeTab().layoutId === 'split'",
    },
    {
      name: "the Ghost theme after the Theme button's tooltip",
      hover: "button[aria-label='Theme']",
      opens: true,
      target: "[data-theme-swatch='Ghost']",
      applied: "s.themeName === 'Ghost'",
    },
    {
      name: "the Assistant rail button under the Editor button's tooltip",
      hover: "nav[aria-label='Rail panels'] button[aria-label='Editor']",
      opens: false,
      target: "nav[aria-label='Rail panels'] button[aria-label='Korvel Assistant']",
      applied: "document.querySelector(\"aside[aria-label='Right rail']\")?.getAttribute('data-rail-panel') === 'assistant'",
    },
  ];

  it("gives the first click to the control a tooltip showed over, for every control a tooltip covers", async () => {
    const driver = app.driver;
    await driver.executeScript(`window.__korvelTest.workspace.getState().setLayout("single")`);
    if ((await countOf(driver, "button[aria-label='Show rail']")) > 0)
      await driver.findElement(By.css("button[aria-label='Show rail']")).click();
    await driver.wait(async () => (await countOf(driver, "nav[aria-label='Rail panels']")) === 1, 5000);
    const windowId = await visibleWindowOf(app.hostPid());
    const origin = await windowGeometry(windowId);
    const pointer = (x, y, ...then) => run("xdotool", ["mousemove", String(Math.round(origin.x + x)), String(Math.round(origin.y + y)), ...then]);
    const applied = (expression) =>
      driver.executeScript(`const s = window.__korvelTest.workspace.getState(); return Boolean(${expression});`);
    const inWindow = (tip) => ({ left: tip.x - origin.x, top: tip.y - origin.y, right: tip.x - origin.x + tip.width, bottom: tip.y - origin.y + tip.height });

    for (const { name, hover, opens, target, applied: done } of UNDER_TOOLTIPS) {
      assert.equal(await applied(done), false, `${name}: not applied before the click`);
      // Onto the control from a spot without a tooltip, and rest there until its tooltip window
      // is on the screen.
      const [hx, hy] = await centreOf(driver, hover);
      let tooltip;
      for (let attempt = 0; attempt < 3 && !tooltip; attempt++) {
        await pointer(SMALLEST.width - 40, SMALLEST.height - 40);
        await sleep(300);
        await pointer(hx, hy);
        await eventually(async () => (tooltip = (await tooltipWindows(app.hostPid()))[0]) !== undefined, 6000);
      }
      assert.ok(tooltip, `${name}: the tooltip shows`);
      if (opens) {
        await pointer(hx, hy, "click", "1");
        await driver.wait(async () => (await countOf(driver, target)) === 1, 5000);
        tooltip = (await tooltipWindows(app.hostPid()))[0];
      }
      // Straight to the control, into the part a tooltip still showing covers if it covers any,
      // and one click.
      const box = await boxOf(driver, target);
      const tip = tooltip ? inWindow(tooltip) : { left: 0, top: 0, right: 0, bottom: 0 };
      const overlap = { left: Math.max(box.left, tip.left), top: Math.max(box.top, tip.top), right: Math.min(box.right, tip.right), bottom: Math.min(box.bottom, tip.bottom) };
      const covered = overlap.left + 2 < overlap.right && overlap.top + 2 < overlap.bottom;
      if (!opens) assert.ok(covered, `${name}: the tooltip ${JSON.stringify(tip)} lies over the control ${JSON.stringify(box)}`);
      const at = covered ? overlap : box;
      // Nothing of the page's own lies over the spot: the only tooltip is the toolkit's window.
      const topmost = await driver.executeScript(
        `const e = document.elementFromPoint(arguments[1], arguments[2]); return e !== null && document.querySelector(arguments[0]).contains(e);`,
        target,
        (at.left + at.right) / 2,
        (at.top + at.bottom) / 2,
      );
      assert.ok(topmost, `${name}: no element of the page covers the control`);
      await pointer((at.left + at.right) / 2, (at.top + at.bottom) / 2);
      const stillShown = (await tooltipWindows(app.hostPid())).length > 0;
      await run("xdotool", ["click", "1"]);
      assert.ok(
        await eventually(() => applied(done), 5000),
        `${name}: the first click applies (${covered ? "clicked where the tooltip lay" : "no tooltip over it"}; ` +
          `a tooltip ${stillShown ? "still" : "no longer"} showed under the pointer)`,
      );
      await driver.actions().sendKeys("\uE00C").perform();
    }
  });
});
