import { describe, expect, it } from "vitest";
import { agentDisplayName } from "../agents/agentClis";
import type { AgentConfig, Preset, RecentWorkspace } from "../records/workspace";
import {
  countCaption,
  editAgents,
  FIRST_CHOICE,
  quickPick,
  WIZARD_COUNTS,
  wizardLaunch,
  wizardLayout,
  withFolder,
  withPreset,
  withRecent,
  type WizardChoice,
} from "./wizardLogic";

const agent = (name: string, cliCommand: string): AgentConfig => ({ name, cliCommand });
const recent = (fields: Partial<RecentWorkspace>): RecentWorkspace => ({
  folder: "/w/r",
  layoutId: "quad",
  mode: "swarm",
  agentCount: 0,
  agents: [],
  openedAt: 1,
  ...fields,
});
const preset = (fields: Partial<Preset>): Preset => ({
  id: "p1",
  name: "P",
  layoutId: "six",
  mode: "space",
  agents: [],
  ...fields,
});

describe("the wizard's counts", () => {
  it("offers seven counts, each on its layout, captioned with columns by rows", () => {
    expect(WIZARD_COUNTS.map((count) => [wizardLayout(count).id, countCaption(wizardLayout(count))])).toEqual([
      ["single", "1 terminal · 1×1"],
      ["split", "2 terminals · 2×1"],
      ["quad", "4 terminals · 2×2"],
      ["six", "6 terminals · 3×2"],
      ["eight", "8 terminals · 4×2"],
      ["ten", "10 terminals · 5×2"],
      ["twelve", "12 terminals · 4×3"],
    ]);
  });

  it("takes a count no layout has as the single layout", () => {
    expect(wizardLayout(3).id).toBe("single");
  });
});

describe("agentDisplayName", () => {
  it.each([
    ["claude", "Claude Code"],
    ["codex", "Codex"],
    ["agy", "Antigravity"],
    ["gemini", "Gemini (legacy)"],
    ["aider --yes", "aider --yes"],
    ["toString", "toString"],
  ])("names %j %j", (command, name) => {
    expect(agentDisplayName(command)).toBe(name);
  });
});

describe("quick picks on a card", () => {
  // Applies the steps to the first card of a one-pane choice, as the cards do.
  function card(steps: ({ pick: string } | { name: string })[]): AgentConfig | undefined {
    let agents: AgentConfig[] = [];
    for (const step of steps) {
      const change = "pick" in step ? quickPick(agents[0], step.pick) : { name: step.name };
      agents = editAgents(agents, 1, 0, change);
    }
    return agents[0];
  }

  it.each([
    ["claude on an empty card", [{ pick: "claude" }], agent("Claude Code", "claude")],
    ["claude then codex", [{ pick: "claude" }, { pick: "codex" }], agent("Codex", "codex")],
    ["a typed name, then codex", [{ name: "Reviewer" }, { pick: "codex" }], agent("Reviewer", "codex")],
    [
      "agy, then a typed name, then claude",
      [{ pick: "agy" }, { name: "Mine" }, { pick: "claude" }],
      agent("Mine", "claude"),
    ],
  ])("%s", (_what, steps, expected) => {
    expect(card(steps)).toEqual(expected);
  });
});

describe("editAgents", () => {
  it("keeps one agent per pane: twelve after entering panes 1 and 3 of twelve", () => {
    let agents = editAgents([], 12, 0, { name: "A", cliCommand: "claude" });
    agents = editAgents(agents, 12, 2, { cliCommand: "codex" });
    expect(agents).toHaveLength(12);
    expect(agents[0]).toEqual(agent("A", "claude"));
    expect(agents[2]).toEqual(agent("", "codex"));
    expect(agents.filter((entry) => entry.cliCommand === "")).toHaveLength(10);
  });

  it("cuts entries beyond the pane count only at the next edit", () => {
    const twelve = editAgents([], 12, 2, { cliCommand: "codex" });
    const choice: WizardChoice = { count: 2, agents: twelve };
    expect(choice.agents).toHaveLength(12);
    expect(editAgents(choice.agents, 2, 1, { name: "x" })).toEqual([agent("", ""), agent("x", "")]);
  });
});

describe("wizardLaunch", () => {
  const twelve = editAgents(editAgents([], 12, 0, agent("A", "claude")), 12, 2, agent("C", "codex"));

  it("back at two terminals launches pane 1 with its agent and no agent beyond pane 2", () => {
    expect(wizardLaunch({ folder: "/w", count: 2, agents: twelve }, true)).toEqual({
      folder: "/w",
      layoutId: "split",
      mode: "space",
      agents: [agent("A", "claude"), agent("", "")],
    });
  });

  it("launches without agents from the first step however many were entered", () => {
    expect(wizardLaunch({ count: 12, agents: twelve, projectId: "p", projectName: "P" }, false)).toEqual({
      layoutId: "twelve",
      mode: "space",
      projectId: "p",
      projectName: "P",
    });
  });

  it("launches the first choice as one plain shell in the home folder", () => {
    expect(wizardLaunch(FIRST_CHOICE, true)).toEqual({ layoutId: "single", mode: "space", agents: [] });
  });
});

describe("recents, presets and the picked folder", () => {
  const projectRecent = recent({
    folder: "/w/proj",
    layoutId: "eight",
    projectId: "pr-1",
    projectName: "Alpha",
    agents: [agent("A", "claude")],
    agentCount: 1,
  });

  it("a recent gives folder, project, count and agents, not its mode", () => {
    const chosen = withRecent(FIRST_CHOICE, projectRecent);
    expect(chosen).toEqual({
      folder: "/w/proj",
      projectId: "pr-1",
      projectName: "Alpha",
      count: 8,
      agents: [agent("A", "claude")],
    });
    expect(wizardLaunch(chosen, false).mode).toBe("space");
  });

  it("a recent of another kind replaces the bound project, and one of an unknown layout keeps the count", () => {
    const bound = withRecent(FIRST_CHOICE, projectRecent);
    expect(withRecent(bound, recent({ folder: "/w/plain", layoutId: "huge" }))).toEqual({
      folder: "/w/plain",
      count: 8,
      agents: [],
    });
    expect(withRecent({ ...bound }, recent({ folder: "", projectId: "pr-2", layoutId: "split" }))).toEqual({
      projectId: "pr-2",
      count: 2,
      agents: [],
    });
  });

  it("a picked folder after a project's recent unbinds the project; a preset keeps it", () => {
    const bound = withRecent(FIRST_CHOICE, projectRecent);
    expect(withFolder(bound, "/w/other")).toEqual({ folder: "/w/other", count: 8, agents: [agent("A", "claude")] });
    const fromPreset = withPreset(bound, preset({ folder: "/w/preset", agents: [agent("B", "codex")] }));
    expect(fromPreset).toEqual({
      folder: "/w/preset",
      projectId: "pr-1",
      projectName: "Alpha",
      count: 6,
      agents: [agent("B", "codex")],
    });
    expect(withPreset(bound, preset({ layoutId: "gone" })).folder).toBe("/w/proj");
  });
});
