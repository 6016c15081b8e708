import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { launch, makeProfile } from "./harness.mjs";

describe("local storage", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("survives a restart", async () => {
    let app = await launch({ profile });
    await app.driver.executeScript("localStorage.setItem('korvel.e2e', 'kept across restarts')");
    await app.stop();

    app = await launch({ profile });
    try {
      assert.equal(await app.driver.executeScript("return localStorage.getItem('korvel.e2e')"), "kept across restarts");
    } finally {
      await app.stop();
    }
  });
});
