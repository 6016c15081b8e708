import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { countOf, launch, makeProfile } from "./harness.mjs";

describe("a damaged stored value", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("is backed up and reported in the banner after a restart", async () => {
    let app = await launch({ profile });
    await app.driver.executeScript("localStorage.setItem('korvel.settings', '{broken')");
    await app.stop();

    app = await launch({ profile });
    try {
      const banner = await app.driver.wait(async () => {
        const found = await app.driver.findElements(By.css("[data-testid=persistence-warning]"));
        return found[0];
      }, 10000);
      assert.equal(await banner.getAttribute("role"), "status");
      assert.match(
        await banner.getText(),
        /Corrupt local data for "korvel\.settings" was reset \(backed up to korvel\.settings\.corrupt\)\./,
      );
      const stored = await app.driver.executeScript(
        "return [localStorage.getItem('korvel.settings'), localStorage.getItem('korvel.settings.corrupt')]",
      );
      assert.deepEqual(stored, ["{broken", "{broken"]);

      await (await app.driver.findElement(By.css("[data-testid=persistence-warning] button[aria-label=Dismiss]"))).click();
      assert.equal((await countOf(app.driver, "[data-testid=persistence-warning]")), 0);
    } finally {
      await app.stop();
    }
  });
});
