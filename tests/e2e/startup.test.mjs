import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { makeProfile, runBinary } from "./harness.mjs";

describe("start-up", () => {
  const profile = makeProfile();
  after(() => profile.remove());

  it("prints one line and exits 101 without a display", async () => {
    const result = await runBinary({ profile, env: { DISPLAY: "", WAYLAND_DISPLAY: "" } });
    assert.equal(result.code, 101);
    const lines = result.stderr.trimEnd().split("\n");
    assert.equal(lines.length, 1, result.stderr);
    assert.match(lines[0], /^error while running KorvelSpace: /);
  });
});
