// Recording through the real window from a private PulseAudio server: a recording long enough
// that its answer travels to the page in parts arrives whole and exact.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invoke, launch, sleep } from "./harness.mjs";
import { startPulse } from "./pulse.mjs";

describe("a long recording", () => {
  let pulse;
  let app;
  let fifo;
  before(async () => {
    pulse = await startPulse();
    fifo = path.join(pulse.root, "source.fifo");
    pulse.pactl(
      "load-module",
      "module-pipe-source",
      "source_name=fed",
      `file=${fifo}`,
      "format=s16le",
      "rate=16000",
      "channels=1",
    );
    pulse.pactl("set-default-source", "fed");
    app = await launch({ env: pulse.env });
  });
  after(async () => {
    await app?.stop();
    await pulse?.stop();
  });

  it("reaches the page whole, in parts, exactly as captured", async () => {
    // 16,000 Hz mono comes back unconverted: each sample is its s16 value / 32767 as a float.
    // Quiet distinct values and a loud tail, whose level tells that everything has arrived. The
    // host writes them in about 7 MB of JSON text, past the 4 MB from which answers travel in
    // parts.
    const quiet = 640000;
    const loud = 320;
    const samples = new Int16Array(quiet + loud);
    for (let i = 0; i < quiet; i++) samples[i] = (i % 1999) - 999;
    for (let i = 0; i < loud; i++) samples[quiet + i] = i % 2 ? 29000 : -29000;

    assert.deepEqual(await invoke(app.driver, "start_recording"), {
      ok: true,
      value: null,
    });
    writeFileSync(fifo, Buffer.from(samples.buffer));
    for (let attempt = 0; ; attempt++) {
      const level = await invoke(app.driver, "current_level");
      if (level.value === 1) break;
      assert.ok(attempt < 500, `the level stayed ${JSON.stringify(level)}`);
      await sleep(20);
    }
    await sleep(300);

    // Compared in the page: 640,320 numbers are too many to hand back through WebDriver.
    const result = await app.driver.executeAsyncScript(
      `const [quiet, loud, done] = arguments;
       window.__KORVEL_IPC__.invoke("stop_recording", {}).then((got) => {
         let wrong = -1;
         for (let i = 0; i < quiet + loud && wrong < 0; i++) {
           const s = i < quiet ? (i % 1999) - 999 : (i - quiet) % 2 ? 29000 : -29000;
           // The shortest decimal of each float reads back as that float once rounded to one.
           if (Math.fround(got[i]) !== Math.fround(s / 32767)) wrong = i;
         }
         done({ ok: true, length: got.length, wrong, around: got.slice(Math.max(0, wrong - 2), wrong + 3) });
       }, (error) => done({ ok: false, error: String(error) }));`,
      quiet,
      loud,
    );
    assert.ok(result.ok, result.error);
    assert.equal(result.length, quiet + loud);
    assert.equal(result.wrong, -1, `from ${result.wrong} on: ${result.around}`);
    // The bridge answers as before afterwards.
    assert.deepEqual(await invoke(app.driver, "stop_recording"), {
      ok: false,
      error: "not recording",
    });
    assert.deepEqual(await invoke(app.driver, "current_level"), {
      ok: true,
      value: 0,
    });
  });
});
