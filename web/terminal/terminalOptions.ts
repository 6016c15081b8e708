// The terminal emulator's colours for a pane: the theme's palette, the pane's own cursor colour,
// and a see-through background so the pane's background art shows through.

import type { TerminalPalette } from "../theme";

export const TERMINAL_SCROLLBACK = 10_000;

export function terminalTheme(palette: TerminalPalette, cursorColor?: string): TerminalPalette {
  const theme = { ...palette };
  if (cursorColor) theme.cursor = cursorColor;
  if (/^#[0-9a-fA-F]{6}$/.test(theme.background)) theme.background = `${theme.background}99`;
  return theme;
}
