// e2e-alone: the window is started as a user starts it and loaded for 90 s; its answers must
// keep up with four flooding panes, which windows beside it would slow.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { makeProfile, setUpMs } from "./harness.mjs";
import { soak } from "./soak.mjs";

const seconds = Number(process.env.KORVEL_SOAK_SECONDS ?? 90);

// The run's own seconds, and three minutes of set-up and last answers, stretched on a crowded
// machine as every set-up deadline is.
const timeout = seconds * 1000 + setUpMs(180000);

describe("the window under load, started as a user starts it", { timeout }, () => {
  it(`keeps its page and answers every question for ${seconds} s of four flooding panes`, { timeout }, async () => {
    const profile = makeProfile();
    try {
      // The next question waits for the answer to the last: a page slower than a question a
      // second (a busy machine) still has to answer every one, and how fast is the bench's.
      const figures = await soak({ profile, seconds, pace: "after each answer" });
      const summary = JSON.stringify({ ...figures, stderr: undefined });
      assert.ok(figures.hostAlive, `the host ended: ${summary}\n${figures.stderr}`);
      assert.ok(figures.pageAlive, `the page's process is gone: ${summary}`);
      assert.equal(figures.pageEnds, 0, `the page's process ended during the run: ${summary}`);
      assert.equal(figures.crashedLines, 0, `the host reported a crash: ${figures.stderr}`);
      assert.ok(figures.asked >= 10, `too few questions were asked: ${summary}`);
      assert.equal(figures.answered, figures.asked, `questions went unanswered: ${summary}`);
    } finally {
      profile.remove();
    }
  });
});
