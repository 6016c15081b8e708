// Which window-wide key press does what. Plain logic: the frame's key listeners ask it and act.
import type { WorkspaceView } from "../records/workspace";

// The tab and pane shortcuts do nothing where the user types into the page.
import { EDITABLE_SELECTOR, startsInEditable } from "../records/editable";
export { EDITABLE_SELECTOR, startsInEditable };

export interface KeyPress {
  key: string;
  // Consulted only where the engine reports no key: WebKitGTK gives Shift+Tab (ISO_Left_Tab)
  // the key "Unidentified" and the code "Tab".
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
}

export type ShortcutAction =
  | { kind: "blockReload" }
  | { kind: "zoom"; step: "in" | "out" | "reset" }
  | { kind: "openSettings" }
  | { kind: "save" }
  | { kind: "newTab" }
  | { kind: "closeTab" }
  | { kind: "switchTab"; index: number }
  | { kind: "splitPane" }
  | { kind: "cyclePane"; direction: 1 | -1 }
  | { kind: "closePane" };

// "app" shortcuts are the root's, "tabs" the tab bar's (they need the workspace's blocks).
export type ShortcutGroup = "app" | "tabs";

export function shortcutGroup(action: ShortcutAction): ShortcutGroup {
  switch (action.kind) {
    case "blockReload":
    case "zoom":
    case "openSettings":
    case "save":
      return "app";
    default:
      return "tabs";
  }
}

export interface ShortcutContext {
  view: WorkspaceView;
  // The key press started inside an element of EDITABLE_SELECTOR.
  inEditable: boolean;
  hasActiveEditorPath: boolean;
  activeTabHasPanes: boolean;
}

export function routeShortcut(press: KeyPress, context: ShortcutContext): ShortcutAction | null {
  const mod = press.ctrlKey || press.metaKey;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;

  // The page never reloads, wherever the key comes from.
  if (press.key === "F5" || (mod && key === "r")) return { kind: "blockReload" };
  if (!mod) return null;

  if (press.key === "=" || press.key === "+") return { kind: "zoom", step: "in" };
  if (press.key === "-" || press.key === "_") return { kind: "zoom", step: "out" };
  if (press.key === "0" && !press.shiftKey) return { kind: "zoom", step: "reset" };
  if (press.key === ",") return { kind: "openSettings" };
  if (key === "s" && !press.altKey) return context.hasActiveEditorPath ? { kind: "save" } : null;

  if (context.view !== "workspace" || press.altKey || press.repeat || context.inEditable) return null;

  if (press.key === "Tab" || (press.key === "Unidentified" && press.code === "Tab")) {
    return context.activeTabHasPanes ? { kind: "cyclePane", direction: press.shiftKey ? -1 : 1 } : null;
  }
  if (press.shiftKey) {
    if (key === "d") return { kind: "splitPane" };
    if (key === "w") return context.activeTabHasPanes ? { kind: "closePane" } : null;
    return null;
  }
  if (key === "t") return { kind: "newTab" };
  if (key === "w") return { kind: "closeTab" };
  if (/^[1-9]$/.test(key)) return { kind: "switchTab", index: Number(key) - 1 };
  return null;
}

// The pane that Ctrl+Tab (direction 1) or Ctrl+Shift+Tab (-1) makes active, wrapping around;
// an active pane that is not found counts as the first.
export function cyclePaneId(paneIds: readonly string[], activeId: string | null, direction: 1 | -1): string | null {
  if (paneIds.length === 0) return null;
  const found = activeId === null ? -1 : paneIds.indexOf(activeId);
  const current = found < 0 ? 0 : found;
  const next = (current + direction + paneIds.length) % paneIds.length;
  return paneIds[next] ?? null;
}

export interface StoppableEvent {
  preventDefault(): void;
  stopPropagation(): void;
  stopImmediatePropagation(): void;
}

// A shortcut the application acts on goes no further: the terminal emulator ignores
// defaultPrevented, so without this Ctrl+4 would also send a quit signal to the running job
// and Ctrl+W a word-erase. Listeners run on the window in the capture phase, before the
// terminal's input field sees the key.
export function swallow(event: StoppableEvent): void {
  event.preventDefault();
  event.stopPropagation();
  event.stopImmediatePropagation();
}

// The page is kept from reloading by refusing the key's default only. The key itself travels on,
// so a terminal with the focus still gets F5 and Ctrl+R (the shell's reverse search).
export function stopShortcut(event: StoppableEvent, action: ShortcutAction): void {
  if (action.kind === "blockReload") event.preventDefault();
  else swallow(event);
}
