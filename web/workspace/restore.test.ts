import { afterEach, describe, expect, it, vi } from "vitest";
import { setProjectStoresLoader } from "./links";
import { agent, testStore } from "./testStore";

afterEach(() => setProjectStoresLoader(null));

const quadTab = {
  folder: "/src/app",
  layoutId: "quad",
  mode: "space",
  projectId: "p-1",
  projectName: "App",
  title: "App",
  panes: [],
};

describe("restoring settings", () => {
  it("starts a first run on the home view with one empty tab and every default", () => {
    const { store, saved } = testStore();
    const state = store.getState();
    expect(state.view).toBe("home");
    expect(state.workspaceLive).toBe(false);
    expect(state.tabs).toHaveLength(1);
    expect(state.tabs[0]).toMatchObject({ title: "Workspace", color: "orange", mode: "space", layoutId: "single" });
    expect(state.tabs[0]!.panes).toEqual([{ id: expect.stringMatching(/^pane-/) }]);
    expect(state).toMatchObject({
      themeName: "Korvel",
      shell: "bash",
      fontSize: 14,
      fontFamily: '"JetBrains Mono", monospace',
      tabSize: 2,
      wordWrap: true,
      minimap: false,
      autoUpdate: true,
      notifications: true,
      notifySound: true,
      checkpointRestore: false,
      recents: [],
      presets: [],
    });
    expect(saved()).toBeUndefined();
  });

  it.each([
    ["a font size that is not a number", { fontSize: "abc" }, { fontSize: 14 }],
    ["a font size above the range", { fontSize: 400 }, { fontSize: 32 }],
    ["a font size below the range", { fontSize: 3 }, { fontSize: 8 }],
    ["a font size of null", { fontSize: null }, { fontSize: 14 }],
    ["a tab size of 0", { tabSize: 0 }, { tabSize: 1 }],
    ["a tab size as text", { tabSize: "4" }, { tabSize: 2 }],
    ["a tab size of 99", { tabSize: 99 }, { tabSize: 8 }],
    ["an unknown theme", { themeName: "Nope" }, { themeName: "Korvel" }],
    ["a theme that is not text", { themeName: 5 }, { themeName: "Korvel" }],
    ["a known theme", { themeName: "Solar" }, { themeName: "Solar" }],
    ["a shell of another platform", { shell: "powershell.exe" }, { shell: "bash" }],
    ["a shell that is not text", { shell: ["zsh"] }, { shell: "bash" }],
    ["zsh", { shell: "zsh" }, { shell: "zsh" }],
    ["a font family that is not text", { fontFamily: 12 }, { fontFamily: '"JetBrains Mono", monospace' }],
    ["a font family", { fontFamily: "Hack" }, { fontFamily: "Hack" }],
    ["a boolean as text", { wordWrap: "no", minimap: 1 }, { wordWrap: true, minimap: false }],
    [
      "booleans",
      { wordWrap: false, notifySound: false, checkpointRestore: true },
      { wordWrap: false, notifySound: false, checkpointRestore: true },
    ],
  ])("takes %s by the setter's rules", (_, record, expected) => {
    expect(testStore(record).store.getState()).toMatchObject(expected);
  });

  it.each([
    ["windows", "bash", "powershell.exe"],
    ["windows", "wsl.exe", "wsl.exe"],
    ["mac", "bash", "zsh"],
    ["linux", "cmd.exe", "bash"],
  ] as const)("on %s reads the saved shell %s as %s", (platform, shell, expected) => {
    expect(testStore({ shell }, platform).store.getState().shell).toBe(expected);
  });

  it("drops entries of recents and presets that are not objects", () => {
    const recent = { folder: "/a", layoutId: "split", mode: "space", agentCount: 0, agents: [], openedAt: 5 };
    const preset = { id: "preset-x-1", name: "Two", layoutId: "split", mode: "space", agents: [null, agent("codex")] };
    const { store } = testStore({ recents: [1, null, "x", [recent], recent], presets: [false, preset, "p"] });
    expect(store.getState().recents).toEqual([recent]);
    expect(store.getState().presets).toEqual([{ ...preset, agents: [{ name: "", cliCommand: "" }, agent("codex")] }]);
  });

  it("reads recents and presets that are not lists as empty", () => {
    const { store } = testStore({ recents: { folder: "/a" }, presets: "none" });
    expect(store.getState()).toMatchObject({ recents: [], presets: [] });
  });

  it("starts from the defaults when the record is not an object", () => {
    const { store } = testStore("[1,2]");
    expect(store.getState()).toMatchObject({ view: "home", themeName: "Korvel", fontSize: 14 });
  });
});

describe("restoring tabs", () => {
  it("drops a tab whose layout is unknown and clamps the active index", async () => {
    const bound: (string | null)[] = [];
    setProjectStoresLoader(async () => ({
      listProjectIds: async () => ["p-1"],
      setTaskProject: (id) => void bound.push(id),
      pullTasks: async () => undefined,
      pullAgents: async () => undefined,
    }));
    const { store } = testStore({
      lastTabs: [quadTab, { layoutId: "nine", mode: "space", title: "Gone", projectId: "p-2", panes: [] }],
      lastActiveTab: 1,
    });
    const state = store.getState();
    expect(state.view).toBe("workspace");
    expect(state.workspaceLive).toBe(true);
    expect(state.tabs).toHaveLength(1);
    const tab = state.activeTab();
    expect(tab).toMatchObject({ title: "App", layoutId: "quad", color: "orange" });
    expect(tab.panes.map((pane) => pane.cwd)).toEqual(["/src/app", "/src/app", "/src/app", "/src/app"]);
    // The binding is not carried onto the tab, but the saved record of the active tab is bound.
    expect(tab.projectId).toBeUndefined();
    expect(tab.launchFolder).toBeUndefined();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(bound).toEqual(["p-1"]);
  });

  it.each([
    ["an unknown kind", { kind: "editor", cwd: "/w" }, { cwd: "/w" }],
    ["a browser", { kind: "browser" }, { cwd: "/src/app", kind: "browser" }],
    ["a missing entry", null, { cwd: "/src/app" }],
    ["an agent with a blank command", { agent: { name: "claude", cliCommand: "  " } }, { cwd: "/src/app" }],
    ["an agent without a name", { agent: { cliCommand: "claude" } }, { cwd: "/src/app" }],
    [
      "an agent",
      { agent: { name: "claude", cliCommand: "claude --resume" } },
      { cwd: "/src/app", agentConfig: { name: "claude", cliCommand: "claude --resume", oneShot: false } },
    ],
  ])("restores a pane with %s", (_, pane, expected) => {
    const { store } = testStore({ lastTabs: [{ ...quadTab, layoutId: "single", panes: [pane] }] });
    const { id, ...rest } = store.getState().activeTab().panes[0]!;
    expect(id).toMatch(/^pane-/);
    expect(rest).toEqual(expected);
  });

  it("falls back to the last session, then to the home view", () => {
    const fromSession = testStore({
      lastTabs: "broken",
      lastSession: { ...quadTab, layoutId: "split" },
    }).store.getState();
    expect(fromSession.view).toBe("workspace");
    expect(fromSession.activeTab()).toMatchObject({ layoutId: "split", title: "App" });
    const nothing = testStore({ lastTabs: [{ layoutId: "x" }, 7], lastSession: { layoutId: "x" } }).store.getState();
    expect(nothing.view).toBe("home");
    expect(nothing.activeTab()).toMatchObject({ title: "Workspace", layoutId: "single" });
  });

  it("brings back only agents that are not one-shot, without their prompts", () => {
    const first = testStore();
    first.store.getState().launchWorkspace({
      layoutId: "split",
      folder: "/src/app",
      mode: "space",
      agents: [agent("wizard", { initialPrompt: "hi" }), agent("kept", { oneShot: false, systemPrompt: "be brief" })],
    });
    const second = testStore(first.saved());
    const panes = second.store.getState().activeTab().panes;
    expect(panes.map((pane) => pane.cwd)).toEqual(["/src/app", "/src/app"]);
    expect(panes[0]!.agentConfig).toBeUndefined();
    expect(panes[1]!.agentConfig).toEqual({ name: "kept", cliCommand: "kept --go", oneShot: false });
  });

  it("restores the saved tabs after the workspace was closed", () => {
    const first = testStore();
    first.store.getState().launchWorkspace({ layoutId: "quad", folder: "/src/app", mode: "space" });
    first.store.getState().closeWorkspace();
    expect(first.saved()!.lastSession).toBeNull();
    const again = testStore(first.saved()).store.getState();
    expect(again.view).toBe("workspace");
    expect(again.activeTab()).toMatchObject({ layoutId: "quad", title: "app" });
  });
});

describe("the saved record", () => {
  it("is written in its key order with absent fields left out", () => {
    const { store, savedText, saved } = testStore();
    store.getState().launchWorkspace({ layoutId: "single", folder: "/src/app", mode: "space" });
    expect(Object.keys(saved()!)).toEqual([
      "themeName",
      "shell",
      "fontSize",
      "fontFamily",
      "tabSize",
      "wordWrap",
      "minimap",
      "autoUpdate",
      "recents",
      "presets",
      "notifications",
      "notifySound",
      "checkpointRestore",
      "lastSession",
      "lastTabs",
      "lastActiveTab",
    ]);
    expect(saved()!.lastTabs).toEqual([
      { folder: "/src/app", layoutId: "single", mode: "space", title: "app", panes: [{ cwd: "/src/app" }] },
    ]);
    expect(savedText()).not.toContain("null");
    expect(savedText()).not.toContain("projectId");
  });

  it("is written as exactly this text, byte for byte", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_700_000_000_000);
    try {
      const preset = { id: "preset-1", name: "Pair", folder: "/src/app", layoutId: "split", mode: "space", agents: [] };
      const { store, savedText } = testStore({ presets: [preset] });
      const state = store.getState();
      state.setTheme("Arctic");
      state.setShell("zsh");
      state.setFontSize(16);
      state.setFontFamily("Mono");
      state.setTabSize(4);
      state.setWordWrap(false);
      state.setMinimap(true);
      state.setAutoUpdate(false);
      state.setNotifications(false);
      state.setNotifySound(false);
      state.setCheckpointRestore(true);
      state.launchWorkspace({
        layoutId: "split",
        folder: "/src/app",
        mode: "swarm",
        agents: [agent("claude", { oneShot: false })],
      });
      expect(savedText()).toBe(
        '{"themeName":"Arctic","shell":"zsh","fontSize":16,"fontFamily":"Mono","tabSize":4,"wordWrap":false,' +
          '"minimap":true,"autoUpdate":false,' +
          '"recents":[{"folder":"/src/app","layoutId":"split","mode":"swarm","agentCount":1,' +
          '"agents":[{"name":"claude","cliCommand":"claude --go","oneShot":false}],"openedAt":1700000000000}],' +
          '"presets":[{"id":"preset-1","name":"Pair","folder":"/src/app","layoutId":"split","mode":"space","agents":[]}],' +
          '"notifications":false,"notifySound":false,"checkpointRestore":true,' +
          '"lastSession":{"folder":"/src/app","layoutId":"split","mode":"swarm","title":"app",' +
          '"panes":[{"cwd":"/src/app","agent":{"name":"claude","cliCommand":"claude --go"}},{"cwd":"/src/app"}]},' +
          '"lastTabs":[{"folder":"/src/app","layoutId":"split","mode":"swarm","title":"app",' +
          '"panes":[{"cwd":"/src/app","agent":{"name":"claude","cliCommand":"claude --go"}},{"cwd":"/src/app"}]}],' +
          '"lastActiveTab":0}',
      );
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps the last saved tabs when a setting changes on the home view", () => {
    const { store, saved } = testStore({ lastTabs: [quadTab] });
    store.getState().setView("home");
    // Tab changes off the workspace view are not written...
    store.getState().renameTab(store.getState().activeTabId, "Renamed");
    expect(saved()).toBeUndefined();
    // ...and a setting change writes the tabs as they were last saved.
    store.getState().setMinimap(true);
    expect(saved()!.minimap).toBe(true);
    const cell = { cwd: "/src/app" };
    expect(saved()!.lastTabs).toEqual([
      { folder: "/src/app", layoutId: "quad", mode: "space", title: "App", panes: [cell, cell, cell, cell] },
    ]);
  });

  it.each([
    ["setFontSize", 40, "fontSize", 32],
    ["setFontSize", 2, "fontSize", 8],
    ["setTabSize", 0, "tabSize", 1],
    ["setTabSize", 5, "tabSize", 5],
  ] as const)("%s(%d) stores %s %d", (setter, value, key, expected) => {
    const { store, saved } = testStore();
    store.getState()[setter](value);
    expect(store.getState()[key]).toBe(expected);
    expect(saved()![key]).toBe(expected);
  });

  it("ignores a font size that is not a number and a theme that does not exist", () => {
    const { store, saved } = testStore();
    store.getState().setFontSize(Number.NaN);
    store.getState().setTheme("Nope");
    expect(store.getState()).toMatchObject({ fontSize: 14, themeName: "Korvel" });
    expect(saved()).toBeUndefined();
    store.getState().setTheme("Arctic");
    expect(store.getState().theme().name).toBe("Arctic");
    expect(saved()!.themeName).toBe("Arctic");
  });
});
