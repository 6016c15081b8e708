import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { invoke, launch } from "./harness.mjs";

describe("the application window", () => {
  let app;
  before(async () => {
    app = await launch();
  });
  after(async () => {
    await app?.stop();
  });

  it("opens at 1600 x 1000 without decorations", async () => {
    const size = await invoke(app.driver, "plugin:window|inner_size");
    assert.deepEqual(size, { ok: true, value: { width: 1600, height: 1000 } });
    assert.deepEqual(await invoke(app.driver, "plugin:window|is_decorated"), { ok: true, value: false });
    assert.deepEqual(await invoke(app.driver, "plugin:window|is_resizable"), { ok: true, value: true });
    assert.deepEqual(await invoke(app.driver, "plugin:window|title"), { ok: true, value: "Korvel" });
  });

  it("cannot be made smaller than 900 x 600", async () => {
    await app.driver.manage().window().setRect({ width: 400, height: 300 });
    const { value } = await invoke(app.driver, "plugin:window|inner_size");
    assert.ok(value.width >= 900 && value.height >= 600, `got ${JSON.stringify(value)}`);
    await app.driver.manage().window().setRect({ width: 1600, height: 1000 });
  });

  it("shows the application's frame, and the page gets its answers from the host", async () => {
    const word = await app.driver.wait(async () => (await app.driver.findElements(By.css("[data-testid=product-word]")))[0], 10000);
    assert.equal(await word.getText(), "Korvel");
    assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" });
  });

  it("rejects calls with the dispatcher's messages", async () => {
    const cases = [
      ["no_such_command", {}, "Command no_such_command not found"],
      ["list_local_model", {}, "Command list_local_model not found"],
      ["model_path", {}, "command model_path missing required key name"],
      ["model_path", { name: 3 }, "invalid args `name` for command `model_path`: invalid type: integer `3`, expected a string"],
      ["plugin:pty|not_granted", {}, "Command plugin:pty|not_granted not allowed by ACL"],
      ["plugin:nothing|at_all", {}, "Command plugin:nothing|at_all not allowed by ACL"],
    ];
    for (const [command, args, error] of cases) {
      assert.deepEqual(await invoke(app.driver, command, args), { ok: false, error }, command);
    }
  });

  it("answers every call exactly once, many in flight", async () => {
    const results = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const calls = [];
      for (let i = 0; i < 200; i++) {
        calls.push(window.__KORVEL_IPC__.invoke(i % 2 ? "plugin:app|version" : "nope_" + i, {}).then(
          (v) => "ok:" + v, (e) => "err:" + e));
      }
      Promise.all(calls).then(done);`);
    assert.equal(results.length, 200);
    results.forEach((r, i) => assert.equal(r, i % 2 ? "ok:0.3.3" : `err:Command nope_${i} not found`));
  });

  it("sends the content policy with the page", async () => {
    // An inline script is refused by the policy: it never runs.
    const ran = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      window.__inlineRan = false;
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.body.appendChild(s);
      setTimeout(() => done(window.__inlineRan), 200);`);
    assert.equal(ran, false);
  });
});
