// The rows of the shortcuts section. The table only shows them: each action's own feature
// handles its keys.

export interface ShortcutRow {
  keys: string;
  description: string;
}

// What follows the modifier, in the order shown.
const ROWS: readonly (readonly [string, string])[] = [
  ["T", "New tab"],
  ["W", "Close tab"],
  ["1..9", "Switch tab"],
  ["Shift+D", "Split pane"],
  ["Tab", "Next pane"],
  ["Shift+Tab", "Previous pane"],
  ["Shift+W", "Close pane"],
  ["P", "Quick Open (editor)"],
  ["S", "Save file (editor)"],
  [",", "Settings"],
  [" + / − / 0", "Zoom in / out / reset"],
  ["Shift+Space", "Voice: hold to talk (global)"],
];

export function shortcutRows(onMac: boolean): ShortcutRow[] {
  const modifier = onMac ? "⌘" : "Ctrl";
  return ROWS.map(([keys, description]) => ({ keys: `${modifier}+${keys}`, description }));
}
