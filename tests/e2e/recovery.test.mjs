import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { makeProfile } from "./harness.mjs";
import { catchesSignal, cwdOf, eventually, firstRow, isAlive, longestRow, screenRgb, startAsUser } from "./userRun.mjs";

// The note is a strip across the whole window, tinted with the theme's error red.
const errorTint = (r, g, b) => r >= 30 && r < 90 && r - g >= 15 && r - b >= 12;

describe("a page whose process dies, in the application started as a user starts it", () => {
  let app;
  const profile = makeProfile();
  const folder = path.join(profile.home, "project");
  mkdirSync(folder, { recursive: true });

  before(async () => {
    app = await startAsUser({ profile, folder });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  const shellsInFolder = () => app.shells().filter((pid) => cwdOf(pid) === folder);

  // A failed check inside the engine ends it with SIGILL, the kernel's out-of-memory killer
  // with SIGKILL, a bad memory access with SIGSEGV. The engine's own SIGSEGV handler takes the
  // first one sent from outside, puts the default action back and lets the process go on; the
  // second one ends it.
  const ENDINGS = [
    { signal: "SIGILL", end: (page) => process.kill(page, "SIGILL") },
    { signal: "SIGKILL", end: (page) => process.kill(page, "SIGKILL") },
    {
      signal: "SIGSEGV",
      async end(page) {
        assert.ok(catchesSignal(page, "SIGSEGV"), "the engine handles SIGSEGV");
        process.kill(page, "SIGSEGV");
        assert.ok(await eventually(() => !catchesSignal(page, "SIGSEGV") || !isAlive(page), 10000), "the engine's handler stood down");
        if (isAlive(page)) process.kill(page, "SIGSEGV");
      },
    },
  ];
  for (const { signal, end } of ENDINGS) {
    it(`comes back after ${signal} with its workspace, ends the old shells and says so`, async () => {
      assert.ok(await eventually(() => shellsInFolder().length > 0, 20000), "the pane's shell runs");
      await new Promise((r) => setTimeout(r, 1500));
      const before = await screenRgb();
      assert.ok(longestRow(before, errorTint) < 1000, "no note before the page dies");
      const oldShells = app.shells();
      const [page] = app.webProcesses();
      assert.ok(page, "the page's process was found");

      await end(page);

      assert.ok(await eventually(() => !isAlive(page), 10000), "the page's process ended");
      assert.ok(
        await eventually(() => oldShells.every((pid) => !isAlive(pid)), 10000),
        `shells of the old page are still running: ${oldShells.filter(isAlive)}`,
      );
      assert.ok(await eventually(() => app.webProcesses().some((pid) => pid !== page), 20000), "a new page process started");
      // The workspace comes back from local storage as at a normal start, with a fresh shell.
      assert.ok(
        await eventually(() => shellsInFolder().some((pid) => !oldShells.includes(pid)), 20000),
        `the restored pane runs no new shell in its folder\n${app.stderr()}`,
      );
      assert.ok(
        await eventually(async () => longestRow(await screenRgb(), errorTint) > 1200, 10000, 500),
        "the page shows the note that it was reloaded",
      );
      assert.ok(app.alive(), "the host is alive");
      assert.match(app.stderr(), /\[pty\] ended 1 terminal session of the page that went away/);

      // Its Dismiss button sits at the strip's right end, level with the text.
      const shot = await screenRgb();
      const stripRow = firstRow(shot, errorTint, 1200);
      await app.click(1578, stripRow + 15);
      assert.ok(await eventually(async () => longestRow(await screenRgb(), errorTint) < 1000, 10000, 500), "the note goes when dismissed");
    });
  }

  it("loads a page that ended three times in a minute again at once", async () => {
    // Three ends within a minute still load the page at once (only a page that keeps dying
    // waits); the host reported each end.
    assert.equal((app.stderr().match(/the page of window 'main' ended/g) ?? []).length, ENDINGS.length, app.stderr());
    assert.doesNotMatch(app.stderr(), /loading it in/);
  });
});
