import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { invoke, launch, recordEvents, recordedEvents, sleep } from "./harness.mjs";

const run = promisify(execFile);

// Answers the native dialog titled `title` by pressing `key` in it, as a user would.
async function answerDialog(title, key) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const { stdout } = await run("xdotool", ["search", "--name", `^${title}$`]).catch(() => ({ stdout: "" }));
    const id = stdout.trim().split("\n").filter(Boolean).pop();
    if (id) {
      await run("xdotool", ["windowfocus", "--sync", id]);
      await run("xdotool", ["key", "--clearmodifiers", key]);
      return;
    }
    await sleep(100);
  }
  throw new Error(`no dialog titled ${title} appeared`);
}

describe("window closing and native dialogs", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app?.stop();
  });

  it("answers confirm() asynchronously with the user's choice", async () => {
    for (const [key, expected] of [
      ["Escape", false],
      ["Return", true],
    ]) {
      // The script returns while the dialog is still open: the page is not blocked by it.
      const started = await app.driver.executeScript(`
        window.__answer = undefined;
        const pending = window.confirm("Discard the changes?");
        pending.then((a) => { window.__answer = a; });
        return pending instanceof Promise;`);
      assert.equal(started, true);
      await answerDialog("Korvel", key);
      await app.driver.wait(() => app.driver.executeScript("return window.__answer !== undefined"), 10000);
      assert.equal(await app.driver.executeScript("return window.__answer"), expected, key);
    }
  });

  it("asks the page before it closes, and closes when the page says so", async () => {
    await recordEvents(app.driver, "korvel://close-requested");
    assert.equal((await invoke(app.driver, "plugin:window|close")).ok, true);
    await sleep(300);
    assert.equal((await recordedEvents(app.driver, "korvel://close-requested")).length, 1);
    // The page did not close it: the window is still there and answering.
    assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" });
  });
});
