// Two fake agents (fixtures/bin/claude) in one folder answering each other's mail through the
// folder's outbox, in the real window, until the loop guard pauses the pair: six notes are
// delivered, the seventh is paused and never typed, and the user is told once, through a fake
// notification server on a private session bus.

import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { mailMessages as messages, startAgentPanes, waitFor } from "./agentPanes.mjs";
import { setUpMs, sleep } from "./harness.mjs";

const PAIR = new Set(["claude-1", "claude-2"]);
const LOOP_TITLE = "claude-1 and claude-2 are going back and forth";
const LOOP_BODY = "6 notes in 10 minutes. Open Mail to let them continue.";
// Longer than the held-mail retry and the outbox watcher's rounds: had anything gone on after
// the pause, it would have shown by then.
const SETTLE_MS = 8000;

describe("two agents answering each other until the loop guard pauses them", () => {
  const pair = startAgentPanes({ notifications: true });
  const { chunks, cue } = pair;

  before(() => pair.start());
  after(() => pair.stop());

  const pairNotes = async () =>
    (await messages(pair.app.driver)).filter((m) => PAIR.has(m.from) && PAIR.has(m.to));
  // The mail lines each agent was given, as submitted (its chunks up to each Enter).
  const mailLines = (paneId) =>
    chunks(paneId)
      .map((c) => c.text)
      .join("")
      .split("\r")
      .filter((line) => line.includes("Mail from"));

  it("delivers six notes, pauses the seventh and tells the user once", async () => {
    const { driver } = pair.app;
    const [first, second] = pair.panes;
    for (const paneId of pair.panes) cue(paneId, "answer");
    // Each agent takes its cue within a round of its poll; the first note goes out after both have.
    await waitFor(driver, "both agents to take their cue", () =>
      readdirSync(pair.agentDir).every((f) => !f.endsWith(".cue")),
    );
    cue(first, "outbox start.md\nto: claude-2\nfrom: claude-1\n\nShall we begin?");

    let notes = [];
    try {
      await waitFor(
        driver,
        "the seventh note of the pair to be paused",
        async () => {
          notes = await pairNotes();
          return notes.some((m) => m.status === "paused");
        },
        setUpMs(90000),
      );
    } catch (error) {
      const given = { first: mailLines(first), second: mailLines(second) };
      assert.fail(
        `${error.message}; the pair's notes: ${JSON.stringify(notes, null, 1)}; ` +
          `the agents were given ${JSON.stringify(given, null, 1)}`,
      );
    }
    await sleep(SETTLE_MS);
    notes = await pairNotes();

    const way = (i) => (i % 2 === 0 ? ["claude-1", "claude-2"] : ["claude-2", "claude-1"]);
    assert.deepEqual(
      notes.map((m) => [m.from, m.to, m.status]),
      [0, 1, 2, 3, 4, 5, 6].map((i) => [...way(i), i < 6 ? "delivered" : "paused"]),
    );
    assert.equal(notes[0].body, "Shall we begin?");
    assert.deepEqual(
      notes.slice(1).map((m) => m.body),
      [1, 2, 3].flatMap((n) => [`Answer ${n} to claude-1.`, `Answer ${n} to claude-2.`]),
    );
    assert.equal(notes[6].note, "claude-1 and claude-2 traded 6 notes, waiting for you");

    // The three notes each agent was sent reached its terminal; the paused one never did.
    const typedName = (line) => /read \.korvel\/mail\/inbox\/(\S+) and act on it/.exec(line)?.[1];
    assert.deepEqual(mailLines(second).map(typedName), [0, 2, 4].map((i) => path.basename(notes[i].path)));
    assert.deepEqual(mailLines(first).map(typedName), [1, 3, 5].map((i) => path.basename(notes[i].path)));
    assert.ok(!mailLines(second).some((line) => line.includes(path.basename(notes[6].path))));
    // Every note left the outbox, the paused one too.
    const outbox = path.join(pair.project, ".korvel", "mail", "outbox");
    assert.deepEqual(existsSync(outbox) ? readdirSync(outbox) : [], []);

    assert.deepEqual(
      pair.notificationCalls().map((call) => [call.summary, call.body]),
      [[LOOP_TITLE, LOOP_BODY]],
    );
  });
});
