import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommandBlock } from "../records/commandBlock";
import { commandBlock } from "../testing/blocks";
import type { Tab } from "../records/workspace";
import { useWorkspaceStore } from "../workspace/store";
import { notifyAgentState, pruneNotifyState } from "./agentNotifications";
import { notifyDesktop } from "./notifications";

vi.mock("./notifications", () => ({
  notifyDesktop: vi.fn(async () => {}),
  notificationSound: () => "message-new-instant",
}));
const sent = vi.mocked(notifyDesktop);

const block = (fields: Partial<CommandBlock>): CommandBlock =>
  commandBlock({ command: "claude", startedAt: 1_000, ...fields });
const asking = block({ awaitingInput: true });
const finished = (ranMs: number) => block({ state: "done", exitCode: 0, endedAt: 1_000 + ranMs });

const claude = { name: "Claude Code", cliCommand: "claude" };
const tab = (id: string, title: string, activePaneId: string): Tab => ({
  id,
  title,
  color: "orange",
  mode: "space",
  layoutId: "split",
  panes: [
    { id: `${id}-shell`, cwd: "/work" },
    { id: `${id}-agent`, cwd: "/work", agentConfig: claude },
  ],
  activePaneId,
});

let focused = false;
let pane = 0;
// Each case gets panes of its own, so the state of one never carries into the next.
let ids: { shell: string; agent: string; other: string };

beforeEach(() => {
  pane += 1;
  const work = tab(`t${pane}`, "Work", `t${pane}-agent`);
  const other = tab(`u${pane}`, "", `u${pane}-shell`);
  ids = { shell: work.panes[0]!.id, agent: work.panes[1]!.id, other: other.panes[1]!.id };
  useWorkspaceStore.setState({ tabs: [work, other], activeTabId: work.id, notifications: true, notifySound: true });
  focused = false;
  vi.stubGlobal("document", { hasFocus: () => focused });
  sent.mockClear();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

// Feeds the pane its blocks one state after the other, as the tracker reports them.
function feed(tabId: string, paneId: string, ...states: CommandBlock[][]) {
  for (const blocks of states) notifyAgentState(tabId, paneId, blocks);
}

describe("notifyAgentState", () => {
  it("raises nothing for the first state of a pane, nor for a pane without blocks", () => {
    notifyAgentState(`t${pane}`, ids.shell, [asking]);
    feed(`t${pane}`, ids.agent, [block({})], []);
    expect(sent).not.toHaveBeenCalled();
  });

  it.each<[string, () => [string, string], string, string]>([
    ["a terminal's question", () => [`t${pane}`, ids.shell], "A terminal needs your input", "Work"],
    ["an agent's question", () => [`t${pane}`, ids.agent], "Claude Code needs your input", "Work"],
    ["a question in a tab without a title", () => [`u${pane}`, ids.other], "Claude Code needs your input", "Korvel"],
  ])("names %s", (_, where, title, body) => {
    const [tabId, paneId] = where();
    feed(tabId, paneId, [block({})], [asking]);
    expect(sent.mock.calls).toEqual([[title, body, "message-new-instant"]]);
  });

  it("raises a question once, not at every change while it waits", () => {
    feed(`t${pane}`, ids.shell, [block({})], [asking], [asking], [block({ awaitingInput: true, output: "more" })]);
    expect(sent).toHaveBeenCalledTimes(1);
  });

  it.each<[string, number, boolean, string[]]>([
    ["an agent run of 29 s", 29_000, true, []],
    ["an agent run of 30 s", 30_000, true, ["Claude Code finished"]],
    ["a terminal's run of 30 s", 30_000, false, []],
  ])("tells of %s ending", (_, ranMs, agentPane, titles) => {
    feed(`t${pane}`, agentPane ? ids.agent : ids.shell, [block({})], [finished(ranMs)]);
    expect(sent.mock.calls.map(([title]) => title)).toEqual(titles);
  });

  it("sends no sound with notifySound off, and nothing with notifications off", () => {
    useWorkspaceStore.setState({ notifySound: false });
    feed(`t${pane}`, ids.shell, [block({})], [asking]);
    expect(sent.mock.calls).toEqual([["A terminal needs your input", "Work", undefined]]);
    useWorkspaceStore.setState({ notifications: false });
    feed(`t${pane}`, ids.agent, [block({})], [asking], [block({})], [finished(60_000)]);
    expect(sent).toHaveBeenCalledTimes(1);
  });

  it.each<[string, boolean, () => string, number]>([
    ["the focused window's active pane", true, () => ids.agent, 0],
    ["another pane of the focused window", true, () => ids.shell, 1],
    ["the active pane of a window without the focus", false, () => ids.agent, 1],
  ])("for %s raises %i", (_, hasFocus, paneOf, count) => {
    focused = hasFocus;
    feed(`t${pane}`, paneOf(), [block({})], [asking]);
    expect(sent).toHaveBeenCalledTimes(count);
  });

  it("keeps the state while the user looks, so a question already seen is not raised later", () => {
    focused = true;
    feed(`t${pane}`, ids.agent, [block({})], [asking]);
    focused = false;
    feed(`t${pane}`, ids.agent, [asking]);
    expect(sent).not.toHaveBeenCalled();
  });

  it("forgets the panes that are gone", () => {
    notifyAgentState(`t${pane}`, ids.shell, [block({})]);
    notifyAgentState(`t${pane}`, ids.agent, [block({})]);
    pruneNotifyState(new Set([ids.agent]));
    feed(`t${pane}`, ids.shell, [asking]);
    feed(`t${pane}`, ids.agent, [asking]);
    expect(sent.mock.calls.map(([title]) => title)).toEqual(["Claude Code needs your input"]);
  });
});
