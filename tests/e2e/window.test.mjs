import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { answerDialog, invoke, launch, recordEvents, recordedEvents, sleep } from "./harness.mjs";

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

  it("asks the page before it closes, and stays open when the page says so", async () => {
    // Unsaved editor text makes the page ask; answering no keeps the window.
    await app.driver.executeScript(`window.__korvelTest.editor.setState({ tabs: [
      { path: "/tmp/a.txt", name: "a.txt", language: "plaintext", content: "new", savedContent: "old", readError: false } ] })`);
    await recordEvents(app.driver, "korvel://close-requested");
    assert.equal((await invoke(app.driver, "plugin:window|close")).ok, true);
    await answerDialog("Korvel", "Escape");
    await sleep(300);
    assert.equal((await recordedEvents(app.driver, "korvel://close-requested")).length, 1);
    // The page did not close it: the window is still there and answering.
    assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" });
    // Nothing unsaved is left, so ending the session closes the window without a question.
    await app.driver.executeScript("window.__korvelTest.editor.setState({ tabs: [] })");
  });
});
