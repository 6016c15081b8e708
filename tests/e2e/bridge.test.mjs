// What the page can send the host through the bridge without taking it down.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invoke, launch, recordEvents, recordedEvents, sleep } from "./harness.mjs";

describe("arguments nested too deeply", () => {
  let app;
  before(async () => {
    app = await launch();
    await recordEvents(app.driver, "e2e-deep");
  });
  after(async () => {
    await app?.stop();
  });

  // A value nested `depth` levels deep, built in the page.
  const nestedCall = (command, key, depth, extra = {}) =>
    app.driver.executeAsyncScript(
      `const [command, key, depth, extra, done] = arguments;
       let value = 1;
       for (let i = 0; i < depth; i++) value = [value];
       window.__KORVEL_IPC__.invoke(command, { ...extra, [key]: value }).then(
         () => done({ ok: true }), (error) => done({ ok: false, error: String(error) }));`,
      command,
      key,
      depth,
      extra,
    );

  it("refuses them and keeps answering", async () => {
    // The page's own JSON writer gives up somewhere past 20,000 levels; deeper texts are the
    // native tests' to send.
    const cases = [
      ["plugin:event|emit", "payload", 20000, { event: "e2e-deep" }],
      ["plugin:store|set", "value", 20000, { rid: 1, key: "k" }],
    ];
    for (const [command, key, depth, extra] of cases) {
      assert.deepEqual(await nestedCall(command, key, depth, extra), {
        ok: false,
        error: `the arguments of ${command} nest deeper than 512 levels`,
      });
      assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.3.3" }, command);
    }
    // As deep as the limit allows still arrives whole (the arguments object is one level).
    assert.deepEqual(await nestedCall("plugin:event|emit", "payload", 511, { event: "e2e-deep" }), { ok: true });
    await sleep(300);
    const depthOf = (v) => (Array.isArray(v) ? 1 + depthOf(v[0]) : 0);
    const events = await recordedEvents(app.driver, "e2e-deep");
    assert.deepEqual(events.map(depthOf), [511]);
  });
});
