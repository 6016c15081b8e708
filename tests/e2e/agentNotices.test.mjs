// The desktop notifications of an agent pane in the real window, through a fake notification
// server on a private session bus: the fake agent (fixtures/bin/claude) asking a question
// raises "<name> needs your input", its exit after 30 s and more of running raises
// "<name> finished", and the end of a run of seconds raises nothing.

import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { cueAgent, startAgentPanes, waitFor, workspaceState as state } from "./agentPanes.mjs";
import { screenText, setUpMs, sleep } from "./harness.mjs";

// The shortest run of an agent whose end is told, and a second more, so that the block's own
// start and end (which the page's clock takes) lie within it.
const FINISHED_AFTER_MS = 30_000 + 1000;
// A run ended at once stays well under FINISHED_AFTER_MS: this bounds it, from before its
// command is typed to after its shell prompts again.
const SHORT_RUN_LIMIT_MS = 25_000;
const SOUND = { "sound-name": "message-new-instant" };

describe("an agent pane's notifications", () => {
  const pair = startAgentPanes({ notifications: true });
  const { chunks, cue } = pair;
  let driver;
  let agent; // the pane whose agent is watched: not the active one, so it is told whatever has the focus
  // The calls the server received since the test's mark, as [summary, body, hints].
  let mark = 0;
  const since = () => pair.notificationCalls().slice(mark).map((call) => [call.summary, call.body, call.hints]);
  const markNow = () => (mark = pair.notificationCalls().length);
  // The pair's cue reaches the pane's first agent; a later run of the pane is cued by its pid.
  const cueRun = (pid, text) => cueAgent(pair.agentDir, pid, text);
  const agentLogs = () => readdirSync(pair.agentDir).filter((f) => f.endsWith(".log"));
  const paneStatus = (paneId) =>
    driver.executeScript(
      `const status = document.querySelector('[data-pane-chrome="' + arguments[0] + '"] [data-pane-status]');
       return status ? status.textContent : null;`,
      paneId,
    );
  const type = (paneId, text) =>
    driver.executeScript("return window.__korvelTerminalTest.sendPaneInput(arguments[0], arguments[1])", paneId, text);

  // Runs the fake agent again in the pane, from its shell; answers the new agent's pid.
  async function runAgentAgain() {
    const before = new Set(agentLogs());
    assert.ok(await type(agent, "claude\r"));
    let pid;
    await waitFor(
      driver,
      "the agent to start again",
      () => (pid = agentLogs().find((f) => !before.has(f))?.replace(/\.log$/, "")),
      setUpMs(20000),
    );
    return pid;
  }
  const shellBackAfter = (pid) => async () => {
    const screen = (await screenText(driver, agent)).trimEnd();
    return new RegExp(`Fake agent ${pid} ready[\\s\\S]*project[^\\n]*[$#]$`).test(screen);
  };

  before(async () => {
    await pair.start();
    driver = pair.app.driver;
    const tabId = await state(driver, "s.activeTab().id");
    await state(driver, `s.renameTab(${JSON.stringify(tabId)}, "Work")`);
    await state(driver, `s.setActivePaneIn(${JSON.stringify(tabId)}, ${JSON.stringify(pair.panes[0])})`);
    agent = pair.panes[1];
  });
  after(() => pair.stop());

  it("tells once that Claude Code needs your input when its agent asks a question", async () => {
    markNow();
    cue(agent, "ask");
    await waitFor(driver, "the question to wait for the user", async () => (await paneStatus(agent)) === "needs you");
    await waitFor(driver, "the notification", () => since().length > 0, setUpMs(20000));
    cue(agent, "prompt");
    await waitFor(driver, "the question to be gone", async () => (await paneStatus(agent)) !== "needs you");
    await sleep(1000);
    assert.deepEqual(since(), [["Claude Code needs your input", "Work", SOUND]]);
  });

  it("tells once that Claude Code finished when its agent exits after 30 s of running", async () => {
    // The agent was running when it logged its first input, so its block had started by then.
    const runningSince = chunks(agent)[0].at;
    await sleep(Math.max(0, runningSince + FINISHED_AFTER_MS - Date.now()));
    markNow();
    assert.ok(await type(agent, "\x03"));
    await waitFor(driver, "the notification", () => since().length > 0, setUpMs(20000));
    await sleep(1000);
    assert.deepEqual(since(), [["Claude Code finished", "Work", SOUND]]);
  });

  it("tells nothing of the end of an agent that ran for seconds", async () => {
    markNow();
    const started = Date.now();
    const short = await runAgentAgain();
    // Its question is told, so the page has seen the run going before it ends.
    cueRun(short, "ask");
    await waitFor(driver, "the short run's question to be told", () => since().length > 0, setUpMs(20000));
    cueRun(short, "prompt");
    await waitFor(driver, "the question to be gone", async () => (await paneStatus(agent)) !== "needs you");
    assert.ok(await type(agent, "\x03"));
    const left = SHORT_RUN_LIMIT_MS - (Date.now() - started);
    await waitFor(driver, "the shell's prompt after the short run", shellBackAfter(short), left);
    // A question of the next run marks the end: by the time it is told, a notice of the short
    // run's end would have been told before it.
    const next = await runAgentAgain();
    cueRun(next, "ask");
    await waitFor(driver, "the next run's question to be told", () => since().length > 1, setUpMs(20000));
    await sleep(1000);
    assert.deepEqual(since(), [
      ["Claude Code needs your input", "Work", SOUND],
      ["Claude Code needs your input", "Work", SOUND],
    ]);
    assert.ok(await type(agent, "\x03"));
    await waitFor(driver, "the shell's prompt after the next run", shellBackAfter(next), setUpMs(20000));
  });
});
