// Set-up deadlines: a step waits on its condition, hands back what the condition found, and on
// a miss says what it waited for; KORVEL_SETUP_FACTOR stretches every deadline.

import assert from "node:assert/strict";
import { after, test } from "node:test";
import { setUpMs, setUpStep } from "./harness.mjs";

const factorBefore = process.env.KORVEL_SETUP_FACTOR;
after(() => {
  if (factorBefore === undefined) delete process.env.KORVEL_SETUP_FACTOR;
  else process.env.KORVEL_SETUP_FACTOR = factorBefore;
});

test("a set-up step hands back the value its condition found once it holds", async () => {
  let calls = 0;
  const value = await setUpStep("the third look", () => (++calls >= 3 ? "window 42" : ""), 10000, 5);
  assert.equal(value, "window 42");
  assert.equal(calls, 3);
});

test("a missed set-up step names what it waited for and how long", async () => {
  process.env.KORVEL_SETUP_FACTOR = "1";
  await assert.rejects(setUpStep("the bare page's window to show", () => false, 50, 10), (error) => {
    assert.match(error.message, /^set-up: waited \d+ s for the bare page's window to show, in vain \(load average [\d. ]+\)$/);
    return true;
  });
});

test("a condition that throws ends the step with its own error", async () => {
  await assert.rejects(
    setUpStep("a window", () => {
      throw new Error("the application ended before it showed a window");
    }, 10000),
    /the application ended before it showed a window/,
  );
});

test("KORVEL_SETUP_FACTOR stretches the deadline; a value that is no factor counts as 1", () => {
  // The load per processor stretches it too, so only lower bounds hold on a shared machine.
  process.env.KORVEL_SETUP_FACTOR = "3";
  assert.ok(setUpMs(1000) >= 3000);
  for (const notAFactor of ["0", "-2", "fast", ""]) {
    process.env.KORVEL_SETUP_FACTOR = notAFactor;
    const ms = setUpMs(1000);
    assert.ok(Number.isInteger(ms) && ms >= 1000, `${notAFactor}: ${ms}`);
  }
});
