// Addresses the page hands to the opener plugin reach the user's browser (a stub desktop
// entry in the test profile); addresses outside the opener's scope are refused and never
// reach any program.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { installStubBrowser, invoke, launch, makeProfile } from "./harness.mjs";
import { eventually } from "./userRun.mjs";

describe("the opener plugin", () => {
  const profile = makeProfile();
  const openedAddresses = installStubBrowser(profile);
  let app;

  before(async () => {
    app = await launch({ profile });
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  it("hands web addresses from the page to the system browser", async () => {
    const addresses = ["https://example.com/docs?q=1&lang=en#intro", "http://127.0.0.1:5173/"];
    for (const url of addresses) {
      assert.deepEqual(await invoke(app.driver, "plugin:opener|open_url", { url }), { ok: true, value: null }, url);
      assert.ok(await eventually(() => openedAddresses().includes(url)), `the browser received ${url}`);
    }
    assert.deepEqual(openedAddresses(), addresses);
  });

  it("refuses file:, javascript: and other addresses outside its scope, and opens none of them", async () => {
    const before = openedAddresses().length;
    for (const url of ["file:///etc/passwd", "javascript:alert(document.cookie)", "korvelspace://auth?token=t", "http://"]) {
      const answer = await invoke(app.driver, "plugin:opener|open_url", { url });
      assert.equal(answer.ok, false, url);
      assert.match(answer.error, /^refused to open "/, url);
    }
    // An address opened afterwards marks the end: the refused ones would have come before it.
    const end = "https://example.com/end";
    assert.equal((await invoke(app.driver, "plugin:opener|open_url", { url: end })).ok, true);
    assert.ok(await eventually(() => openedAddresses().includes(end)));
    assert.deepEqual(openedAddresses().slice(before), [end]);
  });

  it("refuses to show a file outside the file-system scope in the file manager", async () => {
    const answer = await invoke(app.driver, "plugin:opener|reveal_item_in_dir", { paths: ["/etc/passwd"] });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /Access to "\/etc\/passwd" is refused/);
  });
});
