import { describe, expect, it } from "vitest";
import { WORKTREE_BRANCH_TEMPLATE, resolveBranchName } from "../git/branchNames";
import {
  changesOf,
  deletesOnClose,
  draftOf,
  hasRoomForAgent,
  isUnsaved,
  launchConfig,
  launchFolder,
  queuedCount,
  shownColumns,
  slugSource,
  type BoardTask,
} from "./kanbanRules";

const task = (fields: Partial<BoardTask> = {}): BoardTask => ({
  id: "task-1",
  instructions: "",
  status: "todo",
  ...fields,
});

describe("the board's columns", () => {
  it.each([
    ["no tasks", [], ["todo", "in-progress", "in-review", "complete"]],
    ["a complete task", [task({ status: "complete" })], ["todo", "in-progress", "in-review", "complete"]],
    [
      "a cancelled task",
      [task(), task({ status: "cancelled" })],
      ["todo", "in-progress", "in-review", "complete", "cancelled"],
    ],
  ])("with %s", (_name, tasks, statuses) => {
    expect(shownColumns(tasks).map((column) => column.status)).toEqual(statuses);
  });

  it("queues the tasks that are neither complete nor cancelled", () => {
    const statuses = ["todo", "in-progress", "in-review", "complete", "cancelled", "todo"] as const;
    expect(queuedCount(statuses.map((status) => task({ status })))).toBe(4);
  });
});

describe("the task dialog", () => {
  const saved = task({ instructions: "do x", taskKnowledge: "kb", status: "in-review", agentId: "agent-1" });

  it.each([
    ["nothing", {}, false],
    ["the instructions", { instructions: "do y" }, true],
    ["the knowledge", { knowledge: "" }, true],
    ["the status", { status: "complete" as const }, true],
    ["the agent", { agentId: "" }, true],
  ])("is unsaved or not after a change of %s", (_name, change, unsaved) => {
    expect(isUnsaved(saved, { ...draftOf(saved), ...change })).toBe(unsaved);
  });

  it("reads absent knowledge and agent as empty, and writes empty ones as absent", () => {
    const draft = draftOf(task({ instructions: "do x" }));
    expect(draft).toEqual({ instructions: "do x", knowledge: "", status: "todo", agentId: "" });
    expect(isUnsaved(task({ instructions: "do x" }), draft)).toBe(false);
    expect(changesOf(draft, "in-progress")).toEqual({
      instructions: "do x",
      taskKnowledge: undefined,
      status: "in-progress",
      agentId: undefined,
    });
  });

  it.each([
    ["the blank task just added", task(), "task-1", true],
    ["a blank task opened from the board", task(), null, false],
    ["a blank task the service has", task({ remoteId: "rt-1" }), "task-1", false],
    ["the task just added, given instructions", task({ instructions: "do x" }), "task-1", false],
    ["the task just added, given only knowledge", task({ taskKnowledge: "kb" }), "task-1", false],
    ["a task already deleted", undefined, "task-1", false],
  ])("closing deletes or keeps %s", (_name, current, justAdded, deletes) => {
    expect(deletesOnClose(current, justAdded)).toBe(deletes);
  });
});

describe("an agent launched on a task", () => {
  const draft = (instructions: string, knowledge = "") => ({
    instructions,
    knowledge,
    status: "todo" as const,
    agentId: "",
  });

  it.each([
    [
      "instructions and knowledge, one empty line apart",
      draft("Fix it", "See #12"),
      undefined,
      {
        name: "Task",
        cliCommand: "claude",
        initialPrompt: "Fix it\n\nSee #12",
      },
    ],
    ["no knowledge", draft("Fix it"), undefined, { name: "Task", cliCommand: "claude", initialPrompt: "Fix it" }],
    [
      "a chosen definition with its system prompt",
      draft("Fix it"),
      { name: "Reviewer", cliCommand: "codex", systemPrompt: "Be strict" },
      { name: "Reviewer", cliCommand: "codex", initialPrompt: "Fix it", systemPrompt: "Be strict" },
    ],
    [
      "a definition without a system prompt",
      draft("Fix it"),
      { name: "Plain", cliCommand: "agy", systemPrompt: "" },
      { name: "Plain", cliCommand: "agy", initialPrompt: "Fix it" },
    ],
  ])("gets %s", (_name, given, agent, config) => {
    expect(launchConfig(given, agent)).toEqual(config);
  });

  it.each([
    ["a free pane", "quad", [{ id: "a", agentConfig: { name: "x", cliCommand: "x" } }, { id: "b" }], "a", true],
    [
      "only the active pane idle, in a grid that can grow",
      "split",
      [{ id: "a" }, { id: "b", agentConfig: { name: "x", cliCommand: "x" } }],
      "a",
      true,
    ],
    [
      "a full sixteen",
      "sixteen",
      Array.from({ length: 16 }, (_, i) => ({ id: `p${i}`, agentConfig: { name: "x", cliCommand: "x" } })),
      "p0",
      false,
    ],
  ])("finds room or not with %s", (_name, layoutId, panes, activePaneId, room) => {
    const tab = {
      id: "t",
      title: "Workspace",
      color: "red" as const,
      mode: "space" as const,
      layoutId,
      panes,
      activePaneId,
    };
    expect(hasRoomForAgent(tab)).toBe(room);
  });

  it("starts in the first pane's folder that has one", () => {
    expect(launchFolder({ panes: [{ id: "a" }, { id: "b", cwd: "/work/b" }, { id: "c", cwd: "/work/c" }] })).toBe(
      "/work/b",
    );
    expect(launchFolder({ panes: [{ id: "a" }] })).toBeUndefined();
  });

  it.each([
    [
      "the first 40 characters",
      "Refactor the session store so that every write goes through one queue",
      "korvel/refactor-the-session-store-so-that-every",
    ],
    ["a leading dash", "-rf / --force everything", "korvel/rf-force-everything"],
    ["dots that would climb", "fix ../../etc and a..b", "korvel/fix-etc-and-a-b"],
    ["nothing at all", "", "korvel/task-1"],
  ])("takes its branch name from %s", (_name, instructions, branch) => {
    const name = resolveBranchName(WORKTREE_BRANCH_TEMPLATE, {
      taskSlug: slugSource(draft(instructions), "task-1"),
      taskId: "task-1",
    });
    expect(name).toBe(branch);
    expect(name).not.toMatch(/\.\.|^-|\/-|[\s~^:?*[\\]/);
  });
});
