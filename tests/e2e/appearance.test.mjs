// e2e-alone: it reads the window's first frames off the screen, which windows starting beside it
// would delay past the frames it reads.
// How the window looks before and around its page: the application's icon on the window and in
// the desktop entry, and the theme's background from the window's first frame instead of the
// toolkit's light grey while the page loads.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { after, describe, it } from "node:test";
import { launch, makeProfile, setUpMs } from "./harness.mjs";
import { coloursIn, eventually, screenRgb, startAsUser, windowGeometry } from "./userRun.mjs";

const run = promisify(execFile);

const DEFAULT_BACKGROUND = "#0a0a0f"; // the default theme, "Korvel"
const STORED_THEME = { name: "Dracula", background: "#21222c" };

// The first picture of the window once it is on the screen: its most frequent colour, and how
// much of it is the toolkit's light grey or the web view's white.
// The window's first drawn frame. Xvfb shows a window mapped but not drawn yet as black (no
// theme here is black), which a loaded machine leaves on the screen for a while after the window
// shows: the first screen that holds anything else is the first frame.
async function firstFrame(app) {
  const deadline = Date.now() + setUpMs(15000);
  for (;;) {
    const shot = await screenRgb();
    const colours = coloursIn(shot, await windowGeometry(app.windowId));
    const undrawn = colours.length === 1 && colours[0].hex === "#000000";
    if (!undrawn || Date.now() >= deadline) {
      const light = colours.filter((c) => ["#f6f5f4", "#ffffff"].includes(c.hex)).reduce((sum, c) => sum + c.share, 0);
      return { main: colours[0], light, colours: colours.slice(0, 5) };
    }
  }
}

describe("the window's look", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("shows the default theme's background from the first frame of a first start", async () => {
    const app = await startAsUser({ profile, folder: profile.home });
    try {
      const frame = await firstFrame(app);
      assert.equal(frame.main.hex, DEFAULT_BACKGROUND, JSON.stringify(frame.colours));
      assert.ok(frame.light < 0.01, `light pixels in the first frame: ${JSON.stringify(frame.colours)}`);
    } finally {
      await app.stop();
    }
  });

  it("shows the stored theme's background from the first frame of the next start", async () => {
    const remembered = path.join(profile.appData, "window-background");
    const styled = await launch({ profile });
    try {
      await styled.driver.executeScript(`window.__korvelTest.workspace.getState().setTheme(${JSON.stringify(STORED_THEME.name)})`);
      assert.ok(
        await eventually(() => existsSync(remembered) && readFileSync(remembered, "utf8").trim() === STORED_THEME.background),
        "the host keeps the page's new background",
      );
    } finally {
      await styled.stop();
    }
    const app = await startAsUser({ profile, folder: profile.home });
    try {
      const frame = await firstFrame(app);
      assert.equal(frame.main.hex, STORED_THEME.background, JSON.stringify(frame.colours));
      assert.ok(frame.light < 0.01, `light pixels in the first frame: ${JSON.stringify(frame.colours)}`);
    } finally {
      await app.stop();
    }
  });

  it("never shows another theme's ground while a stored light theme's page loads", async () => {
    const paper = { name: "Paper", background: "#f5f5f0" };
    const remembered = path.join(profile.appData, "window-background");
    const styled = await launch({ profile });
    try {
      await styled.driver.executeScript(`window.__korvelTest.workspace.getState().setTheme(${JSON.stringify(paper.name)})`);
      assert.ok(await eventually(() => existsSync(remembered) && readFileSync(remembered, "utf8").trim() === paper.background));
    } finally {
      await styled.stop();
    }
    const app = await startAsUser({ profile, folder: profile.home });
    try {
      // Frame after frame while the page loads and draws its first view (a screen grab takes a
      // moment, so a few of them span the load): the default theme's dark ground never shows.
      const frames = [];
      for (let frame = 0; frame < 5; frame++) {
        const colours = coloursIn(await screenRgb(), await windowGeometry(app.windowId));
        frames.push({ main: colours[0].hex, dark: colours.find((c) => c.hex === DEFAULT_BACKGROUND)?.share ?? 0 });
      }
      assert.equal(frames[0].main, paper.background, JSON.stringify(frames));
      assert.ok(frames.every((frame) => frame.dark < 0.01), `the default ground in a frame: ${JSON.stringify(frames)}`);
    } finally {
      await app.stop();
    }
  });

  it("carries the application's icon, and the desktop entry names it in every size", async () => {
    const app = await startAsUser({ profile, folder: profile.home });
    try {
      const { stdout } = await run("xprop", ["-id", app.windowId, "_NET_WM_ICON"], { maxBuffer: 64 * 1024 * 1024 });
      const sizes = [...stdout.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
      // GTK hands X at most 128 x 128; the larger size is for the desktop's icon theme below.
      assert.deepEqual(sizes.sort((a, b) => parseInt(a) - parseInt(b)), ["16x16", "32x32", "48x48", "64x64", "128x128"]);

      const entry = path.join(profile.dataHome, "applications", "io.korvel.space-korvelspace.desktop");
      assert.ok(await eventually(() => existsSync(entry)), "the desktop entry is written");
      assert.match(readFileSync(entry, "utf8"), /^Icon=io\.korvel\.space$/m);
      for (const size of [16, 32, 48, 64, 128, 256]) {
        const png = readFileSync(path.join(profile.dataHome, "icons", "hicolor", `${size}x${size}`, "apps", "io.korvel.space.png"));
        assert.equal(png.subarray(1, 4).toString(), "PNG", `${size}: a PNG file`);
        // The header's width and height.
        assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size]);
      }
    } finally {
      await app.stop();
    }
  });
});
