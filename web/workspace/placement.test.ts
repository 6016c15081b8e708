import { existsSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import { git, installNodeHost, makeRepo } from "../testing/nodeHost";
import { setGitModuleLoader, setPaneRenamedHandler, type WorktreeGit } from "./links";
import { NO_FREE_PANE } from "./placement";
import { activeTabShape, agent, testStore } from "./testStore";

afterEach(() => {
  setPaneRenamedHandler(() => {});
  setGitModuleLoader(null);
});

const agents = (count: number, prefix = "a") => Array.from({ length: count }, (_, i) => agent(`${prefix}${i + 1}`));

// A workspace launched on one folder with the given layout and agents.
function launched(layoutId: string, withAgents = 0) {
  const t = testStore();
  t.store.getState().launchWorkspace({ layoutId, folder: "/src/app", mode: "space", agents: agents(withAgents) });
  return t;
}

describe("launchAgentPane", () => {
  it.each([
    [
      "a full quad grows to six",
      "quad",
      4,
      { layoutId: "six", panes: ["a1", "a2", "a3", "a4", "-", "new"], active: 5 },
    ],
    ["an idle single active pane grows to split", "single", 0, { layoutId: "split", panes: ["-", "new"], active: 1 }],
    ["a quad takes its first free pane", "quad", 1, { layoutId: "quad", panes: ["a1", "new", "-", "-"], active: 1 }],
    [
      "a full sixteen stays as it was",
      "sixteen",
      16,
      { layoutId: "sixteen", panes: agents(16).map((a) => a.name), active: 0 },
    ],
  ])("%s", (_, layoutId, withAgents, expected) => {
    const { store } = launched(layoutId, withAgents);
    store.getState().setView("home");
    store.getState().launchAgentPane(agent("new"), "/src/app");
    expect(activeTabShape(store)).toEqual(expected);
    expect(store.getState()).toMatchObject({ view: "workspace", workspaceLive: true, pendingPanel: "terminals" });
  });

  it("keeps the kind, worktree and respawn count of the free pane it takes", () => {
    const { store } = launched("split");
    const tab = store.getState().activeTab();
    const free = tab.panes[1]!;
    store.getState().respawnPane(free.id);
    store.getState().launchAgentPane(agent("new"));
    const placed = store.getState().activeTab().panes[1]!;
    expect(placed).toMatchObject({ cwd: "/src/app", respawns: 1, agentConfig: agent("new") });
    expect(placed.id).not.toBe(free.id);
  });

  it("never takes a browser pane", () => {
    const { store } = launched("split");
    const tab = store.getState().activeTab();
    store.getState().setPaneKindIn(tab.id, tab.panes[1]!.id, "browser");
    store.getState().launchAgentPane(agent("new"));
    expect(activeTabShape(store)).toEqual({ layoutId: "quad", panes: ["-", "browser", "-", "new"], active: 3 });
  });
});

describe("launchCliInPane", () => {
  it("opens a new tab titled with the label when a sixteen-pane tab is full", () => {
    const { store, saved } = launched("sixteen", 16);
    store.getState().launchCliInPane({ cliCommand: "claude", label: "Handoff" });
    const state = store.getState();
    expect(state.tabs).toHaveLength(2);
    expect(state.activeTab()).toMatchObject({
      title: "Handoff",
      color: "red",
      layoutId: "single",
      launchFolder: "/src/app",
    });
    expect(state.activeTab().panes).toEqual([
      {
        id: state.activePaneId(),
        cwd: "/src/app",
        agentConfig: { name: "Handoff", cliCommand: "claude", oneShot: true },
      },
    ]);
    expect(saved()!.lastActiveTab).toBe(1);
  });

  it("takes the place of a replaced pane, carrying over nothing else", () => {
    const { store } = launched("quad", 4);
    const old = store.getState().activeTab().panes[2]!;
    store.getState().launchCliInPane({
      cliCommand: "codex",
      label: "Next",
      initialPrompt: "",
      replacePaneId: old.id,
      oneShot: false,
      cwd: "/w",
    });
    const pane = store.getState().activeTab().panes[2]!;
    expect(pane).toEqual({
      id: store.getState().activePaneId(),
      cwd: "/w",
      agentConfig: { name: "Next", cliCommand: "codex", oneShot: false },
    });
    expect(activeTabShape(store).layoutId).toBe("quad");
  });

  it("reads a replaced pane of another tab as not given", () => {
    const { store } = launched("single");
    const other = store.getState().activeTab().panes[0]!.id;
    store.getState().newTab();
    store.getState().launchCliInPane({ cliCommand: "codex", label: "Next", replacePaneId: other });
    expect(activeTabShape(store)).toEqual({ layoutId: "split", panes: ["-", "Next"], active: 1 });
  });
});

describe("launchAgentInWorktree", () => {
  function fakeGit(failCreate?: string) {
    const calls: string[] = [];
    const git: WorktreeGit = {
      async createWorktree(repo, branch) {
        calls.push(`create ${repo} ${branch}`);
        if (failCreate) throw new Error(failCreate);
        return { path: `${repo}-worktrees/${branch.replace(/\//g, "-")}`, branch, head: "abc1234" };
      },
      async removeWorktree(repo, worktree, options) {
        calls.push(`remove ${repo} ${worktree} force=${options?.force}`);
        return { removed: true, dirtyBlocked: false };
      },
    };
    setGitModuleLoader(async () => git);
    return calls;
  }

  it("places the agent in the worktree and records it on the pane", async () => {
    const calls = fakeGit();
    const { store, saved } = launched("single");
    const path = await store.getState().launchAgentInWorktree(agent("fix"), "/src/app", "korvel/fix");
    expect(path).toBe("/src/app-worktrees/korvel-fix");
    const pane = store.getState().activeTab().panes[1]!;
    expect(pane).toMatchObject({
      cwd: path,
      agentConfig: agent("fix"),
      worktree: { repoPath: "/src/app", branch: "korvel/fix", path },
    });
    expect(calls).toEqual(["create /src/app korvel/fix"]);
    expect((saved()!.lastTabs as { panes: unknown[] }[])[0]!.panes).toHaveLength(2);
  });

  it("removes the worktree and rejects when a sixteen-pane tab is full", async () => {
    const calls = fakeGit();
    const { store } = launched("sixteen", 16);
    const before = activeTabShape(store);
    await expect(store.getState().launchAgentInWorktree(agent("fix"), "/src/app", "korvel/fix")).rejects.toThrow(
      NO_FREE_PANE,
    );
    expect(NO_FREE_PANE).toBe("No free pane to launch the agent in. Close a pane or open a new tab, then try again.");
    expect(calls).toEqual(["create /src/app korvel/fix", "remove /src/app /src/app-worktrees/korvel-fix force=true"]);
    expect(activeTabShape(store)).toEqual(before);
  });

  it("hands a failure to create the worktree to the caller and changes nothing", async () => {
    fakeGit("Worktree path already exists: /src/app-worktrees/korvel-fix");
    const { store } = launched("single");
    const before = store.getState().activeTab();
    await expect(store.getState().launchAgentInWorktree(agent("fix"), "/src/app", "korvel/fix")).rejects.toThrow(
      "Worktree path already exists: /src/app-worktrees/korvel-fix",
    );
    expect(store.getState().activeTab()).toBe(before);
  });
});

describe("launchAgentInWorktree with the real git module", () => {
  it("makes a worktree for a placed agent, and removes it again when no pane is free", async () => {
    const host = installNodeHost();
    try {
      const repo = await makeRepo(host.tempDir("app"));
      const { store } = launched("single");
      const path = await store.getState().launchAgentInWorktree(agent("fix"), repo, "korvel/fix");
      expect(git(path, "rev-parse", "--abbrev-ref", "HEAD").trim()).toBe("korvel/fix");
      expect(store.getState().activeTab().panes[1]).toMatchObject({ cwd: path, worktree: { repoPath: repo, path } });

      const full = launched("sixteen", 16).store;
      const rejected = full.getState().launchAgentInWorktree(agent("late"), repo, "korvel/late");
      await expect(rejected).rejects.toThrow(NO_FREE_PANE);
      expect(existsSync(path.replace("korvel-fix", "korvel-late"))).toBe(false);
      expect(git(repo, "worktree", "list").split("\n").filter(Boolean)).toHaveLength(2);
    } finally {
      host.uninstall();
    }
  });
});

describe("closing, splitting and refitting panes", () => {
  it("shrinks the layout as panes close one by one", () => {
    const { store } = launched("six");
    const layouts: string[] = [];
    for (let i = 0; i < 6; i += 1) {
      const tab = store.getState().activeTab();
      store.getState().closePaneIn(tab.id, tab.panes[tab.panes.length - 1]!.id);
      layouts.push(`${store.getState().activeTab().layoutId}/${store.getState().activeTab().panes.length}`);
    }
    expect(layouts).toEqual(["six/5", "quad/4", "quad/3", "split/2", "single/1", "single/1"]);
    // The last close gave the tab one new pane without a folder.
    expect(Object.keys(store.getState().activeTab().panes[0]!)).toEqual(["id"]);
  });

  it("makes the first pane active when the active pane closes", () => {
    const { store } = launched("quad");
    const tab = store.getState().activeTab();
    store.getState().setActivePaneIn(tab.id, tab.panes[2]!.id);
    store.getState().closePaneIn(tab.id, tab.panes[3]!.id);
    expect(store.getState().activePaneId()).toBe(tab.panes[2]!.id);
    store.getState().closePaneIn(tab.id, tab.panes[2]!.id);
    expect(store.getState().activePaneId()).toBe(tab.panes[0]!.id);
  });

  it("drops the panes past a smaller layout and moves the focus off a dropped one", () => {
    const { store } = launched("six");
    const tab = store.getState().activeTab();
    store.getState().setActivePaneIn(tab.id, tab.panes[4]!.id);
    store.getState().setLayout("quad");
    expect(
      store
        .getState()
        .activeTab()
        .panes.map((pane) => pane.id),
    ).toEqual(tab.panes.slice(0, 4).map((p) => p.id));
    expect(store.getState().activePaneId()).toBe(tab.panes[0]!.id);
    store.getState().setLayout("nope");
    expect(store.getState().activeTab().layoutId).toBe("quad");
  });

  it("adds the panes of a larger layout in the tab's folder", () => {
    const { store } = launched("single");
    store.getState().setLayout("quad");
    expect(
      store
        .getState()
        .activeTab()
        .panes.map((pane) => pane.cwd),
    ).toEqual(Array(4).fill("/src/app"));
  });

  it("splits to the next larger layout and leaves a sixteen as it is", () => {
    const { store } = launched("twelve");
    const id = store.getState().activeTabId;
    store.getState().splitPaneIn(id, "/other");
    expect(activeTabShape(store)).toMatchObject({ layoutId: "fourteen", active: 13 });
    expect(store.getState().activeTab().panes[13]!.cwd).toBe("/other");
    store.getState().splitPaneIn(id);
    store.getState().splitPaneIn(id);
    expect(activeTabShape(store)).toMatchObject({ layoutId: "sixteen", active: 15 });
  });
});

describe("respawnPane", () => {
  it("gives the pane a new id each time, counts it and keeps it active", () => {
    const renamed: string[] = [];
    setPaneRenamedHandler((from, to) => renamed.push(`${from}>${to}`));
    const { store } = launched("single");
    const first = store.getState().activePaneId()!;
    store.getState().respawnPane(first);
    const second = store.getState().activePaneId()!;
    store.getState().respawnPane(second);
    const pane = store.getState().activeTab().panes[0]!;
    expect(pane.respawns).toBe(2);
    expect(new Set([first, second, pane.id]).size).toBe(3);
    expect(store.getState().activePaneId()).toBe(pane.id);
    expect(renamed).toEqual([`${first}>${second}`, `${second}>${pane.id}`]);
  });
});

describe("tabs", () => {
  function threeTabs() {
    const t = launched("single");
    t.store.getState().newTab();
    t.store.getState().newTab();
    return t;
  }

  it.each([
    ["the active second of three", 1, 2],
    ["the active third of three", 2, 1],
  ])("closing %s activates the tab that takes its place", (_, closed, expected) => {
    const { store } = threeTabs();
    const ids = store.getState().tabs.map((tab) => tab.id);
    store.getState().switchTab(ids[closed]!);
    store.getState().closeTab(ids[closed]!);
    expect(store.getState().activeTabId).toBe(ids[expected]);
  });

  it("colours new tabs in turn and shows the home view for them", () => {
    const { store } = threeTabs();
    expect(store.getState().tabs.map((tab) => tab.color)).toEqual(["orange", "red", "green"]);
    expect(store.getState().view).toBe("home");
  });

  it("closing the last tab forgets the session and goes home", () => {
    const { store, saved } = launched("quad");
    store.getState().closeTab(store.getState().activeTabId);
    expect(store.getState()).toMatchObject({ view: "home", workspaceLive: false });
    expect(activeTabShape(store)).toEqual({ layoutId: "single", panes: ["-"], active: 0 });
    expect(saved()!.lastSession).toBeNull();
    expect(saved()!.lastTabs).toHaveLength(1);
  });

  it.each([
    ["Workspace", "Billing", "Billing"],
    ["app", "Billing", "app"],
    ["Workspace", "", "Workspace"],
  ])("binding a project to a tab titled %s with the name %s titles it %s", (title, name, expected) => {
    const { store } = launched("single");
    store.getState().renameTab(store.getState().activeTabId, title);
    store.getState().bindActiveTabProject("p-9", name);
    expect(store.getState().activeTab()).toMatchObject({ projectId: "p-9", title: expected });
  });

  it("forgetting a project unbinds its tabs and drops its recents", () => {
    const { store, saved } = testStore();
    store
      .getState()
      .launchWorkspace({ layoutId: "single", folder: "/p", mode: "space", projectId: "p-1", projectName: "P" });
    store
      .getState()
      .launchWorkspace({ layoutId: "single", folder: "/q", mode: "space", projectId: "p-1", projectName: "P" });
    store.getState().forgetProject("p-1");
    expect(store.getState().recents).toEqual([]);
    expect(store.getState().activeTab().projectId).toBeUndefined();
    expect(saved()!.lastSession).toBeNull();
  });
});

describe("launchWorkspace", () => {
  it.each([
    [{ layoutId: "quad", folder: "C:\\code\\app\\", mode: "space" as const }, "app", "terminals"],
    [{ layoutId: "single", mode: "swarm" as const }, "Swarm", "swarm"],
    [{ layoutId: "single", mode: "space" as const, panel: "orlund" }, "Workspace", "orlund"],
    [
      { layoutId: "single", folder: "/a", mode: "space" as const, projectId: "p", projectName: "Shop" },
      "Shop",
      "terminals",
    ],
  ])("titles and routes %o", (launch, title, panel) => {
    const { store } = testStore();
    store.getState().launchWorkspace(launch);
    expect(store.getState().activeTab().title).toBe(title);
    expect(store.getState()).toMatchObject({ view: "workspace", workspaceLive: true, pendingPanel: panel });
  });

  it("reads an unknown layout as single and counts only agents with a command", () => {
    const { store } = testStore();
    store.getState().launchWorkspace({
      layoutId: "nine",
      folder: "/a",
      mode: "space",
      agents: [agent("x", { cliCommand: " " }), agent("y")],
    });
    expect(activeTabShape(store)).toEqual({ layoutId: "single", panes: ["-"], active: 0 });
    expect(store.getState().recents[0]).toMatchObject({ layoutId: "single", agentCount: 1, agents: [agent("y")] });
  });

  it("keeps the tab's id and colour", () => {
    const { store } = testStore();
    const before = store.getState().activeTab();
    store.getState().launchWorkspace({ layoutId: "split", folder: "/a", mode: "space" });
    expect(store.getState().activeTab()).toMatchObject({ id: before.id, color: before.color, launchFolder: "/a" });
  });
});
