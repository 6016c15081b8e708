import { describe, expect, it } from "vitest";
import {
  EDITABLE_SELECTOR,
  cyclePaneId,
  routeShortcut,
  shortcutGroup,
  stopShortcut,
  swallow,
  type KeyPress,
  type ShortcutAction,
  type ShortcutContext,
} from "./shortcuts";

const press = (key: string, extra: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: true,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  repeat: false,
  ...extra,
});

const workspace: ShortcutContext = {
  view: "workspace",
  inEditable: false,
  hasActiveEditorPath: false,
  activeTabHasPanes: true,
};

describe("routeShortcut", () => {
  it.each([
    // key press, context, action
    ["Ctrl+T in the workspace", press("t"), workspace, { kind: "newTab" }],
    ["Command+T in the workspace", press("t", { ctrlKey: false, metaKey: true }), workspace, { kind: "newTab" }],
    ["Ctrl+W in the workspace (also from a terminal)", press("w"), workspace, { kind: "closeTab" }],
    ["Ctrl+1", press("1"), workspace, { kind: "switchTab", index: 0 }],
    ["Ctrl+4", press("4"), workspace, { kind: "switchTab", index: 3 }],
    ["Ctrl+9", press("9"), workspace, { kind: "switchTab", index: 8 }],
    ["Ctrl+Shift+D", press("D", { shiftKey: true }), workspace, { kind: "splitPane" }],
    ["Ctrl+Tab", press("Tab"), workspace, { kind: "cyclePane", direction: 1 }],
    ["Ctrl+Shift+Tab", press("Tab", { shiftKey: true }), workspace, { kind: "cyclePane", direction: -1 }],
    [
      "Ctrl+Shift+Tab as WebKitGTK reports it",
      press("Unidentified", { code: "Tab", shiftKey: true }),
      workspace,
      { kind: "cyclePane", direction: -1 },
    ],
    ["Ctrl+Shift+W", press("W", { shiftKey: true }), workspace, { kind: "closePane" }],
    ["Ctrl+= zooms in", press("="), workspace, { kind: "zoom", step: "in" }],
    ["Ctrl++ zooms in", press("+", { shiftKey: true }), workspace, { kind: "zoom", step: "in" }],
    ["Ctrl+- zooms out", press("-"), workspace, { kind: "zoom", step: "out" }],
    ["Ctrl+_ zooms out", press("_", { shiftKey: true }), workspace, { kind: "zoom", step: "out" }],
    ["Ctrl+0 resets", press("0"), workspace, { kind: "zoom", step: "reset" }],
    ["zoom works in a text field", press("="), { ...workspace, inEditable: true }, { kind: "zoom", step: "in" }],
    ["zoom works on the home view", press("0"), { ...workspace, view: "home" }, { kind: "zoom", step: "reset" }],
    ["F5 never reloads", press("F5", { ctrlKey: false }), { ...workspace, view: "home" }, { kind: "blockReload" }],
    ["Ctrl+R never reloads, even in a field", press("r"), { ...workspace, inEditable: true }, { kind: "blockReload" }],
    ["Ctrl+Shift+R never reloads", press("R", { shiftKey: true }), workspace, { kind: "blockReload" }],
    ["Ctrl+, opens settings", press(","), { ...workspace, view: "home" }, { kind: "openSettings" }],
    ["Ctrl+S saves with an active file", press("s"), { ...workspace, hasActiveEditorPath: true }, { kind: "save" }],
    [
      "Ctrl+Shift+S saves too",
      press("S", { shiftKey: true }),
      { ...workspace, hasActiveEditorPath: true, inEditable: true },
      { kind: "save" },
    ],
  ] as const)("%s", (_name, key, context, action) => {
    expect(routeShortcut(key, context)).toEqual(action);
  });

  it.each([
    ["Ctrl+W inside a text field", press("w"), { ...workspace, inEditable: true }],
    ["Ctrl+T inside the code editor", press("t"), { ...workspace, inEditable: true }],
    ["Ctrl+T on the home view", press("t"), { ...workspace, view: "home" }],
    ["Ctrl+1 in the wizard", press("1"), { ...workspace, view: "wizard" }],
    ["Ctrl+P, which the editor's quick open answers", press("p"), { ...workspace, hasActiveEditorPath: true }],
    ["Ctrl+Alt+T", press("t", { altKey: true }), workspace],
    ["a held Ctrl+W", press("w", { repeat: true }), workspace],
    ["a held Ctrl+Tab", press("Tab", { repeat: true }), workspace],
    ["Ctrl+Tab in a tab without panes", press("Tab"), { ...workspace, activeTabHasPanes: false }],
    ["Ctrl+Shift+W in a tab without panes", press("W", { shiftKey: true }), { ...workspace, activeTabHasPanes: false }],
    ["Ctrl+S without an active file (the terminal keeps it)", press("s"), workspace],
    ["Ctrl+C (the terminal's interrupt)", press("c"), workspace],
    ["Ctrl+0 with Shift", press("0", { shiftKey: true }), workspace],
    ["Ctrl+Shift+T", press("T", { shiftKey: true }), workspace],
    ["T without a modifier", press("t", { ctrlKey: false }), workspace],
  ] as const)("%s does nothing", (_name, key, context) => {
    expect(routeShortcut(key, context)).toBeNull();
  });

  it("leaves the tab and pane keys to the tab bar and the rest to the root", () => {
    expect(shortcutGroup({ kind: "closeTab" })).toBe("tabs");
    expect(shortcutGroup({ kind: "switchTab", index: 3 })).toBe("tabs");
    expect(shortcutGroup({ kind: "zoom", step: "in" })).toBe("app");
    expect(shortcutGroup({ kind: "blockReload" })).toBe("app");
  });
});

describe("EDITABLE_SELECTOR", () => {
  it("holds text fields, the code editor and editable elements, but not the terminal's input", () => {
    expect(EDITABLE_SELECTOR.split(", ")).toEqual([
      "input",
      "textarea:not(.xterm-helper-textarea)",
      '[contenteditable="true"]',
      ".monaco-editor",
    ]);
  });
});

describe("swallow", () => {
  it("stops an acted-on key from reaching any later listener, the terminal's included", () => {
    const calls: string[] = [];
    swallow({
      preventDefault: () => calls.push("preventDefault"),
      stopPropagation: () => calls.push("stopPropagation"),
      stopImmediatePropagation: () => calls.push("stopImmediatePropagation"),
    });
    expect(calls.sort()).toEqual(["preventDefault", "stopImmediatePropagation", "stopPropagation"]);
  });
});

describe("stopShortcut", () => {
  const calls = (action: ShortcutAction) => {
    const seen: string[] = [];
    stopShortcut(
      {
        preventDefault: () => seen.push("preventDefault"),
        stopPropagation: () => seen.push("stopPropagation"),
        stopImmediatePropagation: () => seen.push("stopImmediatePropagation"),
      },
      action,
    );
    return seen.sort();
  };

  // The terminal's own key listener runs after the window's: only a key that travels on reaches
  // the shell.
  it.each([
    [
      "F5 or Ctrl+R: no reload, and the key reaches the terminal",
      routeShortcut(press("r"), workspace)!,
      ["preventDefault"],
    ],
    [
      "a zoom key goes no further",
      routeShortcut(press("="), workspace)!,
      ["preventDefault", "stopImmediatePropagation", "stopPropagation"],
    ],
    [
      "a new tab goes no further",
      routeShortcut(press("t"), workspace)!,
      ["preventDefault", "stopImmediatePropagation", "stopPropagation"],
    ],
  ])("%s", (_name, action, expected) => {
    expect(calls(action)).toEqual(expected);
  });
});

describe("cyclePaneId", () => {
  const ids = ["a", "b", "c"];
  it.each([
    ["c", 1, "a"],
    ["a", -1, "c"],
    ["a", 1, "b"],
    ["b", -1, "a"],
    ["gone", 1, "b"],
    [null, -1, "c"],
  ] as const)("from %s by %d gives %s", (active, direction, next) => {
    expect(cyclePaneId(ids, active, direction)).toBe(next);
  });
  it("gives nothing without panes", () => {
    expect(cyclePaneId([], "a", 1)).toBeNull();
  });
});
