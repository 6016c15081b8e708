import { describe, expect, it } from "vitest";
import type { CommandBlock } from "../records/commandBlock";
import { commandBlock } from "../testing/blocks";
import { agentNotice, paneNotifyState, type PaneNotifyState } from "./agentNotice";

const block = (fields: Partial<CommandBlock>): CommandBlock =>
  commandBlock({ command: "claude", startedAt: 1_000, ...fields });

const running: PaneNotifyState = { blockId: "blk-1", awaiting: false, running: true };
const asking: PaneNotifyState = { blockId: "blk-1", awaiting: true, running: true };
const done = (ranMs: number, extra: Partial<CommandBlock> = {}) =>
  block({ state: "done", exitCode: 0, startedAt: 1_000, endedAt: 1_000 + ranMs, ...extra });

describe("paneNotifyState", () => {
  it.each([
    ["no block", undefined, { blockId: null, awaiting: false, running: false }],
    ["a running block", block({}), running],
    ["a block asking", block({ awaitingInput: true }), asking],
    ["a finished block", done(5), { blockId: "blk-1", awaiting: false, running: false }],
  ])("%s", (_, newest, state) => {
    expect(paneNotifyState(newest)).toEqual(state);
  });
});

describe("agentNotice", () => {
  it.each<[string, PaneNotifyState, CommandBlock, boolean, ReturnType<typeof agentNotice>]>([
    ["a block that starts asking", running, block({ awaitingInput: true }), false, "needs-input"],
    ["a block that starts asking, in an agent pane", running, block({ awaitingInput: true }), true, "needs-input"],
    ["a block that was asking already", asking, block({ awaitingInput: true }), true, null],
    [
      "a new block that asks at once",
      { ...running, blockId: "blk-0" },
      block({ awaitingInput: true }),
      false,
      "needs-input",
    ],
    ["a block that stops asking", asking, block({}), true, null],
    ["a block still running", running, block({}), true, null],
    ["an agent run of 29 s ending", running, done(29_999), true, null],
    ["an agent run of 30 s ending", running, done(30_000), true, "finished"],
    ["an agent run of ten minutes ending", running, done(600_000), true, "finished"],
    ["a run of 30 s ending in a pane without an agent", running, done(30_000), false, null],
    ["a run ending without an end time", running, block({ state: "done", endedAt: null }), true, null],
    ["a run ending that was not running before", { ...running, running: false }, done(60_000), true, null],
    ["a different block that ended", { ...running, blockId: "blk-0" }, done(60_000), true, null],
    ["a failed agent run of a minute", running, done(60_000, { exitCode: 1 }), true, "finished"],
  ])("%s", (_, before, newest, agentPane, notice) => {
    expect(agentNotice(before, newest, agentPane)).toBe(notice);
  });
});
