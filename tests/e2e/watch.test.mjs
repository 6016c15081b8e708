import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invoke, launch, makeProfile, waitForBridge } from "./harness.mjs";

describe("file-system watches of the page", () => {
  const profile = makeProfile();
  let app;
  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("are bounded per page and released when the page reloads", async () => {
    // Fill the page's allowance (the application may already hold a few of its own).
    let started = 0;
    let refusal;
    for (let i = 0; i < 100; i++) {
      const reply = await invoke(app.driver, "plugin:fs|watch", { paths: [profile.home] });
      if (!reply.ok) {
        refusal = reply.error;
        break;
      }
      started++;
    }
    assert.ok(refusal, "the page was never refused a watch");
    assert.match(refusal, /already holds 64 watches/);
    assert.ok(started > 0 && started <= 64, `started ${started}`);

    await app.driver.navigate().refresh();
    await waitForBridge(app.driver);
    // Had the old page's watches stayed, the new page would be refused at once.
    const fresh = await invoke(app.driver, "plugin:fs|watch", { paths: [profile.home] });
    assert.equal(fresh.ok, true, fresh.error);
    assert.equal((await invoke(app.driver, "plugin:fs|unwatch", { rid: fresh.value })).ok, true);
  });
});
